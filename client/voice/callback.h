#pragma once
// The call-back call: the service rings the user's own phone first and then connects it to the
// other number. The checks before the call, the call page, its reply, the record of a placed call
// in vlist, and the countdown shown after it.
#include "client/store/spool.h"
#include "common/clock.h"
#include "common/http.h"

#include <QDateTime>
#include <QString>

namespace tandrel {

class Database;

// A refusal before anything is sent; empty message: go ahead.
struct CallCheck {
    QString message;
    QString caption;
    bool ok() const { return message.isEmpty(); }
};
// Both numbers must have at least 10 characters once trimmed; a balance below 10 refuses the call.
CallCheck checkCall(const QString& ownNumber, const QString& otherNumber, double balance);

// "/voice_service/superphone.asp?id=" + uid + "&pwd=" + pwd + "&from_no=" + own + "&to_no=" + other,
// each value trimmed and passed through queryValue (client/service/reply.h).
QString callPageUrl(const QString& serviceHost, const QString& uid, const QString& pwd, const QString& ownNumber,
    const QString& otherNumber);

// The call page's trimmed reply: a task number of at least 4 characters when the call is under way.
struct CallOutcome {
    bool placed = false;
    QString taskNumber;
    QString message; // shown when not placed
    bool recorded = false; // a placed call's record is in the store
};
CallOutcome judgeCallReply(const QString& reply);
// Asks the call page for the call and judges its answer; runs on a worker.
CallOutcome requestCall(const QString& url, const HttpOptions& http);
// The call as the window places it, on a worker with the database connection of its thread: the
// service charges a placed call, so the request is announced in the spool first (with no room on
// the disk for that, it is not made), then asked for, and a placed call recorded. A request that
// went out and got no answer leaves the call's record with the outcome unknown.
CallOutcome placeCall(Database& database, const QString& url, const HttpOptions& http, const QString& uid,
    const QString& otherNumber, Clock& clock = Clock::system());
// Shown when the disk had no room for the call's record and the call was not made.
QString callNoRoomMessage();

// The record of a placed call: mode "5", count 1, numbers "无", the other number as the text.
bool storeCall(Database& database, const QString& uid, const QString& taskNumber, const QString& otherNumber,
    QString* error = nullptr, Clock& clock = Clock::system());
// That record's row in the spool, its state `tag`.
SpoolEntry callEntry(
    const QString& uid, const QString& taskNumber, const QString& otherNumber, const QString& tag, const QDateTime& at);

// The countdown label after a call: it reads the seconds left from 10 down to 0 and goes after
// twelve seconds. It follows the clock, so a late tick never shows a stale number.
class CallCountdown {
public:
    static constexpr const char* Caption = "正在呼叫，请稍侯..";

    void start(const QDateTime& now);
    // The label's text after a tick at `now`; empty when the countdown is over (the label hides
    // and the timer stops).
    QString tick(const QDateTime& now);
    bool running() const { return m_running; }
    // Seconds since the call was placed ("onno").
    int elapsed() const { return m_elapsed; }

private:
    QDateTime m_start;
    int m_elapsed = 0;
    bool m_running = false;
};

} // namespace tandrel
