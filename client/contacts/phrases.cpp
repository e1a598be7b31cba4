#include "client/contacts/phrases.h"

#include "client/store/sql.h"

namespace tandrel::phrases {

namespace {
const QString kSelect = QStringLiteral("select id, msg, tid, uid from mbsms where (uid = ? or uid = 'guest')");
const QString kNewest = QStringLiteral(" order by id desc");
} // namespace

QList<GridColumn> columns()
{
    return { { QStringLiteral("短语管理 (双击即可选中)"), QStringLiteral("msg") } };
}

RecordQuery topQuery(const QString& uid)
{
    return { kSelect + kNewest + sql::top(100), { uid } };
}

RecordQuery groupQuery(const QString& uid, qint64 group)
{
    if (group == 0)
        return { kSelect + kNewest, { uid } };
    return { kSelect + QStringLiteral(" and tid = ?") + kNewest, { uid, group } };
}

RecordQuery searchQuery(const QString& uid, const QString& keyword)
{
    return { kSelect + QStringLiteral(" and ") + sql::like(QStringLiteral("msg")) + kNewest,
        { uid, sql::likeAnywhere(keyword) } };
}

RecordQuery ownQuery(const QString& uid)
{
    return { QStringLiteral("select id, msg, tid, uid from mbsms where uid = ?"), { uid } };
}

QString emptyMessage()
{
    return QStringLiteral("内容不能为空！字数在 200个字符以内！");
}

QString tooLongMessage()
{
    return QStringLiteral("字数在 200个字符以内！");
}

AddResult add(QSqlDatabase db, const QString& uid, qint64 group, const QString& msg)
{
    if (msg.isEmpty())
        return AddResult::Empty;
    if (msg.size() > kMaxLength)
        return AddResult::TooLong;
    return sql::execute(db, QStringLiteral("insert into mbsms (uid, tid, msg) values (?, ?, ?)"), { uid, group, msg })
        ? AddResult::Added
        : AddResult::Failed;
}

bool remove(QSqlDatabase db, qint64 id)
{
    return sql::execute(db, QStringLiteral("delete from mbsms where id = ?"), { id });
}

bool removeGroupPhrases(QSqlDatabase db, const QString& uid, qint64 group)
{
    return sql::execute(db, QStringLiteral("delete from mbsms where uid = ? and tid = ?"), { uid, group });
}

} // namespace tandrel::phrases
