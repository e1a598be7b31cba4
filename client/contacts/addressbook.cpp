/*
 * Builds and runs the address book's SQL over telbook, and binds every value. listQuery and
 * searchQuery extend one base select with extra conditions and end with the id order. save runs
 * check first, then inserts or updates depending on the contact's id. remove and move share a
 * helper that runs one statement per id inside a transaction. addImported reuses one prepared
 * insert for every imported row, stops at the first failing row, and commits what went in before
 * it.
 */
#include "client/contacts/addressbook.h"

#include "client/numbers/numberimport.h"
#include "client/store/sql.h"
#include "common/windowthread.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tandrel::addressbook {

namespace {
// Ends at the uid condition so the callers can append " and ..." clauses. kOrder must be added
// last; the uid stays the first bound value.
const QString kList = QStringLiteral("select id, mobno, tname, othertel, memo, tid from telbook where uid = ?");
// Contacts in the order they were added.
const QString kOrder = QStringLiteral(" order by id");
} // namespace

QList<GridColumn> columns()
{
    return { { QStringLiteral("号码"), QStringLiteral("mobno") }, { QStringLiteral("姓名"), QStringLiteral("tname") },
        { QStringLiteral("其它联系方式"), QStringLiteral("othertel") },
        { QStringLiteral("备注"), QStringLiteral("memo") } };
}

GridExport exportLayout()
{
    return { { QStringLiteral("手机号码"), QStringLiteral("姓名"), QStringLiteral("其它联系方式"),
                 QStringLiteral("备注") },
        { QStringLiteral("mobno"), QStringLiteral("tname"), QStringLiteral("othertel"), QStringLiteral("memo") },
        QLatin1Char('d') };
}

// Counts dots and rejects any other non-digit. For example, "12.5" passes, "1.2.3" fails on two
// dots, ".5" and "5." fail on the edge checks, and "" passes the loop and is accepted.
bool isValidNumber(const QString& mobno)
{
    int points = 0;
    for (QChar c : mobno) {
        if (c == QLatin1Char('.'))
            ++points;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    if (points > 1)
        return false;
    return mobno.isEmpty() || (!mobno.startsWith(QLatin1Char('.')) && !mobno.endsWith(QLatin1Char('.')));
}

RecordQuery listQuery(const QString& uid, qint64 group)
{
    // Group 0 adds no tid condition, so the listing covers every group of the user.
    if (group == 0)
        return { kList + kOrder, { uid } };
    return { kList + QStringLiteral(" and tid = ?") + kOrder, { uid, group } };
}

RecordQuery searchQuery(const QString& uid, bool byName, const QString& keyword)
{
    // The column is chosen by byName. The keyword is bound after the uid, in the same order as the
    // placeholders.
    return { kList + QStringLiteral(" and ") + sql::like(byName ? QStringLiteral("tname") : QStringLiteral("mobno"))
            + kOrder,
        { uid, sql::likeAnywhere(keyword) } };
}

QString badNumberMessage()
{
    return QStringLiteral("手机号码请输入数字");
}

QString failedMessage()
{
    return QStringLiteral("输入有误!");
}

SaveResult check(const Contact& contact)
{
    // An empty number is checked before the format, so it gives Failed rather than BadNumber.
    if (contact.mobno.isEmpty())
        return SaveResult::Failed;
    if (!isValidNumber(contact.mobno))
        return SaveResult::BadNumber;
    return SaveResult::Saved;
}

SaveResult save(QSqlDatabase db, const QString& uid, qint64 group, Contact& contact, QString* error)
{
    const SaveResult checked = check(contact);
    if (checked != SaveResult::Saved)
        return checked;
    // A negative id means a new contact. sql::insert writes the new key into contact.id, so saving
    // the same object again becomes an update.
    if (contact.id < 0) {
        return sql::insert(db,
                   QStringLiteral(
                       "insert into telbook (uid, tid, mobno, tname, othertel, memo) values (?, ?, ?, ?, ?, ?)"),
                   { uid, group, contact.mobno, contact.tname, contact.othertel, contact.memo }, &contact.id, error)
            ? SaveResult::Saved
            : SaveResult::Failed;
    }
    // The update also matches the uid, so it touches only this user's row. It does not change tid:
    // `group` is used only on insert.
    return sql::execute(db,
               QStringLiteral(
                   "update telbook set mobno = ?, tname = ?, othertel = ?, memo = ? where id = ? and uid = ?"),
               { contact.mobno, contact.tname, contact.othertel, contact.memo, contact.id, uid }, error)
        ? SaveResult::Saved
        : SaveResult::Failed;
}

namespace {

// Runs one statement for each id in one transaction: every row changes, or none.
bool eachInOneTransaction(QSqlDatabase db, const QString& statement, const QList<qint64>& ids, const QVariant& first)
{
    if (!db.transaction())
        return false;
    for (qint64 id : ids) {
        // With an invalid `first`, only the id is bound (delete). Otherwise `first` fills the
        // earlier placeholder, as in move's "set tid = ? where id = ?".
        const QVariantList values = first.isValid() ? QVariantList { first, id } : QVariantList { id };
        if (!sql::execute(db, statement, values)) {
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        // A failed commit is rolled back so the connection is not left inside an open transaction.
        db.rollback();
        return false;
    }
    return true;
}

} // namespace

bool remove(QSqlDatabase db, const QList<qint64>& ids)
{
    return eachInOneTransaction(db, QStringLiteral("delete from telbook where id = ?"), ids, QVariant());
}

bool move(QSqlDatabase db, const QList<qint64>& ids, qint64 group)
{
    return eachInOneTransaction(db, QStringLiteral("update telbook set tid = ? where id = ?"), ids, group);
}

bool removeGroupContacts(QSqlDatabase db, const QString& uid, qint64 group)
{
    return sql::execute(db, QStringLiteral("delete from telbook where uid = ? and tid = ?"), { uid, group });
}

QString importFailedMessage(int added, int total, const QString& error)
{
    // qMax turns the -1 of a failed transaction into 0. For example, added -1 and total 10 reports
    // 0 of 10 stored.
    return QStringLiteral("导入数据出错！%1 条中已存入 %2 条，其余未能存入数据库：").arg(total).arg(qMax(0, added))
        + error;
}

int addImported(QSqlDatabase db, const QString& uid, qint64 group, const QStringList& packedRows, QString* error)
{
    expectOffWindowThread("address book import");
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return -1;
    }
    // Prepared once and re-bound for each row, so every row reuses the same statement.
    QSqlQuery q(db);
    // A statement that could not be prepared (the file locked by another program) fails every row
    // with a misleading "Parameter count mismatch": its own reason is the one to tell.
    if (!q.prepare(
            QStringLiteral("insert into telbook (uid, tid, mobno, tname, othertel, memo) values (?, ?, ?, ?, ?, ?)"))) {
        if (error)
            *error = q.lastError().text();
        db.rollback();
        return -1;
    }
    int added = 0;
    QString rowError;
    // Bind order is uid, group, then the unpacked fields in column order, matching the six
    // placeholders. The loop stops at the first failing row and keeps its reason.
    for (const QString& line : packedRows) {
        const QStringList f = unpackContactRow(line);
        q.addBindValue(uid);
        q.addBindValue(group);
        for (const QString& value : f)
            q.addBindValue(value);
        if (!q.exec()) {
            rowError = q.lastError().text();
            break;
        }
        ++added;
    }
    // Set even when empty, so a fully successful import leaves the error cleared.
    if (error)
        *error = rowError;
    // What went in before a failure stays, unless the engine undid it (a full disk ends the
    // transaction): the row's reason is then still the one to tell.
    if (!db.commit()) {
        if (error && rowError.isEmpty())
            *error = db.lastError().text();
        db.rollback();
        return -1;
    }
    // This can be less than packedRows.size() after a row failure, so the caller must compare it
    // with the total.
    return added;
}

} // namespace tandrel::addressbook
