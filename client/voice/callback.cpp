/*
 * The call-back call from check to record. checkCall refuses bad numbers or a low balance before
 * anything is sent, and callPageUrl builds the GET address. placeCall wraps the request in a
 * ChargedRequest, so a row with an unknown outcome is in the spool before the charged request goes
 * out. It then settles that row as success, keeps it as unknown, or drops it, depending on the
 * reply. requestCall only asks and judges, recording nothing. CallCountdown turns timer ticks into
 * the label text after a call.
 */
#include "client/voice/callback.h"
#include "client/voice/voicefeature.h"

#include "client/service/reply.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/tasks/sendtask.h"
#include "common/logging.h"
#include "common/text.h"

#include <algorithm>

namespace tandrel {

CallCheck checkCall(const QString& ownNumber, const QString& otherNumber, double balance)
{
    // Example: "0101234567" has 10 characters and passes; a 9-character number is refused.
    if (trimmed(ownNumber).size() < 10 || trimmed(otherNumber).size() < 10)
        return { QStringLiteral("号码有误！请查阅拔号规则。"), QStringLiteral("提示") };
    // A balance of 9.99 is refused; exactly 10 is allowed.
    if (balance < 10)
        return { QStringLiteral("抱歉！您的余额低于10元。不能使用通话功能！"), QStringLiteral("提示") };
    return {};
}

QString callPageUrl(const QString& serviceHost, const QString& uid, const QString& pwd, const QString& ownNumber,
    const QString& otherNumber)
{
    // No character of the account's values or of the typed numbers can change the request.
    return QStringLiteral("http://") + serviceHost + QStringLiteral("/voice_service/superphone.asp?id=")
        + queryValue(trimmed(uid)) + QStringLiteral("&pwd=") + queryValue(trimmed(pwd)) + QStringLiteral("&from_no=")
        + queryValue(trimmed(ownNumber)) + QStringLiteral("&to_no=") + queryValue(trimmed(otherNumber));
}

CallOutcome judgeCallReply(const QString& reply)
{
    CallOutcome outcome;
    const QString r = trimmed(reply);
    // Replies under 4 characters are taken as error codes, e.g. "-1"; an empty reply, which
    // callPage gives for any failure or non-200 status, fails the same way.
    if (r.size() < 4) {
        outcome.message = QStringLiteral("呼叫失败！错误码：") + r;
        return outcome;
    }
    outcome.placed = true;
    outcome.taskNumber = r;
    return outcome;
}

bool storeCall(Database& database, const QString& uid, const QString& taskNumber, const QString& otherNumber,
    QString* error, Clock& clock)
{
    // The call is charged: its record goes through the spool, so a locked or full database only
    // delays it.
    const bool ok = Spool::keep(database,
                        { callEntry(uid, taskNumber, otherNumber, QStringLiteral("成功"), clock.now()) }, true, error)
        != Spool::Kept::Lost;
    // Only Lost counts as failure; a spooled record still reaches the database later.
    if (!ok)
        qCWarning(lcVoice) << "the call" << taskNumber << "was placed but not recorded";
    return ok;
}

SpoolEntry callEntry(
    const QString& uid, const QString& taskNumber, const QString& otherNumber, const QString& tag, const QDateTime& at)
{
    // Fixed values for a call: mode "5", count 1, numbers "无"; the other number goes in the text
    // column, with the time as sql::dateTimeText writes it.
    return { voice::TaskKind,
        { trimmed(uid), trimmed(taskNumber), QStringLiteral("5"), 1, QStringLiteral("无"), QStringLiteral("0"),
            trimmed(otherNumber), QStringLiteral(""), tag, sql::dateTimeText(at) } };
}

void CallCountdown::start(const QDateTime& now)
{
    m_start = now;
    m_elapsed = 0;
    m_running = true;
}

QString CallCountdown::tick(const QDateTime& now)
{
    if (!m_running)
        return QString();
    // One more second per tick, or as many as the clock says went by when ticks came late.
    m_elapsed = std::max(m_elapsed + 1, int(m_start.msecsTo(now) / 1000));
    // Elapsed 1 to 11 shows 10 down to 0; the tick that reaches 12 stops the countdown and returns
    // empty.
    if (m_elapsed > 11) {
        m_elapsed = 0;
        m_running = false;
        return QString();
    }
    return QString::fromUtf8(Caption) + QString::number(11 - m_elapsed);
}

namespace {

// The call page's answer as GetPage reads it (empty unless the status is 200); unanswered: no
// answer came although the request went out.
QString callPage(const QString& url, const HttpOptions& http, bool* unanswered)
{
    const HttpResponse r = httpGet(url, http);
    *unanswered = !r.transportOk && r.requestSent;
    if (!r.transportOk || r.status != 200)
        return QString();
    return trimmed(decodeText(r.body, charsetOf(r.contentType)));
}

} // namespace

CallOutcome requestCall(const QString& url, const HttpOptions& http)
{
    bool unanswered = false;
    return judgeCallReply(callPage(url, http, &unanswered));
}

QString callNoRoomMessage()
{
    return QStringLiteral("磁盘已满，未发起呼叫：通话记录无法保存。请清理磁盘后再呼叫。");
}

CallOutcome placeCall(Database& database, const QString& url, const HttpOptions& http, const QString& uid,
    const QString& otherNumber, Clock& clock)
{
    // The unknown row has no task number, since the number only comes with the reply.
    ChargedRequest request(database, callEntry(uid, QString(), otherNumber, unknownOutcomeTag(), clock.now()));
    // With no room for the intent, nothing is sent, so the charged call never exists without a
    // possible record.
    if (request.noRoom()) {
        CallOutcome outcome;
        outcome.message = callNoRoomMessage();
        return outcome;
    }
    bool unanswered = false;
    CallOutcome outcome = judgeCallReply(callPage(url, http, &unanswered));
    QString error;
    if (outcome.placed) {
        // The success row, now carrying the task number, replaces the unknown row.
        outcome.recorded = request.settle(
            callEntry(uid, outcome.taskNumber, otherNumber, QStringLiteral("成功"), clock.now()), &error);
        if (!outcome.recorded)
            qCWarning(lcVoice) << "the call" << outcome.taskNumber << "was placed but not recorded:" << error;
    } else if (!(unanswered ? request.settleUnknown(&error) : request.settle(std::nullopt, &error))) {
        qCWarning(lcVoice) << "a call without an answer could not be recorded:" << error;
    }
    return outcome;
}

} // namespace tandrel
