#pragma once
// Desktop notifications: a short title and text the desktop shows beside the task bar. The program
// shows them through its tray icon; a context without one notifies nobody.
#include <QString>

namespace tandrel {

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const QString& title, const QString& text) = 0;
};

} // namespace tandrel
