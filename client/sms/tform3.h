#pragma once
// The send-SMS window.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    TForm3(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
