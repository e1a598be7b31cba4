#pragma once
// The MMS window.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm14 : public QWidget {
    Q_OBJECT
public:
    TForm14(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
