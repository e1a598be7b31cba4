#pragma once
// The voice window.
#include <QWidget>

namespace tandrel {

class AppContext;
class HandOver;

class TForm12 : public QWidget {
    Q_OBJECT
public:
    TForm12(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    HandOver& m_handover;
};

} // namespace tandrel
