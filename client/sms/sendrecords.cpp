/*
 * Builds the queries behind the send-record listings of one user's rows in table `send`
 * (everything, one status group, or a date and text search) and deletes rows of that user in one
 * transaction. It also turns a stored number list, whose numbers are joined by commas, into lines
 * or a GBK-encoded file, and pairs column captions with field names for the grid and for export.
 * Each listing returns the statement together with its bound values, in placeholder order.
 */
#include "client/sms/sendrecords.h"

#include "client/store/sql.h"
#include "common/logging.h"
#include "common/text.h"

#include <QSaveFile>
#include <QSqlError>

namespace tandrel::records {

namespace {

// Every listing starts from this select, so the uid is always the first bound value; callers
// append " and ..." conditions and then the ordering.
const QString kSelect = QStringLiteral("select sid, uid, mobno, num, msg, tag, intime from send where uid = ?");

} // namespace

QString groupCaption(Group group)
{
    switch (group) {
    case Group::All:
        return QStringLiteral("短信发送记录[全部]");
    case Group::Succeeded:
        return QStringLiteral("发送成功");
    case Group::Failed:
        return QStringLiteral("发送失败");
    case Group::Pending:
        return QStringLiteral("待发送");
    }
    return QString();
}

// All has no filter, so groupListing leaves out the tag condition; every other group's word
// becomes the second bound value, matched by sql::prefix with 2.
QString groupFilter(Group group)
{
    switch (group) {
    case Group::All:
        return QString();
    case Group::Succeeded:
        return QStringLiteral("成功");
    case Group::Failed:
        return QStringLiteral("失败");
    case Group::Pending:
        return QStringLiteral("草稿");
    }
    return QString();
}

RecordQuery initialListing(const QString& uid)
{
    // The first listing shows the newest rows first, capped by sql::top at 10000.
    return { kSelect + QStringLiteral(" order by sid desc") + sql::top(10000), { uid } };
}

RecordQuery groupListing(const QString& uid, Group group)
{
    const QString filter = groupFilter(group);
    if (filter.isEmpty())
        return { kSelect + QStringLiteral(" order by sid desc"), { uid } };
    return { kSelect + QStringLiteral(" and ") + sql::prefix(QStringLiteral("tag"), 2)
            + QStringLiteral(" order by sid desc"),
        { uid, filter } };
}

RecordQuery searchListing(const QString& uid, const QDate& from, const QDate& to, const QString& text)
{
    // The date range's values must be bound right after the uid, and the text's value after them,
    // to match the order of the placeholders.
    RecordQuery query { kSelect + QStringLiteral(" and ") + sql::dateRange(QStringLiteral("intime")), { uid } };
    sql::bindDateRange(query.values, from, to);
    // Text that is empty or only blanks adds no condition.
    const QString key = trimmed(text);
    if (!key.isEmpty()) {
        query.statement += QStringLiteral(" and ") + sql::like(QStringLiteral("msg"));
        query.values << sql::likeAnywhere(key);
    }
    query.statement += QStringLiteral(" order by sid");
    return query;
}

int deleteRecords(QSqlDatabase db, const QString& uid, const QStringList& sids)
{
    // When no transaction starts, each delete stands on its own and no commit is tried.
    const bool transaction = db.transaction();
    int deleted = 0;
    for (const QString& sid : sids) {
        QString error;
        // Matching uid too means a sid of another user deletes nothing.
        if (!sql::execute(db, sql::deleteFrom(QStringLiteral("send")) + QStringLiteral(" where sid = ? and uid = ?"),
                { sid.toLongLong(), uid }, &error)) {
            qCWarning(lcSms) << "deleting send records stopped:" << error;
            // Stops at the first failed delete; with three sids and the second failing, the result
            // is 1.
            break;
        }
        ++deleted;
    }
    if (transaction && !db.commit())
        qCWarning(lcSms) << "deleting send records not committed:" << db.lastError().text();
    return deleted;
}

QStringList numberLines(const QStringList& mobnos)
{
    QStringList lines;
    for (const QString& mobno : mobnos)
        lines << mobno.split(QLatin1Char(','));
    return lines;
}

// "138,139" becomes "138\r\n139\r\n"; an empty list yields empty text, not a lone line break.
QString numbersText(const QString& mobno)
{
    if (mobno.isEmpty())
        return QString();
    QString text = mobno;
    text.replace(QLatin1Char(','), QLatin1String("\r\n"));
    return text + QLatin1String("\r\n");
}

QString numbersFileName(const QString& chosen)
{
    return chosen + QStringLiteral(".text");
}

// QSaveFile replaces the file only on commit, so a short write is cancelled and leaves any
// existing file unchanged.
bool saveNumbers(const QString& path, const QString& mobno)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = toGbk(numbersText(mobno));
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

GridExport exportLayout()
{
    // Captions and field names pair by position.
    return { { QStringLiteral("手机号码"), QStringLiteral("状态"), QStringLiteral("发送时间"),
                 QStringLiteral("短信内容") },
        { QStringLiteral("mobno"), QStringLiteral("tag"), QStringLiteral("intime"), QStringLiteral("msg") },
        QLatin1Char('d') };
}

QList<GridColumn> gridColumns()
{
    return { { QStringLiteral("状态"), QStringLiteral("tag") }, { QStringLiteral("数量"), QStringLiteral("num") },
        { QStringLiteral("发送时间"), QStringLiteral("intime") },
        { QStringLiteral("短信内容"), QStringLiteral("msg") } };
}

} // namespace tandrel::records
