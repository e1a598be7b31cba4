#include "client/voice/voicesubmit.h"

#include "client/store/database.h"
#include "common/logging.h"
#include "common/text.h"

namespace tandrel {

TaskOutcome submitVoice(const Service1Soap& service, const VoiceSubmission& submission, Database& database)
{
    ThreadConnection connection(database);
    TaskOutcome outcome;
    outcome.caption = QStringLiteral("登录提示");
    QByteArray bytes;
    QString text = trimmed(submission.text);
    if (isRecordingMode(submission.mode)) {
        if (!readUpload(submission.recordingPath, &bytes, &outcome.message)) {
            outcome.kind = TaskOutcome::Kind::Unreadable;
            outcome.caption = QStringLiteral("提示");
            return outcome;
        }
        text = recordingText();
    }
    const SoapOutcome reply = service.SendVoice(submission.uid, submission.pwd, trimmed(submission.numbers), text,
        trimmed(submission.mode), bytes, trimmed(submission.servicePhone), QString(), QString());
    if (!reply.ok) {
        qCWarning(lcVoice) << "SendVoice failed:" << reply.error;
        outcome.message = QStringLiteral("未知错误！可能由网络引起，请咨询相关人员。错误码：");
        return outcome;
    }
    const VoiceReply judged = judgeVoiceReply(reply.result);
    outcome.message = judged.message;
    outcome.caption = judged.caption;
    if (!judged.accepted) {
        outcome.kind = TaskOutcome::Kind::Refused;
        return outcome;
    }
    outcome.taskNumber = judged.taskNumber;
    const VoiceRecord record { submission.uid, judged.taskNumber, submission.mode, submission.count, submission.numbers,
        submission.text, submission.recordingPath };
    QString error;
    if (storeVoiceTask(database, record, &error)) {
        outcome.kind = TaskOutcome::Kind::Accepted;
    } else {
        qCWarning(lcVoice) << "voice task" << judged.taskNumber << "accepted, record not stored:" << error;
        outcome.kind = TaskOutcome::Kind::Unrecorded;
        outcome.message = unrecordedTaskMessage(judged.taskNumber);
    }
    return outcome;
}

} // namespace tandrel
