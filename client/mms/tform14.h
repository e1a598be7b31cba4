#pragma once
// The MMS window.
#include <QWidget>

namespace tandrel {

class AppContext;
class HandOver;

class TForm14 : public QWidget {
    Q_OBJECT
public:
    TForm14(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    HandOver& m_handover;
};

} // namespace tandrel
