#pragma once
// Registering a new account with the service: the checks of the form, the request and what its
// reply means.
#include "common/http.h"

#include <QString>
#include <optional>

namespace tandrel {

struct RegistrationForm {
    QString uid, pwd, repeat, company, contact, tel, mobile, address, email, agentcode;
};

// The box that a failed check puts the focus on.
enum class RegistrationField { Uid, Pwd, Repeat, Contact, Mobile };

struct RegistrationProblem {
    QString message; // a plain message box
    RegistrationField focus;
};

// The checks in their order; the first that fails, or nothing when the form may be sent.
std::optional<RegistrationProblem> checkRegistration(const RegistrationForm& form);

// "http://" + host + the registration page with every value trimmed; the address ends with one space.
QString registrationUrl(const QString& serviceHost, const RegistrationForm& form);

struct RegistrationOutcome {
    bool registered = false;
    QString message; // empty: nothing is shown
    bool refused = false; // shown with the caption "登录提示" and the information icon
    bool focusUid = false;
};

RegistrationOutcome registrationOutcome(const QString& reply);
// Sends the registration to the service and judges the reply; runs on a worker.
RegistrationOutcome sendRegistration(const QString& serviceHost, const RegistrationForm& form, const HttpOptions& http);

} // namespace tandrel
