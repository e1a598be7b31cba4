/*
 * Sends an MMS and settles its record: numbers on the user's opt-out list are left out, the
 * charged request is announced in the spool, SendMMS is called, the reply is judged and the record
 * is settled with the task number, as unknown, or with no entry. It also turns outcomes and
 * refusal codes into the user's messages and builds the spool row and the date-range query of
 * mms_list. Everything in submitMms runs in order on one thread with its own connection.
 */
#include "client/mms/mmssubmit.h"
#include "client/mms/mmsfeature.h"

#include "client/numbers/optoutlist.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/tasks/sendtask.h"
#include "common/logging.h"

namespace tandrel {

MmsOutcome submitMms(const Service1Soap& service, const QString& uid, const QString& pwd, const MmsSubmission& asked,
    Database& database, Clock& clock)
{
    // Gives this thread its own connection for the whole call; it is closed when the object goes
    // out of scope.
    ThreadConnection connection(database);
    MmsOutcome outcome;
    MmsSubmission submission = asked;
    outcome.cost = submission.cost;
    QString listError;
    // A list that cannot be read does not stop the send: nothing is left out and a warning is
    // logged.
    if (const std::optional<optout::OptOutSet> listed
        = optout::OptOutSet::load(database.connection(), uid, &listError)) {
        const optout::OptOutSet::Filtered filtered
            = listed->leaveOut(submission.mobno.split(QLatin1Char(','), Qt::SkipEmptyParts));
        if (filtered.left > 0) {
            // The unit price comes from the prepared cost: count 10 at cost 2.5 gives 0.25; with 3
            // numbers left out the count becomes 7 and the cost 1.75. qMax keeps the count from
            // going below zero when more numbers are left out than were counted.
            const double price = submission.count > 0 ? submission.cost / submission.count : 0;
            outcome.leftOut = filtered.left;
            submission.mobno = filtered.kept.join(QLatin1Char(','));
            submission.count = qMax(0, submission.count - filtered.left);
            submission.cost = price * submission.count;
            outcome.cost = submission.cost;
            // Returns before anything is announced or sent, so nothing is charged.
            if (filtered.kept.isEmpty()) {
                outcome.end = MmsOutcome::End::AllOptedOut;
                return outcome;
            }
        }
    } else {
        qCWarning(lcMms) << "opt-out list not read, nothing left out:" << listError;
    }
    // The service charges the task once it has it: announced first, or not sent at all.
    ChargedRequest request(database, mmsRecordEntry(uid, QString(), submission, unknownOutcomeTag(), clock.now()));
    if (request.noRoom()) {
        outcome.end = MmsOutcome::End::NoRoom;
        return outcome;
    }
    const SoapOutcome answer = service.SendMMS(
        uid, pwd, submission.mobno, submission.title, submission.content, submission.bytes, submission.fileName);
    if (!answer.ok) {
        outcome.end = MmsOutcome::End::Failed;
        outcome.error = answer.error;
        QString error;
        // A call that got no answer keeps its record with the outcome unknown; a call that was
        // answered with an error settles with no entry.
        if (!(answer.unanswered ? request.settleUnknown(&error) : request.settle(std::nullopt, &error)))
            qCWarning(lcMms) << "an MMS without an answer could not be recorded:" << error;
        return outcome;
    }
    const TaskReply reply = readSendMMSReply(answer.result);
    if (!reply.accepted) {
        request.settle(std::nullopt);
        outcome.end = MmsOutcome::End::Refused;
        outcome.code = reply.code;
        return outcome;
    }
    outcome.taskNumber = reply.taskNumber;
    QString error;
    // The announced record is settled with the task number, the tag "成功" and a new time.
    const bool stored = request.settle(
        mmsRecordEntry(uid, reply.taskNumber, submission, QStringLiteral("成功"), clock.now()), &error);
    // The task went out and is charged, so the user is given the task number and told not to send
    // it again.
    if (!stored) {
        qCWarning(lcMms) << "task" << reply.taskNumber << "accepted but not recorded:" << error;
        outcome.end = MmsOutcome::End::SentNotStored;
        outcome.error = error;
        return outcome;
    }
    outcome.end = MmsOutcome::End::Sent;
    return outcome;
}

// Codes are compared as exact strings, so "-1" does not match "-01"; any other code gets an empty
// message, and nothing is shown.
QString mmsRefusalMessage(const QString& code)
{
    if (code == QLatin1String("-01"))
        return QStringLiteral("余额不足以本次操作,请重新登录再试");
    if (code == QLatin1String("-02"))
        return QStringLiteral("很抱歉！您尚未开通彩信服务，如需开通请与我们联系！祝您工作愉快！");
    if (code == QLatin1String("-03"))
        return QStringLiteral("发送失败!密码验证失败，请重新登录 -03");
    if (code == QLatin1String("-04"))
        return QStringLiteral("参数不足");
    if (code == QLatin1String("-09"))
        return QStringLiteral("系统维护中..请稍侯再试！ -9");
    return QString();
}

QString mmsOutcomeMessage(const MmsOutcome& outcome)
{
    switch (outcome.end) {
    case MmsOutcome::End::Sent:
        // Numbers left out are reported on a second line after the success text.
        if (outcome.leftOut > 0)
            return QStringLiteral("彩信的提交成功！手机收到仍需要一段时间,请您耐心等侯！\n")
                + optout::leftOutText(outcome.leftOut);
        return QStringLiteral("彩信的提交成功！手机收到仍需要一段时间,请您耐心等侯！");
    case MmsOutcome::End::AllOptedOut:
        return QStringLiteral("接收号码都在退订名单中，彩信未发送。");
    case MmsOutcome::End::SentNotStored:
        return QStringLiteral("彩信已提交成功（任务编号：%1），但发送记录未能保存。请勿重复发送。")
            .arg(outcome.taskNumber);
    case MmsOutcome::End::Refused:
        return mmsRefusalMessage(outcome.code);
    case MmsOutcome::End::Failed:
        return QStringLiteral("本地错误");
    case MmsOutcome::End::NoRoom:
        return QStringLiteral("磁盘已满，彩信未发送：发送记录无法保存。请清理磁盘后再发送。");
    }
    return QString();
}

bool storeMmsRecord(Database& database, const QString& uid, const QString& taskNumber, const MmsSubmission& submission,
    QString* error, Clock& clock)
{
    // False only when the spool reports the record as Lost.
    return Spool::keep(database, { mmsRecordEntry(uid, taskNumber, submission, QStringLiteral("成功"), clock.now()) },
               true, error)
        != Spool::Kept::Lost;
}

SpoolEntry mmsRecordEntry(const QString& uid, const QString& taskNumber, const MmsSubmission& submission,
    const QString& tag, const QDateTime& at)
{
    // Stamped by the program's clock when it is made, however late the row goes in.
    return { mms::TaskKind,
        { uid, taskNumber, submission.count, submission.mobno, submission.title, submission.content,
            submission.fileName, tag, sql::dateTimeText(at) } };
}

QString mmsRecordStatement()
{
    // The uid placeholder comes before the date range, in the order mmsRecordValues binds them;
    // the two must change together.
    return QStringLiteral("select * from mms_list where uid = ? and ") + sql::dateRange(QStringLiteral("intime"))
        + QStringLiteral(" order by id desc");
}

QVariantList mmsRecordValues(const QString& uid, const QDate& from, const QDate& to)
{
    QVariantList values { uid };
    sql::bindDateRange(values, from, to);
    return values;
}

// Undoes the comma joining of the number string: "138,139" becomes two lines, "138" and "139".
QString mmsRecordNumbersText(const QString& mobno)
{
    QString out = mobno;
    out.replace(QLatin1Char(','), QLatin1Char('\n'));
    out.remove(QLatin1Char(' '));
    out.remove(QLatin1Char('\r'));
    return out;
}

} // namespace tandrel
