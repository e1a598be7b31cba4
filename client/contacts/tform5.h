#pragma once
// The phrase library.
#include <QWidget>

namespace tandrel {

class AppContext;
class HandOver;

class TForm5 : public QWidget {
    Q_OBJECT
public:
    TForm5(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    HandOver& m_handover;
};

} // namespace tandrel
