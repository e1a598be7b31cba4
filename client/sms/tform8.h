#pragma once
// The send records.
#include <QWidget>

namespace tandrel {

class AppContext;
class HandOver;

class TForm8 : public QWidget {
    Q_OBJECT
public:
    TForm8(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    HandOver& m_handover;
};

} // namespace tandrel
