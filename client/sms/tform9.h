#pragma once
// The number import.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm9 : public QWidget {
    Q_OBJECT
public:
    TForm9(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
