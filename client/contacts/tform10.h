#pragma once
// Adding a phrase.
#include <QWidget>

namespace tandrel {

class AppContext;
class HandOver;

class TForm10 : public QWidget {
    Q_OBJECT
public:
    TForm10(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    HandOver& m_handover;
};

} // namespace tandrel
