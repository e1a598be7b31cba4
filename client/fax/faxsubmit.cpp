/*
 * Runs one fax submission from start to end in a background job. It drops opted-out numbers, reads
 * the document, announces the task through a charged request, calls SendFax, and then settles the
 * request with the accepted record or with no entry. Each exit returns a TaskOutcome whose kind
 * and message the window shows.
 */
#include "client/fax/faxsubmit.h"

#include "client/numbers/optoutlist.h"
#include "client/store/database.h"
#include "common/logging.h"
#include "common/text.h"

namespace tandrel {

TaskOutcome submitFax(const Service1Soap& service, const FaxSubmission& asked, Database& database, Clock& clock)
{
    // Held for the whole call, so the opt-out lookup and the charged request below run with this
    // thread's connection.
    ThreadConnection connection(database);
    TaskOutcome outcome;
    // Numbers on the user's opt-out list are left out before anything is announced or sent.
    FaxSubmission submission = asked;
    const optout::LeftOut listed
        = optout::leaveOutListed(database.connection(), trimmed(submission.uid), trimmed(submission.numbers));
    outcome.leftOut = listed.left;
    outcome.sentTo = listed.kept;
    if (listed.left > 0) {
        submission.numbers = listed.numbers;
        // The count drops by the numbers left out, never below 0: a count of "10" with 3 listed
        // becomes "7"; a count that is not a number reads as 0 and stays "0".
        submission.count = QString::number(qMax(0, submission.count.toInt() - listed.left));
        if (listed.kept == 0) {
            outcome.kind = TaskOutcome::Kind::AllOptedOut;
            outcome.message = QStringLiteral("接收号码都在退订名单中，任务未发送。");
            outcome.caption = QStringLiteral("提示");
            return outcome;
        }
    }
    QByteArray bytes;
    // The whole document is read before the task is announced, so an unreadable file is never sent
    // and never charged.
    if (!readUpload(submission.documentPath, &bytes, &outcome.message)) {
        outcome.kind = TaskOutcome::Kind::Unreadable;
        return outcome;
    }
    FaxRecord record { submission.uid, QString(), submission.count, submission.numbers, submission.recipient,
        submission.title, submission.documentName };
    // The service charges the task once it has it: announced first, or not sent at all.
    ChargedRequest request(database, faxTaskEntry(record, unknownOutcomeTag(), clock.now()));
    // The announcement could not be kept, so the task is not sent.
    if (request.noRoom()) {
        outcome.kind = TaskOutcome::Kind::NoRoom;
        outcome.message = QStringLiteral("磁盘已满，传真未发送：发送记录无法保存。请清理磁盘后再发送。");
        return outcome;
    }
    const SoapOutcome reply = service.SendFax(submission.uid, submission.pwd, trimmed(submission.numbers),
        submission.recipient, submission.title, bytes, submission.documentName);
    if (!reply.ok) {
        qCWarning(lcFax) << "SendFax failed:" << reply.error;
        QString error;
        // With no answer at all, it is open whether the service has the task, hence settleUnknown;
        // an answered failure settles with no entry.
        if (!(reply.unanswered ? request.settleUnknown(&error) : request.settle(std::nullopt, &error)))
            qCWarning(lcFax) << "a fax task without an answer could not be recorded:" << error;
        outcome.kind = TaskOutcome::Kind::Failed;
        outcome.message = QStringLiteral("未知错误！");
        return outcome;
    }
    const FaxReply judged = judgeFaxReply(reply.result);
    if (!judged.accepted) {
        // A refusal creates no task, so the request is settled with no entry; the error of this
        // settle is not looked at.
        request.settle(std::nullopt);
        outcome.kind = TaskOutcome::Kind::Refused;
        outcome.message = judged.message;
        if (judged.message.isEmpty())
            qCWarning(lcFax) << "SendFax refused without a message:" << reply.result;
        return outcome;
    }
    outcome.taskNumber = judged.taskNumber;
    record.taskNumber = judged.taskNumber;
    QString error;
    // Settles with the full record: the task number is now filled in, and the tag is the success
    // text instead of the unknown-outcome tag.
    if (!request.settle(faxTaskEntry(record, QStringLiteral("成功"), clock.now()), &error)) {
        qCWarning(lcFax) << "fax task" << judged.taskNumber << "accepted, record not stored:" << error;
        // The task is charged even though its record failed, so the user gets a message that names
        // the task number.
        outcome.kind = TaskOutcome::Kind::Unrecorded;
        outcome.message = unrecordedTaskMessage(judged.taskNumber);
    } else {
        outcome.kind = TaskOutcome::Kind::Accepted;
        outcome.message = faxSentMessage();
    }
    // The left-out count is told only when charged() holds, on a line of its own when a message is
    // already there.
    if (outcome.charged() && outcome.leftOut > 0)
        outcome.message
            += (outcome.message.isEmpty() ? QString() : QStringLiteral("\n")) + optout::leftOutText(outcome.leftOut);
    return outcome;
}

} // namespace tandrel
