#pragma once
// The address book.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm4 : public QWidget {
    Q_OBJECT
public:
    TForm4(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
