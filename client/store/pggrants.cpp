/*
 * Decides at login whether the server role the store connects as may use the login name typed. One
 * statement reads the current role, whether the grant table exists and whether row security is
 * active on the send table. Only when both hold is the grant table searched for that login name
 * and role. A failed read, a file store or a closed connection gives an empty answer, so login
 * goes on.
 */
#include "client/store/pggrants.h"

#include "client/store/database.h"
#include "client/store/sql.h"
#include "common/logging.h"

#include <QSqlError>

namespace tandrel {

QString loginGrantRefusal(Database& database, const QString& uid)
{
    if (!database.isServer())
        return QString();
    QSqlDatabase db = database.connection();
    if (!db.isOpen())
        return QString(); // an unreachable server is told where the store is first used
    const sql::Rows set = sql::fetchAll(db,
        QStringLiteral("select current_user::text, to_regclass('team_grants') is not null, "
                       "row_security_active('send')"));
    if (!set.ok || set.rows.empty()) {
        qCWarning(lcStore) << "the grants of the store could not be read:" << set.error;
        return QString();
    }
    const QString role = set.rows[0].value(0);
    const bool grantsSetUp = set.rows[0].value(1) == QLatin1String("true");
    const bool limited = set.rows[0].value(2) == QLatin1String("true");
    // A role for which row security is not active sees every row, so no grant is asked of it.
    if (!grantsSetUp || !limited)
        return QString();
    const sql::Rows granted = sql::fetchAll(db,
        QStringLiteral("select count(*) from team_grants where login_name = ? and role_name = current_user"), { uid });
    // A refusal needs a count of zero or a failed count; both are logged before the message is
    // built.
    if (granted.ok && !granted.rows.empty() && granted.rows[0].value(0).toLongLong() > 0)
        return QString();
    if (!granted.ok)
        qCWarning(lcStore) << "the grants of the store could not be read:" << granted.error;
    qCWarning(lcStore) << "the database role" << role << "on" << database.store().describe()
                       << "is not granted the login name" << uid;
    return QStringLiteral("数据库用户“%1”未获准使用登录名“%2”的数据，无法登录。\n请联系管理员在数据库中为其授权。")
        .arg(role, uid);
}

} // namespace tandrel
