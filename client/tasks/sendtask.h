#pragma once
// What the fax and voice task submissions share: the number string sent to the service, the
// reading of the document or recording that goes with a task, how a submission ended, the charge
// of a task the service took and the record lists by date.
#include "client/core/accountstate.h"
#include "client/service/service1soap.h"
#include "client/store/spool.h"
#include "common/backgroundjob.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

namespace tandrel {

// The number list as one string: every line feed becomes ",", every space and carriage return
// goes. Numbers and fax extensions thus arrive as one comma-separated string.
QString numberString(const QString& listText);

// Reads a whole file to upload. False with a message for the user when it cannot be read.
bool readUpload(const QString& path, QByteArray* bytes, QString* message);

// The web service as the account state and the settings name it (the address trimmed).
SoapEndpoint taskEndpoint(const QString& serviceUrl, const QString& ns, const HttpOptions& http);

// Upload progress of a job's web-service call, handed to `show` on the receiver's thread a step at
// a time (every 1/200 of the total); the call is abandoned once the job is cancelled.
UploadProgress postedUploadProgress(const Job& job, std::function<void(qint64 sent, qint64 total)> show);

// The message for a task the service accepted whose record could not be stored: the user keeps
// the task number, which the progress page asks about.
QString unrecordedTaskMessage(const QString& taskNumber);

class Database;

// The state of a charged task's record while its answer is unknown (the run ended, or no answer
// came, while it was out): the user asks the service about it rather than sending it again blind.
QString unknownOutcomeTag();

// A request the service charges for (an MMS, a fax or voice task, a call), announced in the spool
// beside the database before it goes out: an intent whose row, its state unknownOutcomeTag(),
// stands for the request until the answer settles it. Should the program end while the request is
// out, that row goes in with the next start. Made and used on one thread, with its connection.
class ChargedRequest {
public:
    // Writes the intent for `unknownRow` (synced).
    ChargedRequest(Database& database, SpoolEntry unknownRow);
    // An intent not settled is let go: the next move keeps its row.
    ~ChargedRequest();
    ChargedRequest(const ChargedRequest&) = delete;
    ChargedRequest& operator=(const ChargedRequest&) = delete;

    // The disk (or the file's size limit) had no room for the intent: nor has it for the record,
    // so the request must not go out. Another reason (a spool that may not be written) leaves the
    // database to keep the record when the answer comes.
    bool noRoom() const { return m_noRoom; }

    // The answer: the row to keep (none: the answer leaves no row), kept through the spool and
    // moved into the database (a database that refuses only delays it). False when it could be
    // kept nowhere; error says why.
    bool settle(const std::optional<SpoolEntry>& row, QString* error = nullptr);
    // No answer, although the request went out whole: the row whose outcome is unknown is kept.
    bool settleUnknown(QString* error = nullptr) { return settle(m_unknownRow, error); }

private:
    Database& m_database;
    SpoolEntry m_unknownRow;
    QString m_intent; // empty: none could be written, or settled
    bool m_noRoom = false;
    bool m_settled = false;
};

// How the submission of a fax or voice task ended.
struct TaskOutcome {
    enum class Kind {
        Unreadable, // the document or recording could not be read; nothing was sent
        NoRoom, // the disk had no room for the task's record; nothing was sent
        Failed, // no answer, an HTTP error or a fault
        Refused, // a result code
        Accepted, // recorded
        Unrecorded, // accepted, but the record could not be stored
        AllOptedOut, // every number is on the opt-out list; nothing was sent
    };
    Kind kind = Kind::Failed;
    QString taskNumber;
    QString message; // for the user
    QString caption;
    // Numbers left out because they are on the opt-out list, and those the task went to.
    int leftOut = 0;
    int sentTo = 0;
    // The service took the task, and charged it.
    bool charged() const { return kind == Kind::Accepted || kind == Kind::Unrecorded; }
    // What the task cost of `cost`, the cost of the whole list: the numbers left out are not charged.
    double share(double cost) const
    {
        return leftOut > 0 && sentTo + leftOut > 0 ? cost * sentTo / (sentTo + leftOut) : cost;
    }
};

// Takes the cost of a task the service accepted off the account's balance.
void chargeTask(AccountState& account, double cost);

// A record listing of one user between two days (both included), newest first.
struct DatedListing {
    QString statement;
    QVariantList values;
};

} // namespace tandrel
