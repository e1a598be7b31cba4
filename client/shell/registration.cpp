/*
 * Local checks of a registration form, the request address and the meaning of the service's reply
 * codes. checkRegistration is separate from sending and stops at the first failing rule, naming
 * the box to focus. sendRegistration builds the address, fetches it and judges the reply.
 */
#include "client/shell/registration.h"

#include "client/service/reply.h"
#include "client/shell/weakpassword.h"
#include "common/text.h"

namespace tandrel {

std::optional<RegistrationProblem> checkRegistration(const RegistrationForm& form)
{
    const QString uid = trimmed(form.uid);
    const QString pwd = trimmed(form.pwd);
    // The order matters: empty fields come first and weakness comes before length, so a short weak
    // password gets the weakness message.
    if (uid.isEmpty() || pwd.isEmpty())
        return RegistrationProblem { QStringLiteral("账号和密码不能为空！"), RegistrationField::Uid };
    if (isWeakPassword(pwd))
        return RegistrationProblem { QStringLiteral("密码太简单！建议字母+数字。"), RegistrationField::Pwd };
    // Five characters fail and six pass; no upper limit is checked.
    if (pwd.size() < 6)
        return RegistrationProblem { QStringLiteral("密码建议6-12位，请重新输入！"), RegistrationField::Pwd };
    // The repeat is trimmed as well, so trailing spaces never cause a mismatch.
    if (pwd != trimmed(form.repeat))
        return RegistrationProblem { QStringLiteral("两次密码输入不一致，请重新输入！"), RegistrationField::Repeat };
    if (trimmed(form.contact).isEmpty())
        return RegistrationProblem { QStringLiteral("联系人不能为空！"), RegistrationField::Contact };
    // Only the length is checked: any 11 or more characters pass.
    if (trimmed(form.mobile).size() < 11)
        return RegistrationProblem { QStringLiteral("手机为空或格式不对！"), RegistrationField::Mobile };
    return std::nullopt;
}

QString registrationUrl(const QString& serviceHost, const RegistrationForm& f)
{
    // No character of the typed values can change the request.
    auto value = [](const QString& text) { return queryValue(trimmed(text)); };
    return QStringLiteral("http://") + serviceHost + QStringLiteral("/webservice/public/softreg.asp?uid=")
        + value(f.uid) + QStringLiteral("&pwd=") + value(f.pwd) + QStringLiteral("&proid=1&mob=") + value(f.mobile)
        + QStringLiteral("&coname=") + value(f.company) + QStringLiteral("&linkman=") + value(f.contact)
        + QStringLiteral("&tel=") + value(f.tel) + QStringLiteral("&email=") + value(f.email)
        + QStringLiteral("&agentcode=") + value(f.agentcode) + QStringLiteral("&add=") + value(f.address)
        + QLatin1Char(' ');
}

RegistrationOutcome registrationOutcome(const QString& replyText)
{
    RegistrationOutcome out;
    // The reply is trimmed first, so one ending in a line break still matches.
    const QString reply = trimmed(replyText);
    if (reply == QLatin1String("000")) {
        out.registered = true;
        out.message = QStringLiteral("恭喜！注册成功！");
    } else if (reply == QLatin1String("-01")) {
        // A taken account and a weak password both send the focus to the user id.
        out.refused = out.focusUid = true;
        out.message = QStringLiteral("账号已被注册，请换个账号试试！");
    } else if (reply == QLatin1String("-07")) {
        out.refused = out.focusUid = true;
        out.message = QStringLiteral("密码太简单,数字+字母！");
    } else if (reply == QLatin1String("-04")) {
        out.refused = true;
        out.message = QStringLiteral("参数不全，请重新输入！");
    }
    return out;
}

RegistrationOutcome sendRegistration(const QString& serviceHost, const RegistrationForm& form, const HttpOptions& http)
{
    return registrationOutcome(GetPage(registrationUrl(serviceHost, form), http));
}

} // namespace tandrel
