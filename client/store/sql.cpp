/*
 * Builds the pieces of statement text the windows share and runs statements with bound values. The
 * pieces that differ between engines are taken from dialect(). The date texts, the like-pattern
 * escaping and the delete are written here. run() prepares a statement, binds the values in order
 * and executes it, and execute(), insert() and fetchAll() all go through it. executeEach()
 * prepares one query and reuses it for each row, and the writing helpers first check that they are
 * off the window thread.
 */
#include "client/store/sql.h"

#include "client/store/dialect.h"
#include "common/windowthread.h"

#include <QSqlError>
#include <QSqlRecord>

namespace tandrel::sql {

QString dateTimeText(const QDateTime& value)
{
    // Zero-padded fields in 24-hour time: texts of this form compare as text in the same order as
    // the times they name, which the >= and <= of dateRange() rely on.
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString dayStart(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QString dayEnd(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
}

QString dateRange(const QString& column)
{
    return dialect().dateRange(column);
}

void bindDateRange(QVariantList& values, const QDate& from, const QDate& to)
{
    values << dayStart(from) << dayEnd(to);
}

QString contains(const QString& column)
{
    return dialect().contains(column);
}

QString like(const QString& column)
{
    return dialect().like(column);
}

QString likeAnywhere(const QString& value)
{
    QString escaped = value;
    // The backslash is doubled first, so the backslashes added for % and _ are not doubled again:
    // 50%_off becomes %50\%\_off%.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString prefix(const QString& column, int length)
{
    return dialect().prefix(column, length);
}

QString top(int n)
{
    return dialect().top(n);
}

QString deleteFrom(const QString& table)
{
    return QStringLiteral("delete from ") + table;
}

QSqlQuery run(QSqlDatabase db, const QString& statement, const QVariantList& values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A statement that does not prepare is returned unexecuted, inactive and with its error set,
    // which callers read as a failure like any other.
    if (!q.prepare(statement))
        return q;
    for (const QVariant& v : values)
        q.addBindValue(v);
    q.exec();
    return q;
}

bool execute(QSqlDatabase db, const QString& statement, const QVariantList& values, QString* error)
{
    expectOffWindowThread("sql::execute");
    QSqlQuery q = run(db, statement, values);
    if (q.lastError().isValid()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return q.isActive();
}

bool insert(QSqlDatabase db, const QString& statement, const QVariantList& values, qint64* id, QString* error)
{
    expectOffWindowThread("sql::insert");
    QSqlQuery q = run(db, statement, values);
    if (!q.isActive()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    if (id)
        *id = q.lastInsertId().toLongLong();
    return true;
}

int executeEach(QSqlDatabase db, const QString& statement, const std::vector<QVariantList>& rows, QString* error)
{
    expectOffWindowThread("sql::executeEach");
    QSqlQuery q(db);
    if (!q.prepare(statement)) {
        if (error)
            *error = q.lastError().text();
        return 0;
    }
    int done = 0;
    for (const QVariantList& values : rows) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        // Stops at the first failing row; the rows before it stay done, as no transaction is
        // opened here, and the returned count says how many ran.
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            break;
        }
        ++done;
    }
    return done;
}

Rows fetchAll(QSqlDatabase db, const QString& statement, const QVariantList& values)
{
    Rows out;
    QSqlQuery q = run(db, statement, values);
    if (!q.isActive()) {
        out.error = q.lastError().text();
        return out;
    }
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        out.columns << rec.fieldName(i);
    while (q.next()) {
        QStringList row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row << q.value(i).toString();
        out.rows.push_back(std::move(row));
    }
    out.ok = true;
    return out;
}

} // namespace tandrel::sql
