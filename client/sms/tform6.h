#pragma once
// The replies inbox.
#include <QWidget>

namespace tandrel {

class AppContext;
class HandOver;

class TForm6 : public QWidget {
    Q_OBJECT
public:
    TForm6(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

private:
    AppContext& m_context;
    HandOver& m_handover;
};

} // namespace tandrel
