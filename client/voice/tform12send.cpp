// Sending a voice task from the voice window: the checks, then the upload as a background job
// with its progress and a cancel button, then the outcome.
#include "client/core/appcontext.h"
#include "client/sms/numberlistwidget.h"
#include "client/voice/tform12.h"
#include "client/voice/voicesubmit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace tandrel {

void TForm12::LbSpeedButton2Click()
{
    if (m_send.running())
        return;
    numbers->finishCount();
    const VoiceCheck check = checkVoiceTask(numbers->count(), mode->text(), v_txt->toPlainText(), v_file->text());
    if (!check.ok()) {
        m_context.dialogs().info(check.message);
        if (check.focus == VoiceCheck::Focus::List)
            v_no->setFocus();
        else if (check.focus == VoiceCheck::Focus::Text)
            v_txt->setFocus();
        return;
    }
    if (isRecordingMode(mode->text()))
        m_context.dialogs().info(recordingUploadNotice());

    AccountState& account = m_context.account();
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

    setUploading(true);
    upload->setRange(0, 100);
    upload->setValue(0);
    const SoapEndpoint endpoint
        = taskEndpoint(account.value(AccountState::ServiceUrl), m_context.endpoints().soapNamespace, m_context.http());
    Database* database = &m_context.database();
    m_send = m_context.jobs().run<VoiceOutcome>(
        this,
        [this, endpoint, submission, database](Job& job) {
            Service1Soap service(endpoint);
            service.setUploadProgress(postedUploadProgress(
                job, [this](qint64 sent, qint64 total) { upload->setValue(total > 0 ? int(sent * 100 / total) : 0); }));
            return submitVoice(service, submission, *database);
        },
        [this, cost](const VoiceOutcome& outcome) { sendEnded(outcome, cost); });
}

void TForm12::sendEnded(const VoiceOutcome& outcome, double cost)
{
    setUploading(false);
    const bool charged = outcome.kind == VoiceOutcome::Kind::Accepted || outcome.kind == VoiceOutcome::Kind::Unrecorded;
    if (charged) {
        AccountState& account = m_context.account();
        account.set(AccountState::Money, AccountState::shortDecimal(account.decimal(AccountState::Money) - cost));
    }
    m_context.dialogs().info(outcome.message, outcome.caption);
    // Only a recorded task empties the list; text, mode, recording and service phone stay.
    if (outcome.kind == VoiceOutcome::Kind::Accepted)
        numbers->clearNumbers();
}

} // namespace tandrel
