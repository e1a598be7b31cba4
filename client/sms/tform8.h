#pragma once
// The send records.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm8 : public QWidget {
    Q_OBJECT
public:
    TForm8(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
