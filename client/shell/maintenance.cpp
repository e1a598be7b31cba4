/*
 * Service calls and the file copy behind the maintenance window, each returning text or a status
 * for the window to show. The balance and password requests carry the account's uid and password,
 * percent-encoded, in an address built by Credentials::pageUrl. changePassword runs
 * checkPasswordChange first, so a refused change is never sent.
 */
#include "client/shell/maintenance.h"

#include "client/core/accountstate.h"
#include "client/service/reply.h"
#include "client/shell/weakpassword.h"
#include "client/store/database.h"
#include "common/fileops.h"
#include "common/logging.h"
#include "common/text.h"

#include <QFile>

namespace tandrel {

QString queryBalanceText(const Credentials& account, const HttpOptions& http)
{
    const QString reply
        = GetPage(account.pageUrl(QStringLiteral("/webservice/public/remoney.asp?uid=") + queryValue(account.uid)
                      + QStringLiteral("&pwd=") + queryValue(account.pwd) + QStringLiteral("&proid=1")),
            http);
    // The reply is inserted unchecked, so an empty or error reply still reads as a balance.
    return QStringLiteral("您的余额是:") + reply + QStringLiteral(" 元");
}

std::optional<PasswordChange> checkPasswordChange(
    const Credentials& account, const QString& oldText, const QString& newText)
{
    PasswordChange out;
    const QString newPwd = trimmed(newText);
    // Weakness is judged before the old password, so a weak new password is reported even when the
    // old one is wrong.
    if (isWeakPassword(newPwd)) {
        out.status = PasswordChange::Status::Weak;
        out.message = QStringLiteral("密码太简单！建议字母+数字。");
        return out;
    }
    // The typed old password is trimmed before the comparison.
    if (trimmed(oldText) != account.pwd || newPwd.isEmpty()) {
        out.status = PasswordChange::Status::Rejected;
        out.message = QStringLiteral("密码更改不成功！原因是：老密码不正确 或 新密码为空。!");
        return out;
    }
    return std::nullopt;
}

PasswordChange changePassword(
    const Credentials& account, const QString& oldText, const QString& newText, const HttpOptions& http)
{
    if (const auto refused = checkPasswordChange(account, oldText, newText))
        return *refused;
    PasswordChange out;
    const QString newPwd = trimmed(newText);
    const QString reply = GetPage(
        account.pageUrl(QStringLiteral("/webservice/public/editpwd.asp?uid=") + queryValue(account.uid)
            + QStringLiteral("&pwd=") + queryValue(account.pwd) + QStringLiteral("&newpwd=") + queryValue(newPwd)),
        http);
    // Only the exact reply 000 counts as changed; any other text, an empty one included, is a
    // failure.
    if (reply == QLatin1String("000")) {
        out.status = PasswordChange::Status::Changed;
        out.message = QStringLiteral("密码更改成功,请重新登录 !");
    } else {
        out.status = PasswordChange::Status::Failed;
        out.message = QStringLiteral("其它参数错误！");
    }
    return out;
}

bool backupDatabase(const QString& databaseFile, const QString& target)
{
    // An empty target or a missing database file fails without copying anything.
    if (target.isEmpty() || !QFile::exists(databaseFile))
        return false;
    // A copy through the engine: the records still in the file's log are in it, and a write of
    // another window meanwhile cannot tear it.
    QString error;
    if (!copyDatabase(databaseFile, target, &error)) {
        qCWarning(lcShell) << "database backup failed:" << error;
        return false;
    }
    return true;
}

QString serverBackupMessage(const StoreSettings& store)
{
    return QStringLiteral("数据保存在数据库服务器 %1 上，本机没有数据库文件可备份。\n请使用服务器自身的备份。")
        .arg(store.describe());
}

} // namespace tandrel
