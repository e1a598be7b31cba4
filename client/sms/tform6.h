#pragma once
// The replies inbox.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm6 : public QWidget {
    Q_OBJECT
public:
    TForm6(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
