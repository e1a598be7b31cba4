#pragma once
// The registration window: a new account with the service, opened from the login window.
#include "common/backgroundjob.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tandrel {

class AppContext;
class WindowHub;
struct RegistrationForm;
struct RegistrationOutcome;

class TForm11 : public QWidget {
    Q_OBJECT
public:
    TForm11(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

    void setAgentcode(const QString& code);
    // "&R注 册": checks, sends, and on success hands the account to the login window.
    void registerAccount();

    // The registration is waiting for the service.
    bool busy() const { return m_request.running(); }

signals:
    void registrationFinished();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QLineEdit* auid = nullptr;
    QLineEdit* apwd = nullptr;
    QLineEdit* arpwd = nullptr;
    QLineEdit* coname = nullptr;
    QLineEdit* linkman = nullptr;
    QLineEdit* tel = nullptr;
    QLineEdit* mob = nullptr;
    QLineEdit* addr = nullptr;
    QLineEdit* email = nullptr;
    QLabel* agentcode = nullptr; // hidden
    QPushButton* LbSpeedButton1 = nullptr; // register
    QPushButton* LbSpeedButton2 = nullptr; // close

    void showOutcome(const RegistrationForm& form, const RegistrationOutcome& outcome);
    void setWaiting(bool waiting);

    AppContext& m_context;
    WindowHub& m_hub;
    JobHandle m_request;
};

} // namespace tandrel
