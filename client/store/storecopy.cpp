/*
 * Copies every table of the program from a database file into a server store in one server
 * transaction, and derives the key of a file's content that marks it as brought in. copyStoreTo()
 * opens the file read-only on its own connection inside a read transaction and computes
 * storeContentKey() from it. Under a lock on merged_sources it either finds the key already
 * recorded and rolls back, or goes on to the copy. For the copy it reserves new group IDs for each
 * tree, inserts the tables in batches with the group columns shifted, checks three counts per
 * table, records the key and commits. Every failure goes through one path that rolls the server
 * transaction back and drops the counts.
 */
#include "client/store/storecopy.h"

#include "client/store/database.h"
#include "client/store/dialect.h"
#include "client/store/sql.h"
#include "client/store/tableregistry.h"
#include "client/store/treestore.h"
#include "common/logging.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <map>

namespace tandrel {

namespace {

// Rows per insert statement: one round trip to the server carries this many.
constexpr int kRowsPerInsert = 200;

// The group trees: a node's ID, its parent's (0: the root), and the rows that name a node of the
// tree as their group (0: none).
struct TreeLinks {
    const char* tree;
    const char* member;
};
// Each pair gives a tree table and the table whose rows name a node of it; the tree's IDs and
// parents and the member's group column are shifted by the same offset.
constexpr TreeLinks kTrees[] = { { "tel", "telbook" }, { "mb", "mbsms" } };
constexpr const char* kTreeId = "id";
constexpr const char* kTreeParent = "pid";
constexpr const char* kMemberGroup = "tid";

// What the server keeps of each file brought in.
const char* const kMergedSources = "create table if not exists merged_sources (source_key TEXT PRIMARY KEY, "
                                   "file TEXT, brought_in TEXT, row_count BIGINT)";

// The column names as the dialect's catalogue query lists them on that connection (the first value
// of each row); an empty list when the query fails.
QStringList columnsOf(QSqlDatabase db, const QString& table)
{
    QStringList out;
    for (const QStringList& row : sql::fetchAll(db, sql::dialectOf(db).columnsOf(), { table }).rows)
        out << row.value(0);
    return out;
}

qint64 countOf(QSqlDatabase db, const QString& statement, const QVariantList& values, QString* error)
{
    QSqlQuery q = sql::run(db, statement, values);
    if (!q.isActive() || !q.next()) {
        *error = q.lastError().text();
        return -1;
    }
    return q.value(0).toLongLong();
}

qint64 countOf(QSqlDatabase db, const QString& table, QString* error)
{
    return countOf(db, QStringLiteral("select count(*) from ") + table, {}, error);
}

// A null adds one marker byte. Any other value adds its length as four bytes in the machine's own
// byte order, then its bytes (raw for a byte array, UTF-8 text otherwise). The length keeps
// neighbouring values apart: "ab","c" and "a","bc" hash differently, and a null differs from empty
// text.
void addToKey(QCryptographicHash& hash, const QVariant& v)
{
    if (v.isNull()) {
        hash.addData(QByteArrayView("\xff", 1));
        return;
    }
    const QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    const quint32 size = quint32(bytes.size());
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
    hash.addData(bytes);
}

} // namespace

QByteArray storeContentKey(QSqlDatabase source, QString* error)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& table : Database::tableNames()) {
        // Tables go in the order of Database::tableNames(); each table's columns are lowercased
        // and sorted case-insensitively, so the same columns in another order or case give the
        // same key.
        QStringList columns = columnsOf(source, table);
        columns.sort(Qt::CaseInsensitive);
        hash.addData(table.toLower().toUtf8());
        for (const QString& column : columns)
            hash.addData(QByteArray(1, '\0') + column.toLower().toUtf8());
        QSqlQuery q(source);
        q.setForwardOnly(true);
        // Rows in rowid order, the order they were added; a table or column that cannot be read
        // ends with an empty result, which copyStoreTo() takes as failure.
        if (!q.exec(
                QStringLiteral("select %1 from %2 order by rowid").arg(columns.join(QStringLiteral(", ")), table))) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(table, q.lastError().text());
            return QByteArray();
        }
        while (q.next()) {
            hash.addData(QByteArrayView("\n", 1));
            for (int i = 0; i < columns.size(); ++i)
                addToKey(hash, q.value(i));
        }
    }
    return hash.result().toHex();
}

StoreCopyResult copyStoreTo(const QString& file, const StoreSettings& server,
    const std::function<void(const QString& table, qint64 rows)>& progress)
{
    StoreCopyResult out;
    // The checks that need no connection come first: a server engine, settings without problems,
    // and a file that holds the program's schema.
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
    // A connection name unique to this call, so copies made at the same time do not share the read
    // connection.
    const QString sourceName = QStringLiteral("tandrel-copy-source-") + QUuid::createUuid().toString();
    {
        const ConnectedFile mark(file);
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), sourceName);
        // URI form with mode=ro and the read-only open flag, so the file cannot be changed through
        // this connection; a writer holding it busy is waited on for up to 5000 ms.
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
            // One snapshot of the file for every table, its key and its count, whatever a running
            // client writes.
            readLock.exec(QStringLiteral("BEGIN"));
            // Every failure after the server transaction began goes through here: the error is
            // kept, the per-table counts are dropped and the server's work is rolled back, so
            // nothing of a partial copy is committed.
            auto fail = [&](const QString& why) {
                out.error = why;
                out.copied.clear();
                QSqlQuery(to).exec(QStringLiteral("ROLLBACK"));
            };
            QString error;
            out.sourceKey = storeContentKey(source, &error);
            // An empty key means the file could not be read; no server transaction has begun yet,
            // so only the error is set.
            if (out.sourceKey.isEmpty()) {
                out.error = error;
            } else if (!control.exec(QStringLiteral("BEGIN"))) {
                fail(control.lastError().text());
            } else if (!control.exec(QString::fromLatin1(kMergedSources))
                || !control.exec(target.dialect().lockTable(QStringLiteral("merged_sources")))) {
                // Two copies at once: the second waits for the first and then finds its record.
                fail(control.lastError().text());
            } else {
                const sql::Rows before
                    = sql::fetchAll(to, QStringLiteral("select brought_in from merged_sources where source_key = ?"),
                        { QString::fromLatin1(out.sourceKey) });
                if (!before.ok) {
                    fail(before.error);
                } else if (!before.rows.empty()) {
                    out.alreadyBroughtIn = true;
                    out.broughtInAt = before.rows[0].value(0);
                    QSqlQuery(to).exec(QStringLiteral("ROLLBACK"));
                    for (const QString& table : Database::tableNames())
                        out.copied.emplace_back(table, 0);
                }
            }
            // The groups' new IDs start above the server's highest; no client adds a group until
            // the commit (tree edits take the same lock).
            std::map<QString, qint64> treeOffset;
            std::map<QString, qint64> memberOffset;
            if (out.error.isEmpty() && !out.alreadyBroughtIn) {
                for (const TreeLinks& links : kTrees) {
                    const QString tree = QString::fromLatin1(links.tree);
                    if (!control.exec(target.dialect().lockTable(tree))) {
                        fail(control.lastError().text());
                        break;
                    }
                    const QString largest = QStringLiteral("select coalesce(max(%1), 0) from %2").arg(kTreeId, tree);
                    // The file's highest ID is read only when the server's was read; either
                    // failing leaves -1 and ends the copy.
                    qint64 offset = countOf(to, largest, {}, &error);
                    const qint64 incoming = offset < 0 ? -1 : countOf(source, largest, {}, &error);
                    if (incoming < 0) {
                        fail(error);
                        break;
                    }
                    // The incoming IDs are taken from the tree's numbering as one block, so that
                    // no group added later, by any role, gets one of them.
                    if (incoming > 0) {
                        const qint64 first = trees::reserveIds(to, TreeTable { tree }, incoming, offset, &error);
                        if (first < 0) {
                            fail(error);
                            break;
                        }
                        offset = first - 1;
                    }
                    treeOffset[tree] = offset;
                    // The member table is looked up by its own name but takes the tree's offset,
                    // so its group column follows the groups it names.
                    memberOffset[QString::fromLatin1(links.member)] = offset;
                }
            }
            qint64 total = 0;
            if (out.error.isEmpty() && !out.alreadyBroughtIn) {
                for (const QString& table : Database::tableNames()) {
                    const qint64 present = countOf(to, table, &error);
                    if (present < 0) {
                        fail(error);
                        break;
                    }
                    // Into an empty table the rows keep their keys; else the server gives new ones.
                    const QString key = TableRegistry::program().keyOf(table);
                    // When keys are kept, the key column is copied and the key's identity is reset
                    // after the rows. When keys are new, the key column is left out of the insert
                    // and the server assigns it.
                    const bool keepKeys = present == 0;
                    // The program's columns, in the server's order; a column the file lacks stays empty.
                    const QStringList have = columnsOf(source, table);
                    QStringList columns;
                    // Server columns in the server's order, each kept only when the file has it
                    // under any case: server columns a, b, c against a file with C and A give a,
                    // c.
                    for (const QString& column : columnsOf(to, table)) {
                        if (!keepKeys && column.compare(key, Qt::CaseInsensitive) == 0)
                            continue;
                        for (const QString& h : have) {
                            if (h.compare(column, Qt::CaseInsensitive) == 0)
                                columns << column;
                        }
                    }
                    // The columns that name a group: an ID moves by the tree's offset, 0 stays the root.
                    std::vector<std::pair<int, qint64>> moved; // column, offset
                    std::vector<int> movedAlways;
                    const auto tree = treeOffset.find(table.toLower());
                    const auto member = memberOffset.find(table.toLower());
                    // The tree's own id column is shifted even at 0; its parent column and the
                    // member's group column are shifted only when not 0, since 0 there names the
                    // root or no group.
                    for (int i = 0; i < columns.size(); ++i) {
                        const QString c = columns.at(i).toLower();
                        if (tree != treeOffset.end() && c == QLatin1String(kTreeId))
                            movedAlways.push_back(i);
                        if (tree != treeOffset.end() && c == QLatin1String(kTreeParent))
                            moved.emplace_back(i, tree->second);
                        if (member != memberOffset.end() && c == QLatin1String(kMemberGroup))
                            moved.emplace_back(i, member->second);
                    }
                    const qint64 idOffset = tree != treeOffset.end() ? tree->second : 0;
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
                    // Two insert statements are used. The prepared one with room for
                    // kRowsPerInsert rows is reused for every full batch, and another is prepared
                    // for the rest when the table ends. With 450 rows that gives two batches of
                    // 200, then one of 50.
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
                        // Values are bound by position over the whole batch: row r's column c is
                        // at r times the column count plus c.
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
                        // This row's values start at first, so the shifts below touch only this
                        // row.
                        const qsizetype first = batch.size();
                        for (int i = 0; i < columns.size(); ++i)
                            batch << read.value(i);
                        for (const int i : movedAlways) {
                            QVariant& v = batch[first + i];
                            if (!v.isNull())
                                v = v.toLongLong() + idOffset;
                        }
                        for (const auto& [i, offset] : moved) {
                            QVariant& v = batch[first + i];
                            if (!v.isNull() && v.toLongLong() != 0)
                                v = v.toLongLong() + offset;
                        }
                        if (++inBatch == kRowsPerInsert)
                            ok = flush(true);
                    }
                    // A failed flush has already rolled back; the remainder is flushed here even
                    // when the table never filled a batch.
                    if (!ok || !flush(false))
                        break;
                    if (read.lastError().isValid()) {
                        fail(read.lastError().text());
                        break;
                    }
                    // Only for a table with a key whose rows kept theirs: the dialect's identity
                    // reset for that key is run, and its failure ends the copy.
                    const QString reset
                        = key.isEmpty() || !keepKeys ? QString() : target.dialect().resetIdentity(table, key);
                    if (!reset.isEmpty() && !QSqlQuery(to).exec(reset)) {
                        fail(QStringLiteral("%1: the key could not be set on").arg(table));
                        break;
                    }
                    // Counted on both sides: the rows this transaction put on the server (other
                    // clients may add theirs meanwhile) are the rows of the file.
                    const qint64 inFile = countOf(source, table, &error);
                    // xmin is the 32-bit ID of the transaction that wrote a row, while
                    // pg_current_xact_id() carries the epoch in 64 bits. Its remainder by 2^32
                    // matches the xmin of the rows this transaction inserted, which leaves other
                    // clients' rows out.
                    const qint64 onServer = countOf(to,
                        QStringLiteral("select count(*) from %1 where xmin::text::bigint = "
                                       "pg_current_xact_id()::text::bigint % 4294967296")
                            .arg(table),
                        {}, &error);
                    // Three counts must agree: the rows in the file, the rows this transaction
                    // holds on the server, and the rows the batches reported. A failed count (-1)
                    // also fails here.
                    if (inFile != onServer || onServer != copied) {
                        fail(QStringLiteral("%1: %2 rows in the file, %3 brought in on the server")
                                 .arg(table)
                                 .arg(inFile)
                                 .arg(onServer));
                        break;
                    }
                    total += onServer;
                    out.copied.emplace_back(table, onServer);
                    if (progress)
                        progress(table, onServer);
                }
                // The record goes in the same transaction as the rows, so it is committed with
                // them or not at all. It holds the key, the file's absolute path, the server's
                // local time as text and the total of rows.
                if (out.error.isEmpty()
                    && !sql::execute(to,
                        QStringLiteral("insert into merged_sources (source_key, file, brought_in, row_count) "
                                       "values (?, ?, to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'), ?)"),
                        { QString::fromLatin1(out.sourceKey), QFileInfo(file).absoluteFilePath(), total }, &error))
                    fail(error);
                if (out.error.isEmpty()) {
                    if (!control.exec(QStringLiteral("COMMIT")))
                        fail(control.lastError().text());
                }
            }
            // Ends the read transaction on the file, whether the copy committed or not.
            readLock.exec(QStringLiteral("ROLLBACK"));
        }
        target.closeThreadConnection();
        source.close();
    }
    QSqlDatabase::removeDatabase(sourceName);
    // ok follows the error alone, so a file brought in before is ok with every count 0.
    out.ok = out.error.isEmpty();
    if (!out.ok)
        qCWarning(lcStore) << "bringing" << file << "into" << server.describe() << "failed:" << out.error;
    // Puts back the engine noted before the target store was made, so the statements built
    // afterwards are for the program's own store again.
    sql::useEngine(inUse);
    return out;
}

} // namespace tandrel
