#pragma once
// Submitting a voice task, as a background job does it: a recording is read whole and sent with
// "NOTXT" as the text, a spoken text is sent as it is; an accepted task is recorded.
#include "client/service/service1soap.h"
#include "client/tasks/sendtask.h"
#include "client/voice/voicetask.h"
#include "common/clock.h"

namespace tandrel {

class Database;

struct VoiceSubmission {
    QString uid;
    QString pwd;
    QString numbers; // the number string
    QString count;
    QString text; // trimmed text field
    QString mode;
    QString recordingPath;
    QString servicePhone;
};

// The outcome's message is always shown, with its caption.
TaskOutcome submitVoice(
    const Service1Soap& service, const VoiceSubmission& submission, Database& database, Clock& clock = Clock::system());

} // namespace tandrel
