#pragma once
// The voice window.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm12 : public QWidget {
    Q_OBJECT
public:
    TForm12(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
