#pragma once
// The fax progress window.
#include <QWidget>

namespace tandrel {

class AppContext;
class HandOver;

class TFAX_log : public QWidget {
    Q_OBJECT
public:
    TFAX_log(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    HandOver& m_handover;
};

} // namespace tandrel
