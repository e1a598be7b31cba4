// Sending a fax from the fax window: the checks, then the document's upload as a background job
// with its progress and a cancel button, then the outcome.
#include "client/core/appcontext.h"
#include "client/fax/faxsubmit.h"
#include "client/fax/tf_fax.h"
#include "client/sms/numberlistwidget.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace tandrel {

void Tf_fax::LbSpeedButton3Click()
{
    if (m_send.running())
        return;
    numbers->finishCount();
    AccountState& account = m_context.account();
    const FaxCheck check = checkFax(
        numbers->text(), numbers->count(), Edit4->text(), account.decimal(AccountState::Money), select_faxfile->text());
    if (!check.ok()) {
        m_context.dialogs().info(check.message);
        if (check.focus == FaxCheck::Focus::List)
            faxno->setFocus();
        else if (check.focus == FaxCheck::Focus::Document)
            select_faxfile->setFocus();
        return;
    }
    FaxSubmission submission;
    submission.uid = account.value(AccountState::Uid);
    submission.pwd = account.pwd();
    submission.numbers = faxNumberString(numbers->text());
    submission.count = QString::number(numbers->count());
    submission.recipient = men->text();
    submission.title = subjects->text();
    submission.documentPath = select_faxfile->text();
    submission.documentName = filename->text();
    const QString cost = Edit4->text();

    m_context.dialogs().info(faxStartNotice());
    setUploading(true);
    upload->setRange(0, 100);
    upload->setValue(0);
    const SoapEndpoint endpoint
        = taskEndpoint(account.value(AccountState::ServiceUrl), m_context.endpoints().soapNamespace, m_context.http());
    Database* database = &m_context.database();
    m_send = m_context.jobs().run<FaxOutcome>(
        this,
        [this, endpoint, submission, database](Job& job) {
            Service1Soap service(endpoint);
            service.setUploadProgress(postedUploadProgress(
                job, [this](qint64 sent, qint64 total) { upload->setValue(total > 0 ? int(sent * 100 / total) : 0); }));
            return submitFax(service, submission, *database);
        },
        [this, cost](const FaxOutcome& outcome) { sendEnded(outcome, cost); });
}

void Tf_fax::sendEnded(const FaxOutcome& outcome, const QString& cost)
{
    setUploading(false);
    if (outcome.kind == FaxOutcome::Kind::Accepted) {
        numbers->clearNumbers();
        AccountState& account = m_context.account();
        account.set(
            AccountState::Money, AccountState::shortDecimal(account.decimal(AccountState::Money) - cost.toDouble()));
    } else if (outcome.kind == FaxOutcome::Kind::Unrecorded) {
        // The service took (and charged) the task: the balance goes down, the list stays.
        AccountState& account = m_context.account();
        account.set(
            AccountState::Money, AccountState::shortDecimal(account.decimal(AccountState::Money) - cost.toDouble()));
    }
    if (!outcome.message.isEmpty())
        m_context.dialogs().info(outcome.message);
}

} // namespace tandrel
