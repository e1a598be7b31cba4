// Sending a voice task from the voice window: the checks, then the upload as a background job
// with its progress and a cancel button, then the outcome.
#include "client/core/appcontext.h"
#include "client/core/costsummary.h"
#include "client/numbers/numberlistwidget.h"
#include "client/numbers/optoutlist.h"
#include "client/voice/tform12.h"
#include "client/voice/voicesubmit.h"
#include "client/widgets/taskwindow.h"
#include "common/text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tandrel {

void TForm12::LbSpeedButton2Click()
{
    if (sending())
        return;
    numbers->finishCount();
    const VoiceCheck check = checkVoiceTask(numbers->count(), mode->text(), v_txt->toPlainText(), v_file->text());
    if (!check.ok()) {
        m_context.dialogs().info(check.message);
        if (check.focus == VoiceCheck::Focus::List)
            numbers->list->setFocus();
        else if (check.focus == VoiceCheck::Focus::Text)
            v_txt->setFocus();
        return;
    }
    AccountState& account = m_context.account();
    CostSummary summary;
    summary.what = QStringLiteral("语音短信");
    summary.numbers = numbers->count();
    summary.billed = numbers->count();
    summary.price = account.value(AccountState::VoicePrice);
    summary.balance = account.value(AccountState::Money);
    VoiceSubmission submission;
    submission.uid = account.uid();
    submission.pwd = account.pwd();
    submission.numbers = numberString(numbers->text());
    submission.count = QString::number(numbers->count());
    submission.text = v_txt->toPlainText();
    submission.mode = mode->text();
    submission.recordingPath = v_file->text();
    submission.servicePhone = v_svrno->text();
    const double cost = numbers->count() * account.decimal(AccountState::VoicePrice);
    // The summary counts the numbers the submission will leave out, as it leaves them out.
    m_send->send->setEnabled(false);
    m_costCheck = confirmCostLeavingOut(
        m_context, this, summary,
        [uid = trimmed(submission.uid), list = trimmed(submission.numbers)](
            QSqlDatabase db) { return std::optional<qint64>(optout::leaveOutListed(db, uid, list).left); },
        [this, submission, cost](bool go) {
            if (go)
                startSend(submission, cost);
            else
                m_send->send->setEnabled(true);
        });
}

void TForm12::startSend(const VoiceSubmission& submission, double cost)
{
    if (isRecordingMode(submission.mode))
        m_context.dialogs().info(recordingUploadNotice());
    m_send->start(
        this,
        [submission, clock = &m_context.clock()](const Service1Soap& service, Database& database) {
            return submitVoice(service, submission, database, *clock);
        },
        [this, cost](const TaskOutcome& outcome) { sendEnded(outcome, cost); });
}

void TForm12::sendEnded(const TaskOutcome& outcome, double cost)
{
    if (outcome.charged())
        chargeTask(m_context.account(), outcome.share(cost)); // listed numbers are not charged
    m_context.dialogs().info(outcome.message, outcome.caption);
    // Only a recorded task empties the list; text, mode, recording and service phone stay.
    if (outcome.kind == TaskOutcome::Kind::Accepted)
        numbers->clearNumbers();
}

} // namespace tandrel
