/*
 * Reads a category tree from its database table and applies the edits asked of it.
 * TTreeFill::Execute reads the rows visible to one user and orders them into the flat branch list
 * TreeModel::appendBranches takes. The trees functions build each statement from the TreeTable's
 * names, accepted only when plain, and return a TreeEdit carrying the statement, a message and any
 * new ID. Inserts, moves and branch deletes run inside a TableWrite, so the read and the write
 * happen while other writers of the table wait.
 */
#include "client/store/treestore.h"

#include "client/store/database.h"
#include "client/store/dialect.h"
#include "client/store/sql.h"
#include "common/logging.h"
#include "common/windowthread.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <unordered_map>
#include <unordered_set>

namespace tandrel {

namespace {

// Table and column names go into statement texts; only plain names are taken.
bool plainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

bool plainNames(const TreeTable& t)
{
    return plainName(t.table) && plainName(t.idColumn) && plainName(t.pidColumn) && plainName(t.captionColumn);
}

QString visibleRows()
{
    // Limits rows to the guest's and one user's; its placeholder takes the uid, so the uid is
    // bound before any placeholder appended after it.
    return QStringLiteral(" where (uid='guest' or uid=?)");
}

// A write transaction on a tree's table that other writers of the table wait for; rolled back
// unless committed.
class TableWrite {
public:
    TableWrite(QSqlDatabase db, const QString& table)
        : m_db(std::move(db))
    {
        expectOffWindowThread("tree edit");
        const sql::Dialect& dialect = sql::dialectOf(m_db);
        QSqlQuery q(m_db);
        m_open = q.exec(dialect.beginWrite());
        const QString lock = dialect.lockTable(table);
        // A failed lock undoes the begun transaction; with an empty lock statement the begun
        // transaction alone stands.
        if (m_open && !lock.isEmpty() && !q.exec(lock))
            rollback();
        if (!m_open)
            m_error = q.lastError().text();
    }
    ~TableWrite()
    {
        // Anything not committed, a failed commit included, is rolled back when the write goes out
        // of scope.
        if (m_open)
            rollback();
    }
    TableWrite(const TableWrite&) = delete;
    TableWrite& operator=(const TableWrite&) = delete;

    bool open() const { return m_open; }
    const QString& error() const { return m_error; }
    QSqlDatabase db() const { return m_db; }

    bool commit()
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("COMMIT"))) {
            m_error = q.lastError().text();
            return false;
        }
        m_open = false;
        return true;
    }

private:
    void rollback()
    {
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        m_open = false;
    }

    QSqlDatabase m_db;
    bool m_open = false;
    QString m_error;
};

} // namespace

TTreeFill::TTreeFill(TreeTable table, Database& database, QString uid)
    : m_table(std::move(table))
    , m_database(database)
    , m_uid(std::move(uid))
{ }

TTreeFill::Result TTreeFill::Execute(const Job* job) const
{
    Result out;
    if (!plainNames(m_table)) {
        out.error = QStringLiteral("bad table or column name");
        return out;
    }
    struct Row {
        qint32 id;
        qint32 pid;
        QString caption;
    };
    std::vector<Row> rows;
    {
        QSqlDatabase db = m_database.connection();
        QSqlQuery q = sql::run(db,
            QStringLiteral("select %1, %2, %3 from %4")
                    .arg(m_table.idColumn, m_table.pidColumn, m_table.captionColumn, m_table.table)
                + visibleRows() + sql::dialectOf(db).insertionOrder(m_table.idColumn),
            { m_uid });
        if (!q.isActive()) {
            out.error = q.lastError().text();
            return out;
        }
        while (q.next()) {
            // Checks for a stop at 0, 1024, 2048 rows and so on; a stopped fill returns before ok
            // is set and with no error.
            if (job && (rows.size() & 1023) == 0 && job->stopRequested())
                return out;
            rows.push_back({ q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString() });
        }
    }
    // Row positions grouped by parent ID, each list in the order the rows were read.
    std::unordered_map<qint32, std::vector<size_t>> children;
    for (size_t i = 0; i < rows.size(); ++i)
        children[rows[i].pid].push_back(i);

    // Depth first from the root: a node's branch before its next sibling.
    struct Pending {
        size_t row;
        int parent;
    };
    // ID 0 is the root, whose children are pushed first; marking it expanded keeps a row with ID 0
    // from listing them again.
    std::unordered_set<qint32> expanded { 0 };
    std::vector<Pending> stack;
    auto pushChildren = [&](qint32 id, int parent) {
        const auto it = children.find(id);
        if (it == children.end())
            return;
        for (auto r = it->second.rbegin(); r != it->second.rend(); ++r)
            stack.push_back({ *r, parent });
    };
    pushChildren(0, -1);
    out.nodes.reserve(rows.size());
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        const Row& row = rows[p.row];
        out.nodes.push_back({ p.parent, { row.id, row.caption } });
        // Children are pushed only the first time an ID is listed, so a repeated ID or a loop
        // cannot repeat a branch without end; rows whose parents never lead to 0 are left out.
        // Example: rows (id 1, pid 0), (2, 1), (3, 0) give [1 under -1, 2 under 0, 3 under -1].
        if (expanded.insert(row.id).second)
            pushChildren(row.id, int(out.nodes.size() - 1));
    }
    out.ok = true;
    return out;
}

namespace trees {

namespace {

TreeEdit refused(TreeEdit edit, const QString& error)
{
    edit.ok = false;
    // An empty driver error still yields a message, so none is left blank.
    edit.message = error.isEmpty() ? QStringLiteral("statement failed") : error;
    qCWarning(lcStore) << "tree statement failed:" << edit.message;
    return edit;
}

TreeEdit started(const QString& statement)
{
    TreeEdit edit;
    edit.statement = statement;
    // The success message is set up front, so success paths return the edit as it is and refused()
    // replaces the message.
    edit.message = successMessage();
    return edit;
}

} // namespace

QString successMessage()
{
    return QStringLiteral("执行成功！");
}

QString movedOntoGoneMessage()
{
    return QStringLiteral("目标目录已被删除！");
}

qint32 maxId(QSqlDatabase db, const TreeTable& table, qint32 shown)
{
    if (!plainNames(table))
        return -1;
    QSqlQuery q = sql::run(db, QStringLiteral("select max(%1) from %2").arg(table.idColumn, table.table));
    if (!q.isActive())
        return -1;
    // The larger of the stored maximum and shown: with max 10 and shown 12 it gives 12; an empty
    // table's NULL max reads as 0 and gives shown.
    return q.next() ? qMax(shown, q.value(0).toInt()) : shown;
}

qint64 reserveIds(QSqlDatabase db, const TreeTable& table, qint64 count, qint64 floor, QString* error)
{
    if (!plainNames(table) || count < 1) {
        *error = QStringLiteral("bad table or column name, or no IDs asked for");
        return -1;
    }
    const QString sequence = sql::dialectOf(db).treeIdSequence(table.table);
    // Without a sequence the next ID is simply one past floor.
    if (sequence.isEmpty())
        return floor + 1;
    QSqlQuery q
        = sql::run(db, QStringLiteral("select nextval('%1') from generate_series(1, ?)").arg(sequence), { count });
    qint64 first = -1;
    qint64 last = -1;
    while (q.isActive() && q.next()) {
        last = q.value(0).toLongLong();
        if (first < 0)
            first = last;
    }
    if (!q.isActive() || first < 0) {
        *error = q.lastError().text();
        return -1;
    }
    q.finish();
    // Example: floor 12, count 1, first 5: the sequence is set to 13, so its next value is 14, and
    // 13 is returned.
    if (first <= floor) {
        // Rows put in with IDs of their own (by an earlier version of the program, or by hand)
        // above the sequence: it moves past them.
        QSqlQuery set = sql::run(db, QStringLiteral("select setval('%1', ?)").arg(sequence), { floor + count });
        if (!set.isActive()) {
            *error = set.lastError().text();
            return -1;
        }
        return floor + 1;
    }
    // The caller gets only first, so the count values must run unbroken from it.
    if (last - first + 1 != count) {
        *error = QStringLiteral("the IDs of %1 were not handed out in a row").arg(table.table);
        return -1;
    }
    return first;
}

TreeEdit insertNode(
    QSqlDatabase db, const TreeTable& table, const QString& uid, qint32 parentId, const QString& caption, qint32 shown)
{
    TreeEdit edit = started(QStringLiteral("insert into %1 (%2, %3, %4, uid) values (?, ?, ?, ?)")
                                .arg(table.table, table.idColumn, table.pidColumn, table.captionColumn));
    if (!plainNames(table))
        return refused(edit, QStringLiteral("bad table or column name"));
    TableWrite write(db, table.table);
    if (!write.open())
        return refused(edit, write.error());
    // Read inside the write, so other writers of the table cannot add a larger ID between this
    // read and the insert.
    const qint32 max = maxId(write.db(), table, shown);
    if (max < 0)
        return refused(edit, QStringLiteral("the largest ID could not be read"));
    QString error;
    // Example: table max 10, shown 12, no sequence: floor 12, and the new node gets 13.
    const qint64 id = reserveIds(write.db(), table, 1, max, &error);
    if (id < 0)
        return refused(edit, error);
    edit.id = qint32(id);
    QSqlQuery insert = sql::run(write.db(), edit.statement, { edit.id, parentId, caption, uid });
    if (!insert.isActive())
        return refused(edit, insert.lastError().text());
    insert.finish();
    if (!write.commit())
        return refused(edit, write.error());
    edit.ok = true;
    return edit;
}

TreeEdit renameNode(QSqlDatabase db, const TreeTable& table, qint32 id, const QString& caption)
{
    TreeEdit edit = started(
        QStringLiteral("update %1 set %2 = ? where %3 = ?").arg(table.table, table.captionColumn, table.idColumn));
    if (!plainNames(table))
        return refused(edit, QStringLiteral("bad table or column name"));
    QString error;
    // A rename is one statement with nothing read first, so it runs without a TableWrite.
    if (!sql::execute(db, edit.statement, { caption, id }, &error))
        return refused(edit, error);
    edit.ok = true;
    return edit;
}

TreeEdit moveNode(QSqlDatabase db, const TreeTable& table, qint32 id, qint32 newParentId)
{
    TreeEdit edit = started(
        QStringLiteral("update %1 set %2 = ? where %3 = ? and (? = 0 or exists (select 1 from %1 where %3 = ?))")
            .arg(table.table, table.pidColumn, table.idColumn));
    if (!plainNames(table))
        return refused(edit, QStringLiteral("bad table or column name"));
    TableWrite write(db, table.table);
    if (!write.open())
        return refused(edit, write.error());
    // newParentId is bound twice: 0 is the top, which has no row, so such a move needs no parent
    // row, while any other parent must still exist when the update runs.
    QSqlQuery update = sql::run(write.db(), edit.statement, { newParentId, id, newParentId, newParentId });
    if (!update.isActive())
        return refused(edit, update.lastError().text());
    // No row changed: the new parent is gone, or no row has this id.
    if (update.numRowsAffected() == 0)
        return refused(edit, movedOntoGoneMessage());
    update.finish();
    if (!write.commit())
        return refused(edit, write.error());
    edit.ok = true;
    return edit;
}

TreeEdit deleteBranch(QSqlDatabase db, const TreeTable& table, const QString& uid, qint32 id)
{
    TreeEdit edit = started(QStringLiteral("delete from %1 where %2 = ?").arg(table.table, table.idColumn));
    if (!plainNames(table))
        return refused(edit, QStringLiteral("bad table or column name"));
    // The branch is read and deleted in one transaction that other writers of the table wait for:
    // a node another client moves into the branch meanwhile goes with it or stays out whole.
    TableWrite write(db, table.table);
    if (!write.open())
        return refused(edit, write.error());
    // Rows below first, deepest first; a loop of parents in the table is walked once.
    std::vector<qint32> order;
    std::unordered_set<qint32> seen { id };
    std::vector<qint32> stack { id };
    // Only children visible to uid are followed; the starting id itself is deleted without that
    // test.
    const QString children = QStringLiteral("select %1 from %2").arg(table.idColumn, table.table) + visibleRows()
        + QStringLiteral(" and %1 = ?").arg(table.pidColumn);
    while (!stack.empty()) {
        const qint32 current = stack.back();
        stack.pop_back();
        order.push_back(current);
        QSqlQuery q = sql::run(write.db(), children, { uid, current });
        if (!q.isActive())
            return refused(edit, q.lastError().text());
        while (q.next()) {
            const qint32 child = q.value(0).toInt();
            if (seen.insert(child).second)
                stack.push_back(child);
        }
    }
    // Parents were listed before their children: deleting in reverse goes bottom-up.
    for (size_t i = order.size(); i-- > 0;) {
        QString error;
        // A failed delete returns before the commit, so the TableWrite rolls the whole branch
        // back.
        if (!sql::execute(write.db(), edit.statement, { order[i] }, &error))
            return refused(edit, error);
    }
    if (!write.commit())
        return refused(edit, write.error());
    edit.ok = true;
    return edit;
}

} // namespace trees

} // namespace tandrel
