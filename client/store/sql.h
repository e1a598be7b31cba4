#pragma once
// The pieces of statement text that the windows share, and small helpers to run statements.
// Statement texts only ever carry these fixed pieces; every value goes in as a bound parameter. The
// pieces that differ between engines come from the dialect of the store in use (dialect.h).
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <vector>

namespace tandrel::sql {

// Date-time values are stored as "yyyy-MM-dd HH:mm:ss".
QString dateTimeText(const QDateTime& value);
QString dayStart(const QDate& day); // "yyyy-MM-dd 00:00:00"
QString dayEnd(const QDate& day); // "yyyy-MM-dd 23:59:59"

// "column >= ? and column <= ?": both days are included, from the first second of the start day to
// the last second of the end day. Bind dayStart(from) and dayEnd(to).
QString dateRange(const QString& column);
// Appends the two values of a date range to a bind list.
void bindDateRange(QVariantList& values, const QDate& from, const QDate& to);

// "instr(column, ?) > 0" (strpos on the server): the value occurs in the column.
QString contains(const QString& column);
// "column like ? escape '\'" (ilike on the server), without regard to the case of letters: bind
// likeAnywhere(value) for a substring pattern.
QString like(const QString& column);
QString likeAnywhere(const QString& value);
// "substr(column, 1, n) = ?": the column starts with a value of n characters.
QString prefix(const QString& column, int length);
// " limit n": the first n rows.
QString top(int n);
// "delete from table": what the other engine wrote as "delete * from table".
QString deleteFrom(const QString& table);

// Runs a statement with bound values. Returns the query (active on success); error() tells why not.
QSqlQuery run(QSqlDatabase db, const QString& statement, const QVariantList& values = {});
bool execute(QSqlDatabase db, const QString& statement, const QVariantList& values = {}, QString* error = nullptr);
// Runs an insert and gives the key of the new row.
bool insert(
    QSqlDatabase db, const QString& statement, const QVariantList& values, qint64* id, QString* error = nullptr);
// Runs one statement once for each list of values, prepared once, and stops at the first failure.
// Returns how many ran.
int executeEach(
    QSqlDatabase db, const QString& statement, const std::vector<QVariantList>& rows, QString* error = nullptr);

// Every row of a query as texts, in column order; used by the grids and exports.
struct Rows {
    QStringList columns;
    std::vector<QStringList> rows;
    bool ok = false;
    QString error;
};
Rows fetchAll(QSqlDatabase db, const QString& statement, const QVariantList& values = {});

} // namespace tandrel::sql
