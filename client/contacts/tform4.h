#pragma once
// The address book.
#include <QWidget>

namespace tandrel {

class AppContext;
class HandOver;

class TForm4 : public QWidget {
    Q_OBJECT
public:
    TForm4(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    HandOver& m_handover;
};

} // namespace tandrel
