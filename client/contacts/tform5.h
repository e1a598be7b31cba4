#pragma once
// The phrase library.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm5 : public QWidget {
    Q_OBJECT
public:
    TForm5(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
