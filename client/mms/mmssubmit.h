#pragma once
// Sending an MMS and keeping its record: the SendMMS call with what the checks prepared, the reply
// judged, and on success the record stored in `mms_list`. The call is announced in the spool
// before it goes out, so a run that ends while it is out leaves a record whose outcome is unknown.
// Runs on a background job's thread (it blocks for the call); the window shows the outcome with
// outcomeMessage().
#include "client/mms/mmsmessage.h"
#include "client/service/service1soap.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "common/clock.h"

#include <QDate>
#include <QString>

namespace tandrel {

class Database;

struct MmsOutcome {
    enum class End {
        Sent, // accepted and recorded
        SentNotStored, // accepted, but the record could not be stored
        Refused, // the service answered with a result code
        Failed, // no usable answer: transport, HTTP error, fault, unreadable reply
        NoRoom, // the disk had no room for the record: nothing was sent
        AllOptedOut, // every number is on the opt-out list: nothing was sent
    };
    End end = End::Failed;
    QString taskNumber;
    QString code; // the reply as received, when refused
    QString error; // why it failed, for the log
    int leftOut = 0; // numbers left out because they are on the opt-out list
    double cost = 0; // the cost of the numbers sent to
};

// Calls SendMMS and stores the record of an accepted task with the database connection of the
// calling thread (closed again before returning). Numbers on the user's opt-out list are left out
// first (the count and the cost follow). A call that went out and got no answer leaves
// its record with the outcome unknown.
MmsOutcome submitMms(const Service1Soap& service, const QString& uid, const QString& pwd,
    const MmsSubmission& submission, Database& database, Clock& clock = Clock::system());

// The message of a refusal code compared as received; empty for a code without one.
QString mmsRefusalMessage(const QString& code);
// What the user is told about an outcome (empty: nothing is shown).
QString mmsOutcomeMessage(const MmsOutcome& outcome);

// One MMS record.
// The task is charged: the record goes through the spool, so a locked or full database only delays
// it; false when it could be kept nowhere.
bool storeMmsRecord(Database& database, const QString& uid, const QString& taskNumber, const MmsSubmission& submission,
    QString* error = nullptr, Clock& clock = Clock::system());
// The record's row in the spool, its state `tag`.
SpoolEntry mmsRecordEntry(const QString& uid, const QString& taskNumber, const MmsSubmission& submission,
    const QString& tag, const QDateTime& at);

// The records of a user from the first second of `from` to the last of `to`, newest first.
QString mmsRecordStatement();
QVariantList mmsRecordValues(const QString& uid, const QDate& from, const QDate& to);

// A record's numbers as the box "接收号码" shows them: one a line, spaces and carriage returns removed.
QString mmsRecordNumbersText(const QString& mobno);

} // namespace tandrel
