#pragma once
// The number import.
#include <QWidget>

namespace tandrel {

class AppContext;
class HandOver;

class TForm9 : public QWidget {
    Q_OBJECT
public:
    TForm9(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

    // The window whose list receives the imported numbers ("form3" for the send-SMS window).
    void setTarget(const QString& target) { m_target = target; }
    const QString& target() const { return m_target; }

private:
    AppContext& m_context;
    HandOver& m_handover;
    QString m_target;
};

} // namespace tandrel
