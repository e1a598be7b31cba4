#pragma once
// The fax progress window.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TFAX_log : public QWidget {
    Q_OBJECT
public:
    TFAX_log(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
