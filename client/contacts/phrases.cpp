/*
 * Builds the phrase library's queries and writes over the mbsms table. Every listing comes from
 * visiblePhrases, which unions the user's rows with those of "guest" and orders them by id
 * descending; the public queries add a row cap, a group filter or a keyword filter to it. Writes
 * check the text first and report through AddResult or a bool.
 */
#include "client/contacts/phrases.h"

#include "client/store/sql.h"

namespace tandrel::phrases {

namespace {
// The user's own phrases and the shared ones, newest first: two walks of the index on (uid, id),
// merged, so that the listing never sorts the library. `condition` narrows both walks alike and
// its values are bound once for each.
RecordQuery visiblePhrases(const QString& uid, const QString& condition = QString(), const QVariantList& values = {})
{
    RecordQuery query { QStringLiteral("select id, msg, tid, uid from mbsms where uid = ?") + condition
            + QStringLiteral(" union select id, msg, tid, uid from mbsms where uid = 'guest'") + condition
            + QStringLiteral(" order by id desc"),
        { uid } };
    // The placeholders run uid, the first walk's condition, then the second's, so the values go in
    // twice. For groupQuery with group 7 the bound list is {uid, 7, 7}.
    query.values << values << values;
    return query;
}
} // namespace

QList<GridColumn> columns()
{
    return { { QStringLiteral("短语管理 (双击即可选中)"), QStringLiteral("msg") } };
}

RecordQuery topQuery(const QString& uid)
{
    RecordQuery query = visiblePhrases(uid);
    // The cap is appended after the order clause, at the end of the whole union.
    query.statement += sql::top(100);
    return query;
}

RecordQuery groupQuery(const QString& uid, qint64 group)
{
    // Group 0 adds no filter: every visible phrase, with no cap.
    if (group == 0)
        return visiblePhrases(uid);
    return visiblePhrases(uid, QStringLiteral(" and tid = ?"), { group });
}

RecordQuery searchQuery(const QString& uid, const QString& keyword)
{
    // The keyword is wrapped by likeAnywhere and bound once for each walk.
    return visiblePhrases(
        uid, QStringLiteral(" and ") + sql::like(QStringLiteral("msg")), { sql::likeAnywhere(keyword) });
}

RecordQuery ownQuery(const QString& uid)
{
    // Only the user's rows, with no "guest" union and no order clause.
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

AddResult check(const QString& msg)
{
    if (msg.isEmpty())
        return AddResult::Empty;
    // size() counts UTF-16 units: a 200-unit text passes, and 201 is TooLong.
    if (msg.size() > kMaxLength)
        return AddResult::TooLong;
    return AddResult::Added;
}

AddResult add(QSqlDatabase db, const QString& uid, qint64 group, const QString& msg)
{
    const AddResult checked = check(msg);
    if (checked != AddResult::Added)
        return checked;
    // Checking again here means a direct caller cannot write an empty or overlong text.
    return sql::execute(db, QStringLiteral("insert into mbsms (uid, tid, msg) values (?, ?, ?)"), { uid, group, msg })
        ? AddResult::Added
        : AddResult::Failed;
}

// Deletes by id alone, with no uid condition.
bool remove(QSqlDatabase db, qint64 id)
{
    return sql::execute(db, QStringLiteral("delete from mbsms where id = ?"), { id });
}

bool removeGroupPhrases(QSqlDatabase db, const QString& uid, qint64 group)
{
    return sql::execute(db, QStringLiteral("delete from mbsms where uid = ? and tid = ?"), { uid, group });
}

} // namespace tandrel::phrases
