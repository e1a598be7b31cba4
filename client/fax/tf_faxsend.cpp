// Sending a fax from the fax window: the checks, then the document's upload as a background job
// with its progress and a cancel button, then the outcome.
#include "client/core/appcontext.h"
#include "client/core/costsummary.h"
#include "client/fax/faxsubmit.h"
#include "client/fax/tf_fax.h"
#include "client/numbers/numberlistwidget.h"
#include "client/numbers/optoutlist.h"
#include "client/widgets/taskwindow.h"
#include "common/text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tandrel {

void Tf_fax::LbSpeedButton3Click()
{
    if (sending())
        return;
    numbers->finishCount();
    AccountState& account = m_context.account();
    const FaxCheck check = checkFax(
        numbers->text(), numbers->count(), m_cost, account.decimal(AccountState::Money), select_faxfile->text());
    if (!check.ok()) {
        m_context.dialogs().info(check.message);
        if (check.focus == FaxCheck::Focus::List)
            numbers->list->setFocus();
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
    submission.documentName = m_documentName;
    CostSummary summary;
    summary.what = QStringLiteral("传真");
    summary.numbers = numbers->count();
    summary.billed = numbers->count();
    summary.price = account.value(AccountState::FaxPrice);
    summary.balance = account.value(AccountState::Money);
    // The summary counts the numbers the submission will leave out, as it leaves them out.
    m_send->send->setEnabled(false);
    m_costCheck = confirmCostLeavingOut(
        m_context, this, summary,
        [uid = trimmed(submission.uid), list = trimmed(submission.numbers)](
            QSqlDatabase db) { return std::optional<qint64>(optout::leaveOutListed(db, uid, list).left); },
        [this, submission](bool go) {
            if (go)
                startSend(submission);
            else
                m_send->send->setEnabled(true);
        });
}

void Tf_fax::startSend(const FaxSubmission& submission)
{
    const QString cost = m_cost;
    m_context.dialogs().info(faxStartNotice());
    m_send->start(
        this,
        [submission, clock = &m_context.clock()](const Service1Soap& service, Database& database) {
            return submitFax(service, submission, database, *clock);
        },
        [this, cost](const TaskOutcome& outcome) { sendEnded(outcome, cost); });
}

void Tf_fax::sendEnded(const TaskOutcome& outcome, const QString& cost)
{
    // A task the service took is charged; one whose record could not be stored keeps the list.
    if (outcome.kind == TaskOutcome::Kind::Accepted)
        numbers->clearNumbers();
    if (outcome.charged())
        chargeTask(m_context.account(), outcome.share(cost.toDouble())); // listed numbers are not charged
    if (!outcome.message.isEmpty())
        m_context.dialogs().info(outcome.message);
}

} // namespace tandrel
