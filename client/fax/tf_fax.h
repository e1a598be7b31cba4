#pragma once
// The fax window.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class Tf_fax : public QWidget {
    Q_OBJECT
public:
    Tf_fax(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    WindowHub& m_hub;
};

} // namespace tandrel
