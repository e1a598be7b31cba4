#pragma once
// The maintenance window.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm7 : public QWidget {
    Q_OBJECT
public:
    TForm7(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
