#pragma once
// What the fax and voice task submissions share: the number string sent to the service, the
// reading of the document or recording that goes with a task, how a submission ended, the charge
// of a task the service took and the record lists by date.
#include "client/core/accountstate.h"
#include "client/service/service1soap.h"
#include "common/backgroundjob.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariantList>
#include <functional>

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

// How the submission of a fax or voice task ended.
struct TaskOutcome {
    enum class Kind {
        Unreadable, // the document or recording could not be read; nothing was sent
        Failed, // no answer, an HTTP error or a fault
        Refused, // a result code
        Accepted, // recorded
        Unrecorded, // accepted, but the record could not be stored
    };
    Kind kind = Kind::Failed;
    QString taskNumber;
    QString message; // for the user
    QString caption;
    // The service took the task, and charged it.
    bool charged() const { return kind == Kind::Accepted || kind == Kind::Unrecorded; }
};

// Takes the cost of a task the service accepted off the account's balance.
void chargeTask(AccountState& account, double cost);

// A record listing of one user between two days (both included), newest first.
struct DatedListing {
    QString statement;
    QVariantList values;
};

} // namespace tandrel
