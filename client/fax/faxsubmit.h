#pragma once
// Submitting a fax task, as a background job does it: the document is read whole, sent with
// SendFax, and an accepted task is recorded. The window shows the outcome.
#include "client/fax/faxtask.h"
#include "client/service/service1soap.h"

#include <QString>

namespace tandrel {

class Database;

struct FaxSubmission {
    QString uid;
    QString pwd;
    QString numbers; // the number string
    QString count;
    QString recipient;
    QString title;
    QString documentPath;
    QString documentName;
};

struct FaxOutcome {
    enum class Kind {
        Unreadable, // the document could not be read; nothing was sent
        Failed, // no answer, an HTTP error or a fault
        Refused, // a result code
        Accepted, // recorded
        Unrecorded, // accepted, but the record could not be stored
    };
    Kind kind = Kind::Failed;
    QString taskNumber;
    QString message; // for the user; empty: nothing to show
};

FaxOutcome submitFax(const Service1Soap& service, const FaxSubmission& submission, Database& database);

} // namespace tandrel
