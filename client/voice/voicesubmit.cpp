/*
 * Runs one voice task on a worker thread. It removes opted-out numbers, reads the recording when
 * the mode asks for one, and announces the task in the spool as of unknown outcome. It then sends
 * it with SendVoice and settles that announcement from the reply. The caller charges and shows the
 * message according to the returned outcome's kind.
 */
#include "client/voice/voicesubmit.h"

#include "client/numbers/optoutlist.h"
#include "client/store/database.h"
#include "common/logging.h"
#include "common/text.h"

namespace tandrel {

TaskOutcome submitVoice(const Service1Soap& service, const VoiceSubmission& asked, Database& database, Clock& clock)
{
    // One connection serves the opt-out lookup, the announcement and its settlement.
    ThreadConnection connection(database);
    TaskOutcome outcome;
    // Numbers on the user's opt-out list are left out before anything is announced or sent.
    VoiceSubmission submission = asked;
    const optout::LeftOut listed
        = optout::leaveOutListed(database.connection(), trimmed(submission.uid), trimmed(submission.numbers));
    outcome.leftOut = listed.left;
    outcome.sentTo = listed.kept;
    // The count follows the numbers left out. For example, "10" with 3 listed becomes "7"; qMax
    // keeps it from going below 0. When no number is kept, the task stops here before any charge.
    if (listed.left > 0) {
        submission.numbers = listed.numbers;
        submission.count = QString::number(qMax(0, submission.count.toInt() - listed.left));
        if (listed.kept == 0) {
            outcome.kind = TaskOutcome::Kind::AllOptedOut;
            outcome.message = QStringLiteral("接收号码都在退订名单中，任务未发送。");
            outcome.caption = QStringLiteral("提示");
            return outcome;
        }
    }
    // The default caption, kept by the network-failure path below.
    outcome.caption = QStringLiteral("登录提示");
    QByteArray bytes;
    QString text = trimmed(submission.text);
    if (isRecordingMode(submission.mode)) {
        if (!readUpload(submission.recordingPath, &bytes, &outcome.message)) {
            outcome.kind = TaskOutcome::Kind::Unreadable;
            outcome.caption = QStringLiteral("提示");
            return outcome;
        }
        // In recording mode the file's bytes are sent and the text becomes "NOTXT". The record
        // still stores the text field's content.
        text = recordingText();
    }
    VoiceRecord record { submission.uid, QString(), submission.mode, submission.count, submission.numbers,
        submission.text, submission.recordingPath };
    // The service charges the task once it has it: announced first, or not sent at all.
    ChargedRequest request(database, voiceTaskEntry(record, unknownOutcomeTag(), clock.now()));
    if (request.noRoom()) {
        outcome.kind = TaskOutcome::Kind::NoRoom;
        outcome.message = QStringLiteral("磁盘已满，任务未发送：发送记录无法保存。请清理磁盘后再发送。");
        outcome.caption = QStringLiteral("提示");
        return outcome;
    }
    const SoapOutcome reply = service.SendVoice(submission.uid, submission.pwd, trimmed(submission.numbers), text,
        trimmed(submission.mode), bytes, trimmed(submission.servicePhone), QString(), QString());
    if (!reply.ok) {
        qCWarning(lcVoice) << "SendVoice failed:" << reply.error;
        QString error;
        // A request that got no answer is settled as unknown; any other failure is settled with no
        // entry. A failure to record is only logged, and the outcome keeps its default kind.
        if (!(reply.unanswered ? request.settleUnknown(&error) : request.settle(std::nullopt, &error)))
            qCWarning(lcVoice) << "a voice task without an answer could not be recorded:" << error;
        outcome.message = QStringLiteral("未知错误！可能由网络引起，请咨询相关人员。错误码：");
        return outcome;
    }
    const VoiceReply judged = judgeVoiceReply(reply.result);
    outcome.message = judged.message;
    outcome.caption = judged.caption;
    if (!judged.accepted) {
        // A refused reply withdraws the announcement with no entry.
        request.settle(std::nullopt);
        outcome.kind = TaskOutcome::Kind::Refused;
        return outcome;
    }
    outcome.taskNumber = judged.taskNumber;
    record.taskNumber = judged.taskNumber;
    QString error;
    // An accepted task replaces the announcement with the "成功" entry carrying its task number. If
    // that cannot be stored, the outcome becomes Unrecorded, with a message naming the task.
    if (request.settle(voiceTaskEntry(record, QStringLiteral("成功"), clock.now()), &error)) {
        outcome.kind = TaskOutcome::Kind::Accepted;
    } else {
        qCWarning(lcVoice) << "voice task" << judged.taskNumber << "accepted, record not stored:" << error;
        outcome.kind = TaskOutcome::Kind::Unrecorded;
        outcome.message = unrecordedTaskMessage(judged.taskNumber);
    }
    // The count of left-out numbers goes on its own line after any message, but only when the task
    // was charged.
    if (outcome.charged() && outcome.leftOut > 0)
        outcome.message
            += (outcome.message.isEmpty() ? QString() : QStringLiteral("\n")) + optout::leftOutText(outcome.leftOut);
    return outcome;
}

} // namespace tandrel
