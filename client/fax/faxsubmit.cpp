#include "client/fax/faxsubmit.h"

#include "client/store/database.h"
#include "common/logging.h"
#include "common/text.h"

namespace tandrel {

TaskOutcome submitFax(const Service1Soap& service, const FaxSubmission& submission, Database& database)
{
    ThreadConnection connection(database);
    TaskOutcome outcome;
    QByteArray bytes;
    if (!readUpload(submission.documentPath, &bytes, &outcome.message)) {
        outcome.kind = TaskOutcome::Kind::Unreadable;
        return outcome;
    }
    const SoapOutcome reply = service.SendFax(submission.uid, submission.pwd, trimmed(submission.numbers),
        submission.recipient, submission.title, bytes, submission.documentName);
    if (!reply.ok) {
        qCWarning(lcFax) << "SendFax failed:" << reply.error;
        outcome.kind = TaskOutcome::Kind::Failed;
        outcome.message = QStringLiteral("未知错误！");
        return outcome;
    }
    const FaxReply judged = judgeFaxReply(reply.result);
    if (!judged.accepted) {
        outcome.kind = TaskOutcome::Kind::Refused;
        outcome.message = judged.message;
        if (judged.message.isEmpty())
            qCWarning(lcFax) << "SendFax refused without a message:" << reply.result;
        return outcome;
    }
    outcome.taskNumber = judged.taskNumber;
    const FaxRecord record { submission.uid, judged.taskNumber, submission.count, submission.numbers,
        submission.recipient, submission.title, submission.documentName };
    QString error;
    if (!storeFaxTask(database, record, &error)) {
        qCWarning(lcFax) << "fax task" << judged.taskNumber << "accepted, record not stored:" << error;
        outcome.kind = TaskOutcome::Kind::Unrecorded;
        outcome.message = unrecordedTaskMessage(judged.taskNumber);
    } else {
        outcome.kind = TaskOutcome::Kind::Accepted;
        outcome.message = faxSentMessage();
    }
    return outcome;
}

} // namespace tandrel
