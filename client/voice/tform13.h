#pragma once
// The call progress window.
#include <QWidget>

namespace tandrel {

class AppContext;
class HandOver;

class TForm13 : public QWidget {
    Q_OBJECT
public:
    TForm13(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    HandOver& m_handover;
};

} // namespace tandrel
