#pragma once
// The login exchange with the account server, the demonstration login and the balance refresh.
// They fill the account state; the login window only reads its boxes and shows the outcome.
#include "common/http.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QObject;

namespace tandrel {

class AccountState;
class PasswordStore;
class Settings;

struct LoginResult {
    enum class Status {
        Accepted,
        MissingInput, // empty user id or password: nothing was sent
        Refused, // the service answered with a result code other than "000"
        BadReply, // "000" but fewer fields than the reply must carry
        NoAnswer, // nothing came back, also from the fallback address
        NoServiceAddress, // pelto.ini names no service host: nothing was sent
    };
    Status status = Status::NoAnswer;
    QString code; // field 0 of the reply
    QString message; // what the user is told (caption "登录提示"); empty when accepted
    bool ok() const { return status == Status::Accepted; }
};

// The message for a refusal code of the login.
QString loginRefusalMessage(const QString& code);
// What the user is told when no service host is set: where to set it.
QString missingServiceAddressMessage(const QString& settingsFile);
// The network advice for a login that got no answer, with the addresses that were tried.
QString noAnswerMessage(const QStringList& triedHosts);

// What one login asks the service, taken from the account state on the user-interface thread, so
// that the exchange itself can run on a worker.
struct LoginRequest {
    QString uid; // trimmed
    QString pwd; // trimmed
    QString host; // the service host now
    QString fallback; // tried when the host gives no answer; empty once it has been tried
    HttpOptions http;
};

// What came back: the reply's fields (none: no answer from either address) and whether the
// fallback address answered or was tried.
struct LoginReply {
    QStringList fields;
    bool triedFallback = false;
};

// The exchange with the account server; safe on any thread, touches nothing shared.
LoginReply exchangeLogin(const LoginRequest& request);

// Runs the login against the service host of the account state. When nothing comes back the
// first time in a run, the service host is switched to the fallback address for good and the
// login is tried once more there. On success every account value that the reply carries is set.
class LoginSession {
public:
    LoginSession(AccountState& account, QString fallbackHost, HttpOptions http = HttpOptions());

    // The whole login on the calling thread.
    LoginResult login(const QString& uid, const QString& pwd);

    // The same in two halves around exchangeLogin(), for a login run in the background. prepare()
    // gives the request, or nothing with `result` set to what the user is told (missing input, no
    // service host); finish() applies the reply on the user-interface thread.
    std::optional<LoginRequest> prepare(const QString& uid, const QString& pwd, LoginResult& result) const;
    // The settings file named by the message for a missing service host.
    void setSettingsFile(const QString& path) { m_settingsFile = path; }
    // New addresses from the settings window: the fallback and time limits from then on, the fallback
    // to be tried again.
    void setEndpoints(const QString& fallbackHost, const HttpOptions& http)
    {
        m_fallback = fallbackHost;
        m_http = http;
        m_tries = 1;
    }
    LoginResult finish(const LoginRequest& request, const LoginReply& reply);
    // 1 until the fallback address has been tried, then 2 for the rest of the run.
    int tries() const { return m_tries; }

private:
    AccountState& m_account;
    QString m_fallback;
    HttpOptions m_http;
    QString m_settingsFile = QStringLiteral("pelto.ini");
    int m_tries = 1;
};

// Fills the account state from an accepted login reply (at least ten fields, "^" left in place).
void applyLoginFields(AccountState& account, const QString& uid, const QString& pwd, QStringList fields);

// The demonstration account: contacts nothing, touches no settings.
void applyDemoLogin(AccountState& account);

struct RefreshResult {
    bool ok = false;
    QString message; // caption "提示"
};

// Refreshes the balance and prices with the login page (without "&ac=zolt").
RefreshResult refreshBalance(AccountState& account, const HttpOptions& http = HttpOptions());
// The same in two halves: the page's fields (any thread), then applying them (user-interface thread).
QStringList fetchBalance(const QString& host, const QString& uid, const QString& pwd, const HttpOptions& http);
RefreshResult applyBalance(AccountState& account, const QStringList& fields);

// After a successful login: the user id is kept in the settings file; the password never is.
// When remembering is asked for it goes to the password store (if there is one), else any
// remembered password of that user is forgotten.
void rememberLogin(
    const Settings& settings, PasswordStore* passwords, const QString& uid, const QString& pwd, bool remember);
// The password to put into the box at start: an old plain value still found in the settings file
// (handed to `done` at once), else the store's one for the user id, when the store answers (through
// `receiver`). Empty when nothing is remembered.
void rememberedPassword(const Settings& settings, PasswordStore* passwords, const QString& uid, QObject* receiver,
    std::function<void(const QString&)> done);

} // namespace tandrel
