#include "client/store/treeutils.h"

#include "client/store/database.h"
#include "client/store/dialect.h"
#include "client/store/sql.h"
#include "common/logging.h"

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
    return QStringLiteral(" where (uid='guest' or uid=?)");
}

// A write transaction on a tree's table that other writers of the table wait for; rolled back
// unless committed.
class TableWrite {
public:
    TableWrite(QSqlDatabase db, const QString& table)
        : m_db(std::move(db))
    {
        const sql::Dialect& dialect = sql::dialectOf(m_db);
        QSqlQuery q(m_db);
        m_open = q.exec(dialect.beginWrite());
        const QString lock = dialect.lockTable(table);
        if (m_open && !lock.isEmpty() && !q.exec(lock))
            rollback();
        if (!m_open)
            m_error = q.lastError().text();
    }
    ~TableWrite()
    {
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
            if (job && (rows.size() & 1023) == 0 && job->stopRequested())
                return out;
            rows.push_back({ q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString() });
        }
    }
    std::unordered_map<qint32, std::vector<size_t>> children;
    for (size_t i = 0; i < rows.size(); ++i)
        children[rows[i].pid].push_back(i);

    // Depth first from the root: a node's branch before its next sibling.
    struct Pending {
        size_t row;
        int parent;
    };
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
        if (expanded.insert(row.id).second)
            pushChildren(row.id, int(out.nodes.size() - 1));
    }
    out.ok = true;
    return out;
}

TTreeUtils::TTreeUtils(TreeModel& tree, QString rootCaption, TreeTable table, Database& database, BackgroundJobs& jobs,
    std::function<QString()> userId, QObject* parent)
    : QObject(parent)
    , m_tree(tree)
    , m_selection(&tree, this)
    , m_rootCaption(std::move(rootCaption))
    , m_table(std::move(table))
    , m_database(database)
    , m_jobs(jobs)
    , m_userId(std::move(userId))
{
    if (!plainNames(m_table))
        qCWarning(lcStore) << "tree table refused, not a plain name:" << m_table.table;
    m_tree.captionEditor
        = [this](const QModelIndex& index, const QString& caption) { return RenameNode(caption, index); };
}

TTreeUtils::~TTreeUtils()
{
    m_fill.cancel();
    m_tree.captionEditor = nullptr;
}

void TTreeUtils::Reload()
{
    m_fill.cancel();
    m_tree.setRoot({ 0, m_rootCaption });
    TTreeFill fill(m_table, m_database, m_userId());
    Database* database = &m_database;
    m_fill = m_jobs.run<TTreeFill::Result>(
        this,
        [fill, database](Job& job) {
            ThreadConnection connection(*database);
            return fill.Execute(&job);
        },
        [this](const TTreeFill::Result& result) {
            if (!result.ok)
                qCWarning(lcStore) << "tree fill of" << m_table.table << "ended early:" << result.error;
            m_tree.appendBranches(m_tree.rootIndex(), result.nodes);
            emit filled();
        });
}

QModelIndex TTreeUtils::selectedNode() const
{
    const QModelIndexList chosen = m_selection.selectedIndexes();
    return chosen.isEmpty() ? QModelIndex() : chosen.first();
}

qint32 TTreeUtils::SelectedID() const
{
    const QModelIndex node = selectedNode();
    return node.isValid() ? m_tree.nodeData(node).ID : -1;
}

QString TTreeUtils::SelectedCaption() const
{
    return m_tree.nodeData(selectedNode()).Caption;
}

TNodeData TTreeUtils::GetNodeData(const QModelIndex& node) const
{
    if (!node.isValid())
        return { 0, m_rootCaption };
    return m_tree.nodeData(node);
}

bool TTreeUtils::ExecSQL(const QString& statement, const QVariantList& values)
{
    m_resultMessage = QStringLiteral("执行成功！");
    m_lastStatement = statement;
    if (!plainNames(m_table)) {
        m_resultMessage = QStringLiteral("bad table or column name");
        return false;
    }
    QString error;
    if (!sql::execute(m_database.connection(), statement, values, &error)) {
        m_resultMessage = error.isEmpty() ? QStringLiteral("statement failed") : error;
        qCWarning(lcStore) << "tree statement failed:" << m_resultMessage;
        emit writeFailed();
        return false;
    }
    return true;
}

qint32 TTreeUtils::MaxID() const
{
    qint32 best = m_tree.maxId();
    if (plainNames(m_table)) {
        QSqlQuery q = sql::run(
            m_database.connection(), QStringLiteral("select max(%1) from %2").arg(m_table.idColumn, m_table.table));
        if (q.isActive() && q.next())
            best = qMax(best, q.value(0).toInt());
    }
    return best;
}

bool TTreeUtils::insertNode(const QString& caption, qint32 parentId, const QModelIndex& under)
{
    const QString statement = QStringLiteral("insert into %1 (%2, %3, %4, uid) values (?, ?, ?, ?)")
                                  .arg(m_table.table, m_table.idColumn, m_table.pidColumn, m_table.captionColumn);
    m_resultMessage = QStringLiteral("执行成功！");
    m_lastStatement = statement;
    if (!plainNames(m_table)) {
        m_resultMessage = QStringLiteral("bad table or column name");
        return false;
    }
    // The next ID is read and taken in one write transaction that other writers of the table wait
    // for: two clients adding a node at the same moment on one server never get the same ID.
    TableWrite write(m_database.connection(), m_table.table);
    if (!write.open())
        return failed(write.error());
    const qint32 id = MaxID() + 1;
    QSqlQuery insert = sql::run(write.db(), statement, { id, parentId, caption, m_userId() });
    if (!insert.isActive())
        return failed(insert.lastError().text());
    insert.finish();
    if (!write.commit())
        return failed(write.error());
    m_tree.appendChild(under, { id, caption });
    return true;
}

bool TTreeUtils::failed(const QString& error)
{
    m_resultMessage = error.isEmpty() ? QStringLiteral("statement failed") : error;
    qCWarning(lcStore) << "tree statement failed:" << m_resultMessage;
    emit writeFailed();
    return false;
}

bool TTreeUtils::AddNode(const QString& caption, const QModelIndex& node)
{
    QModelIndex n = node.isValid() ? node : selectedNode();
    if (!n.isValid())
        n = m_tree.rootIndex();
    if (!n.isValid() || m_tree.isRoot(n))
        return insertNode(caption, 0, m_tree.rootIndex());
    const QModelIndex parent = n.parent();
    return insertNode(caption, m_tree.isRoot(parent) ? 0 : m_tree.nodeData(parent).ID, parent);
}

bool TTreeUtils::AddChildNode(const QString& caption, const QModelIndex& node)
{
    QModelIndex n = node.isValid() ? node : selectedNode();
    if (!n.isValid())
        n = m_tree.rootIndex();
    const qint32 parentId = !n.isValid() || m_tree.isRoot(n) ? 0 : m_tree.nodeData(n).ID;
    return insertNode(caption, parentId, n.isValid() ? n : m_tree.rootIndex());
}

bool TTreeUtils::RenameNode(const QString& caption, const QModelIndex& node)
{
    if (!node.isValid())
        return false;
    const QString statement = QStringLiteral("update %1 set %2 = ? where %3 = ?")
                                  .arg(m_table.table, m_table.captionColumn, m_table.idColumn);
    if (!ExecSQL(statement, { caption, m_tree.nodeData(node).ID }))
        return false;
    m_tree.setCaption(node, caption);
    return true;
}

bool TTreeUtils::MoveNode(qint32 newParentId, const QModelIndex& node)
{
    if (!node.isValid() || m_tree.isRoot(node))
        return false;
    const TNodeData data = m_tree.nodeData(node);
    const QModelIndex parent = node.parent();
    const qint32 currentParent = m_tree.isRoot(parent) ? 0 : m_tree.nodeData(parent).ID;
    if (newParentId == currentParent || newParentId == data.ID)
        return false;
    // Any node of the branch with that ID: moving under it would cut the branch off the root.
    for (int row = 0; row < m_tree.rowCount(node); ++row) {
        std::vector<QModelIndex> stack { m_tree.index(row, 0, node) };
        while (!stack.empty()) {
            const QModelIndex n = stack.back();
            stack.pop_back();
            if (m_tree.nodeData(n).ID == newParentId)
                return false;
            for (int r = 0; r < m_tree.rowCount(n); ++r)
                stack.push_back(m_tree.index(r, 0, n));
        }
    }
    // Another client may have deleted the new parent meanwhile: the node then stays where it is,
    // rather than hang below a parent that is gone. The check and the move are one transaction
    // that a delete of a branch waits for (and the other way round).
    const QString statement
        = QStringLiteral("update %1 set %2 = ? where %3 = ? and (? = 0 or exists (select 1 from %1 where %3 = ?))")
              .arg(m_table.table, m_table.pidColumn, m_table.idColumn);
    m_resultMessage = QStringLiteral("执行成功！");
    m_lastStatement = statement;
    if (!plainNames(m_table))
        return failed(QStringLiteral("bad table or column name"));
    TableWrite write(m_database.connection(), m_table.table);
    if (!write.open())
        return failed(write.error());
    QSqlQuery update = sql::run(write.db(), statement, { newParentId, data.ID, newParentId, newParentId });
    if (!update.isActive())
        return failed(update.lastError().text());
    if (update.numRowsAffected() == 0)
        return failed(movedOntoGoneMessage());
    update.finish();
    if (!write.commit())
        return failed(write.error());
    return true;
}

bool TTreeUtils::deleteBranch(qint32 id)
{
    // The branch is read and deleted in one transaction that other writers of the table wait for:
    // a node another client moves into the branch meanwhile goes with it or stays out whole.
    TableWrite write(m_database.connection(), m_table.table);
    if (!write.open())
        return failed(write.error());
    // Rows below first, deepest first; a loop of parents in the table is walked once.
    std::vector<qint32> order;
    std::unordered_set<qint32> seen { id };
    std::vector<qint32> stack { id };
    const QString children = QStringLiteral("select %1 from %2").arg(m_table.idColumn, m_table.table) + visibleRows()
        + QStringLiteral(" and %1 = ?").arg(m_table.pidColumn);
    while (!stack.empty()) {
        const qint32 current = stack.back();
        stack.pop_back();
        order.push_back(current);
        QSqlQuery q = sql::run(m_database.connection(), children, { m_userId(), current });
        if (!q.isActive()) {
            m_resultMessage = q.lastError().text();
            qCWarning(lcStore) << "tree branch query failed:" << m_resultMessage;
            emit writeFailed();
            return false;
        }
        while (q.next()) {
            const qint32 child = q.value(0).toInt();
            if (seen.insert(child).second)
                stack.push_back(child);
        }
    }
    const QString remove = QStringLiteral("delete from %1 where %2 = ?").arg(m_table.table, m_table.idColumn);
    // Parents were listed before their children: deleting in reverse goes bottom-up.
    for (size_t i = order.size(); i-- > 0;) {
        if (!ExecSQL(remove, { order[i] }))
            return false;
    }
    if (!write.commit())
        return failed(write.error());
    return true;
}

bool TTreeUtils::DeleteNode(const QModelIndex& node)
{
    if (!node.isValid())
        return false;
    if (m_tree.isRoot(node)) {
        m_resultMessage = rootDeleteMessage();
        return false;
    }
    if (!plainNames(m_table) || !deleteBranch(m_tree.nodeData(node).ID))
        return false;
    m_tree.removeNode(node);
    return true;
}

} // namespace tandrel
