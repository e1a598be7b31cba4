#include "client/store/storecopy.h"

#include "client/store/database.h"
#include "client/store/dialect.h"
#include "client/store/sql.h"
#include "client/store/tableregistry.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace tandrel {

namespace {

// Rows per insert statement: one round trip to the server carries this many.
constexpr int kRowsPerInsert = 200;

QStringList columnsOf(QSqlDatabase db, const QString& table)
{
    QStringList out;
    for (const QStringList& row : sql::fetchAll(db, sql::dialectOf(db).columnsOf(), { table }).rows)
        out << row.value(0);
    return out;
}

qint64 countOf(QSqlDatabase db, const QString& table, QString* error)
{
    QSqlQuery q = sql::run(db, QStringLiteral("select count(*) from ") + table);
    if (!q.isActive() || !q.next()) {
        *error = q.lastError().text();
        return -1;
    }
    return q.value(0).toLongLong();
}

} // namespace

StoreCopyResult copyStoreTo(const QString& file, const StoreSettings& server,
    const std::function<void(const QString& table, qint64 rows)>& progress)
{
    StoreCopyResult out;
    if (!server.isServer()) {
        out.error = QStringLiteral("the settings name no server ([store] engine=postgres)");
        return out;
    }
    if (!server.problems.isEmpty()) {
        out.error = server.problems.join(QStringLiteral("; "));
        return out;
    }
    QString detail;
    if (!Database::hasProgramSchema(file, &detail)) {
        out.error = QStringLiteral("%1 is not a database of this program: %2").arg(file, detail);
        return out;
    }
    // The target store below is made for this copy only; the program's own store stays the one
    // the statements are built for.
    const sql::Engine inUse = sql::dialect().engine();
    const QString sourceName = QStringLiteral("tandrel-copy-source-") + QUuid::createUuid().toString();
    {
        const ConnectedFile mark(file);
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), sourceName);
        source.setDatabaseName(QStringLiteral("file:%1?mode=ro").arg(QFileInfo(file).absoluteFilePath()));
        source.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        // The target's schema is made (or checked) by the store itself; its connection is this thread's.
        Database target(file + QStringLiteral(".copy-target"), server);
        QString reachError;
        if (!source.open()) {
            out.error = source.lastError().text();
        } else if (!target.reachable(&reachError)) {
            out.error = reachError;
        } else {
            QSqlDatabase to = target.connection();
            QSqlQuery control(to);
            QSqlQuery readLock(source);
            // One snapshot of the file for every table and its count, whatever a running client writes.
            readLock.exec(QStringLiteral("BEGIN"));
            auto fail = [&](const QString& why) {
                out.error = why;
                out.copied.clear();
                QSqlQuery(to).exec(QStringLiteral("ROLLBACK"));
            };
            if (!control.exec(QStringLiteral("BEGIN"))) {
                fail(control.lastError().text());
            } else {
                for (const QString& table : Database::tableNames()) {
                    if (!out.error.isEmpty())
                        break;
                    QString error;
                    const qint64 present = countOf(to, table, &error);
                    if (present != 0) {
                        fail(present < 0 ? error
                                         : QStringLiteral("the server's table %1 already holds %2 rows: a store is "
                                                          "copied only into an empty one")
                                               .arg(table)
                                               .arg(present));
                        break;
                    }
                    // The program's columns, in the server's order; a column the file lacks stays empty.
                    const QStringList have = columnsOf(source, table);
                    QStringList columns;
                    for (const QString& column : columnsOf(to, table)) {
                        for (const QString& h : have) {
                            if (h.compare(column, Qt::CaseInsensitive) == 0)
                                columns << column;
                        }
                    }
                    const QString list = columns.join(QStringLiteral(", "));
                    QString placeholders = QStringLiteral("(")
                        + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))
                        + QStringLiteral(")");
                    QSqlQuery read(source);
                    read.setForwardOnly(true);
                    if (!read.exec(QStringLiteral("select %1 from %2 order by rowid").arg(list, table))) {
                        fail(read.lastError().text());
                        break;
                    }
                    const QString head = QStringLiteral("insert into %1 (%2) values ").arg(table, list);
                    QSqlQuery full(to);
                    full.prepare(head + QStringList(kRowsPerInsert, placeholders).join(QStringLiteral(", ")));
                    QVariantList batch;
                    int inBatch = 0;
                    qint64 copied = 0;
                    auto flush = [&](bool whole) {
                        if (inBatch == 0)
                            return true;
                        QSqlQuery part(to);
                        QSqlQuery& q = whole ? full : part;
                        if (!whole)
                            q.prepare(head + QStringList(inBatch, placeholders).join(QStringLiteral(", ")));
                        for (int i = 0; i < batch.size(); ++i)
                            q.bindValue(i, batch.at(i));
                        if (!q.exec()) {
                            fail(QStringLiteral("%1: %2").arg(table, q.lastError().text()));
                            return false;
                        }
                        copied += inBatch;
                        batch.clear();
                        inBatch = 0;
                        return true;
                    };
                    bool ok = true;
                    while (ok && read.next()) {
                        for (int i = 0; i < columns.size(); ++i)
                            batch << read.value(i);
                        if (++inBatch == kRowsPerInsert)
                            ok = flush(true);
                    }
                    if (!ok || !flush(false))
                        break;
                    if (read.lastError().isValid()) {
                        fail(read.lastError().text());
                        break;
                    }
                    const QString key = TableRegistry::program().keyOf(table);
                    const QString reset = key.isEmpty() ? QString() : target.dialect().resetIdentity(table, key);
                    if (!reset.isEmpty() && !QSqlQuery(to).exec(reset)) {
                        fail(QStringLiteral("%1: the key could not be set on").arg(table));
                        break;
                    }
                    // Counted on both sides: what the file holds is what the server now holds.
                    const qint64 inFile = countOf(source, table, &error);
                    const qint64 onServer = countOf(to, table, &error);
                    if (inFile != onServer || onServer != copied) {
                        fail(QStringLiteral("%1: %2 rows in the file, %3 on the server")
                                 .arg(table)
                                 .arg(inFile)
                                 .arg(onServer));
                        break;
                    }
                    out.copied.emplace_back(table, onServer);
                    if (progress)
                        progress(table, onServer);
                }
                if (out.error.isEmpty() && !control.exec(QStringLiteral("COMMIT")))
                    fail(control.lastError().text());
            }
            readLock.exec(QStringLiteral("ROLLBACK"));
        }
        target.closeThreadConnection();
        source.close();
    }
    QSqlDatabase::removeDatabase(sourceName);
    out.ok = out.error.isEmpty();
    sql::useEngine(inUse);
    return out;
}

} // namespace tandrel
