#pragma once
// The call progress window.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm13 : public QWidget {
    Q_OBJECT
public:
    TForm13(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
