#pragma once
// The desktop notification at the end of a long job: a send, an import or an export that ran for
// more than a few seconds and ended while its window was hidden (in the tray) or minimised tells
// the desktop so. A job that ends in sight, or quickly, shows its outcome in the window alone.
#include <QDateTime>
#include <QString>

class QWidget;

namespace tandrel {

class AppContext;

class LongJobNotice {
public:
    // Jobs that ran at least this long are worth a notification.
    static constexpr qint64 kLongMs = 5000;

    explicit LongJobNotice(AppContext& context);
    // The job starts now (by the context's clock).
    void started();
    // The job has ended: notifies when it ran long and `window`'s top-level window, or the window
    // that one belongs to, is hidden or minimised. Returns whether it notified.
    bool ended(const QWidget* window, const QString& title, const QString& text);

private:
    AppContext& m_context;
    QDateTime m_started;
};

} // namespace tandrel
