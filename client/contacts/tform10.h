#pragma once
// Adding a phrase.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm10 : public QWidget {
    Q_OBJECT
public:
    TForm10(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
