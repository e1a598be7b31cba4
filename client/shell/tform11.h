#pragma once
// The registration window.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm11 : public QWidget {
    Q_OBJECT
public:
    TForm11(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
