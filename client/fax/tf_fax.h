#pragma once
// The fax window.
#include <QWidget>

namespace tandrel {

class AppContext;
class HandOver;

class Tf_fax : public QWidget {
    Q_OBJECT
public:
    Tf_fax(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    HandOver& m_handover;
};

} // namespace tandrel
