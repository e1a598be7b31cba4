/*
 * Runs the client's login against the service's softlogin.asp page and turns its '|'-separated
 * reply into account state. LoginSession::login splits the work into three steps. prepare checks
 * the input and picks the host, plus the fallback on the first try only. exchangeLogin makes the
 * HTTP requests and is a free function of the request alone. finish records a fallback switch,
 * classifies the reply and applies the fields. The balance refresh uses the same page without the
 * ac parameter and updates only the money, the prices and the service URL.
 */
#include "client/shell/login.h"

#include "client/core/accountstate.h"
#include "client/core/passwordstore.h"
#include "client/core/settings.h"
#include "client/service/reply.h"
#include "common/text.h"

namespace tandrel {
namespace {

// A full login reply reads f[0] to f[9]; a balance reply needs one field fewer because f[9] is not
// read there.
const int LoginFieldCount = 10;

// withAc is true for a login and false for a balance refresh, which differ only by the ac
// parameter.
QString loginUrl(const QString& host, const QString& uid, const QString& pwd, bool withAc)
{
    // No character of the typed values can change the request.
    return QStringLiteral("http://") + host + QStringLiteral("/webservice/public/softlogin.asp?uid=") + queryValue(uid)
        + QStringLiteral("&pwd=") + queryValue(pwd)
        + (withAc ? QStringLiteral("&proid=1&ac=zolt") : QStringLiteral("&proid=1"));
}

// Prices come as ".1" and read as numbers only with a digit in front.
QString price(const QString& field)
{
    // For example ".1" becomes "0.1".
    return QLatin1Char('0') + field;
}

// Field layout: f[2] money, f[3] SMS, f[5] voice, f[6] fax, f[7] service URL and f[8] MMS. f[4] is
// not read here, so the list needs at least nine fields.
void applyPrices(AccountState& account, const QStringList& f)
{
    account.set(AccountState::Money, f[2]);
    account.set(AccountState::SmsPrice, price(f[3]));
    account.set(AccountState::VoicePrice, price(f[5]));
    account.set(AccountState::FaxPrice, price(f[6]));
    account.set(AccountState::ServiceUrl, f[7]);
    account.set(AccountState::MmsPrice, price(f[8]));
}

} // namespace

QString loginRefusalMessage(const QString& code)
{
    // Any code not listed below, an empty one included, gets the generic message with the code
    // appended.
    if (code == QLatin1String("-04"))
        return QStringLiteral("用户名和密码不能为空！");
    if (code == QLatin1String("-03") || code == QLatin1String("-02"))
        return QStringLiteral("账号或密码错误！");
    if (code == QLatin1String("-09"))
        return QStringLiteral("系统维护中请稍侯登录！");
    return QStringLiteral("登录失败：请联系软件厂商。错误码：") + code;
}

QString missingServiceAddressMessage(const QString& settingsFile)
{
    return QStringLiteral("未设置服务地址。\r\n请在设置文件 %1 的 [service] 一节写入 host=服务地址"
                          "（由服务商提供），然后重新启动程序。")
        .arg(settingsFile);
}

QString noAnswerMessage(const QStringList& triedHosts)
{
    QString message = QStringLiteral("请检查网络连接，再试一次!\r\n  或者dns改为8.8.8.8 再试。");
    // Each host tried is listed, joined by "、", for example "a、b" when the fallback was tried too.
    if (!triedHosts.isEmpty())
        message += QStringLiteral("\r\n  服务地址：") + triedHosts.join(QStringLiteral("、"));
    return message;
}

LoginSession::LoginSession(AccountState& account, QString fallbackHost, HttpOptions http)
    : m_account(account)
    , m_fallback(std::move(fallbackHost))
    , m_http(http)
{ }

LoginReply exchangeLogin(const LoginRequest& request)
{
    LoginReply reply;
    reply.fields
        = SplitReply(GetPage(loginUrl(request.host, request.uid, request.pwd, true), request.http), QLatin1Char('|'));
    // The fallback is used only when the main host gave no fields at all. A refusal from the main
    // host does not trigger it.
    if (reply.fields.isEmpty() && !request.fallback.isEmpty()) {
        // No answer at all: one more try per run, on the fallback address, which then serves
        // every request of the run.
        reply.triedFallback = true;
        reply.fields = SplitReply(
            GetPage(loginUrl(request.fallback, request.uid, request.pwd, true), request.http), QLatin1Char('|'));
    }
    return reply;
}

std::optional<LoginRequest> LoginSession::prepare(
    const QString& uidText, const QString& pwdText, LoginResult& result) const
{
    LoginRequest request;
    request.uid = trimmed(uidText);
    request.pwd = trimmed(pwdText);
    if (request.uid.isEmpty() || request.pwd.isEmpty()) {
        result.status = LoginResult::Status::MissingInput;
        result.message = QStringLiteral("用户名和密码不能为空！");
        return std::nullopt;
    }
    // An empty host stops the login before any request and names the settings file to edit.
    request.host = m_account.serviceHost();
    if (request.host.isEmpty()) {
        result.status = LoginResult::Status::NoServiceAddress;
        result.message = missingServiceAddressMessage(m_settingsFile);
        return std::nullopt;
    }
    // The fallback is offered only while m_tries is 1. Once finish has recorded a fallback try,
    // m_tries is 2 and later logins of this session send none.
    request.fallback = m_tries == 1 ? m_fallback : QString();
    request.http = m_http;
    return request;
}

LoginResult LoginSession::finish(const LoginRequest& request, const LoginReply& reply)
{
    LoginResult result;
    // The account switches to the fallback host whenever it was tried, even if it gave no answer
    // either.
    if (reply.triedFallback) {
        m_tries = 2;
        m_account.set(AccountState::ServiceHost, request.fallback);
    }
    const QStringList& fields = reply.fields;
    if (fields.isEmpty()) {
        result.status = LoginResult::Status::NoAnswer;
        QStringList tried { request.host };
        if (reply.triedFallback)
            tried << request.fallback;
        result.message = noAnswerMessage(tried);
        return result;
    }
    result.code = fields[0];
    // Any first field other than "000" is a refusal; the code is kept in the result for the
    // caller.
    if (result.code != QLatin1String("000")) {
        result.status = LoginResult::Status::Refused;
        result.message = loginRefusalMessage(result.code);
        return result;
    }
    if (fields.size() < LoginFieldCount) {
        // Checked before anything is set, so a short reply leaves the account as it was.
        result.status = LoginResult::Status::BadReply;
        result.message = QStringLiteral("程序运行有错误!\r\n  登录返回参数有问题。请与软件开发商");
        return result;
    }
    // This is the only path of a login that changes the account.
    applyLoginFields(m_account, request.uid, request.pwd, fields);
    result.status = LoginResult::Status::Accepted;
    return result;
}

LoginResult LoginSession::login(const QString& uid, const QString& pwd)
{
    LoginResult result;
    const std::optional<LoginRequest> request = prepare(uid, pwd, result);
    if (!request)
        return result;
    return finish(*request, exchangeLogin(*request));
}

void applyLoginFields(AccountState& account, const QString& uid, const QString& pwd, QStringList f)
{
    // An empty length limit becomes "60", and the same value goes into both MaxSmsTxt and
    // MaxSmsLen.
    if (f[4].isEmpty())
        f[4] = QStringLiteral("60");
    account.set(AccountState::Uid, uid);
    account.set(AccountState::Pwd, pwd);
    account.set(AccountState::MaxSmsTxt, f[4]);
    account.set(AccountState::MaxSmsLen, f[4]);
    applyPrices(account, f);
    // The reply's spaces arrive as "^"; " true " still means true, "TRUE" does not.
    QString timed = f[9];
    timed.replace(QLatin1Char('^'), QLatin1Char(' '));
    account.set(AccountState::TimedAllowed, trimmed(timed));
}

// Fills a guest account without any request: zero money and fixed SMS and MMS prices, with
// MaxSmsTxt copied from whatever MaxSmsLen already holds.
void applyDemoLogin(AccountState& account)
{
    account.set(AccountState::Uid, QStringLiteral("guest"));
    account.set(AccountState::Pwd, QStringLiteral("guest"));
    account.set(AccountState::Money, QStringLiteral("0"));
    account.set(AccountState::SmsPrice, QStringLiteral("0.1"));
    account.set(AccountState::MmsPrice, QStringLiteral("0.3"));
    account.set(AccountState::MaxSmsTxt, account.value(AccountState::MaxSmsLen));
}

QStringList fetchBalance(const QString& host, const QString& uid, const QString& pwd, const HttpOptions& http)
{
    return SplitReply(GetPage(loginUrl(host, uid, pwd, false), http), QLatin1Char('|'));
}

RefreshResult applyBalance(AccountState& account, const QStringList& fields)
{
    RefreshResult result;
    // No answer and a reply too short to carry the prices are failures too: the figures shown
    // stay as they were.
    if (fields.size() < LoginFieldCount - 1 || fields[0] != QLatin1String("000")) {
        result.message = QStringLiteral("刷新余额失败，请退出，重新登录！");
        return result;
    }
    account.set(AccountState::Uid, account.uid());
    applyPrices(account, fields);
    result.ok = true;
    return result;
}

RefreshResult refreshBalance(AccountState& account, const HttpOptions& http)
{
    return applyBalance(account, fetchBalance(account.serviceHost(), account.uid(), account.pwd(), http));
}

void rememberLogin(
    const Settings& settings, PasswordStore* passwords, const QString& uidText, const QString& pwdText, bool remember)
{
    const QString uid = trimmed(uidText);
    // The uid always goes to settings and the settings' pwd entry is always emptied, so a password
    // never stays there in plain text. Without a store, nothing more is kept.
    settings.write(QStringLiteral("login"), QStringLiteral("uid"), uid);
    settings.write(QStringLiteral("login"), QStringLiteral("pwd"), QString());
    if (!passwords)
        return;
    if (remember)
        passwords->save(uid, trimmed(pwdText));
    else
        passwords->remove(uid);
}

void rememberedPassword(const Settings& settings, PasswordStore* passwords, const QString& uid, QObject* receiver,
    std::function<void(const QString&)> done)
{
    // A non-empty plaintext password from settings wins. It, or an empty one when there is no
    // store or the uid is blank, is passed to done at once. Otherwise the store answers later
    // through receiver, and a missing password becomes an empty string.
    const QString plain = settings.read(QStringLiteral("login"), QStringLiteral("pwd"));
    if (!plain.isEmpty() || !passwords || trimmed(uid).isEmpty()) {
        done(plain);
        return;
    }
    passwords->load(
        trimmed(uid), receiver, [done](const std::optional<QString>& password) { done(password.value_or(QString())); });
}

} // namespace tandrel
