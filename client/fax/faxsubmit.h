#pragma once
// Submitting a fax task, as a background job does it: the document is read whole, sent with
// SendFax, and an accepted task is recorded. The window shows the outcome.
#include "client/fax/faxtask.h"
#include "client/service/service1soap.h"
#include "client/tasks/sendtask.h"
#include "common/clock.h"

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

// The outcome's message is for the user (empty: nothing to show); it has no caption.
TaskOutcome submitFax(
    const Service1Soap& service, const FaxSubmission& submission, Database& database, Clock& clock = Clock::system());

} // namespace tandrel
