/*
 * Keeps a TreeModel in step with one user's tree table in the store. Reload() resets the model to
 * its root and fills it from a background job. Each edit runs as a TreeEdit job of the writer, one
 * after another, and on success an apply step patches the model in place instead of reloading it.
 * A reload may replace the nodes while a write waits, so the apply steps find their nodes through
 * persistent indexes or by ID. Each finished edit leaves its statement and message behind, and a
 * failed one emits writeFailed.
 */
#include "client/widgets/treeutils.h"

#include "client/store/database.h"
#include "common/logging.h"

#include <QSqlError>

namespace tandrel {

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
    , m_writer(database, jobs, this)
{
    // An edit in place shows once it is stored: the model takes the caption from the rename.
    m_tree.captionEditor = [this](const QModelIndex& index, const QString& caption) {
        RenameNode(caption, index);
        // Returning false keeps the model from taking the caption itself, so a failed rename
        // leaves the old caption.
        return false;
    };
}

TTreeUtils::~TTreeUtils()
{
    m_fill.cancel();
    // The editor captures this, so it is removed before the object is gone.
    m_tree.captionEditor = nullptr;
}

void TTreeUtils::Reload()
{
    // A fill still running is stopped before the model is reset for the new one.
    m_fill.cancel();
    // The root has ID 0, the same parent ID that insertNode gives to nodes at the top.
    m_tree.setRoot({ 0, m_rootCaption });
    TTreeFill fill(m_table, m_database, m_userId());
    Database* database = &m_database;
    struct Filled {
        TTreeFill::Result result;
        bool unreachable = false;
    };
    m_fill = m_jobs.run<Filled>(
        this,
        [fill, database](Job& job) {
            ThreadConnection connection(*database);
            Filled out;
            out.result = fill.Execute(&job);
            // A fill reads only: after a lost connection it runs once more on a new one.
            if (!out.result.ok && !job.stopRequested()
                && database->connectionLost(database->connection(), QSqlError())) {
                if (database->reconnect())
                    out.result = fill.Execute(&job);
                out.unreachable = !out.result.ok && database->connectionLost(database->connection(), QSqlError());
            }
            return out;
        },
        [this](const Filled& filled) {
            const TTreeFill::Result& result = filled.result;
            if (!result.ok)
                qCWarning(lcStore) << "tree fill of" << m_table.table << "ended early:" << result.error;
            m_fillFailure = result.ok ? QString() : unreadableLine(filled.unreachable);
            // The result's nodes are appended whether or not the fill succeeded; m_fillFailure
            // tells the window why it failed.
            m_tree.appendBranches(m_tree.rootIndex(), result.nodes);
            emit this->filled();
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
    // -1 means nothing is selected; the root itself reads ID 0.
    return node.isValid() ? m_tree.nodeData(node).ID : -1;
}

QString TTreeUtils::SelectedCaption() const
{
    return m_tree.nodeData(selectedNode()).Caption;
}

TNodeData TTreeUtils::GetNodeData(const QModelIndex& node) const
{
    // An invalid index stands for the root.
    if (!node.isValid())
        return { 0, m_rootCaption };
    return m_tree.nodeData(node);
}

QModelIndex TTreeUtils::nodeWithId(qint32 id) const
{
    return id == 0 ? m_tree.rootIndex() : m_tree.findId(id);
}

void TTreeUtils::edit(std::function<TreeEdit(QSqlDatabase&)> work, Apply apply, Done done)
{
    m_writer.write<TreeEdit>(
        std::move(work), [this, apply = std::move(apply), done = std::move(done)](const TreeEdit& e) {
            // The statement and message are kept for every outcome; apply runs only on success,
            // while done always runs, told whether the edit succeeded.
            m_lastStatement = e.statement;
            m_resultMessage = e.message;
            if (e.ok) {
                if (apply)
                    apply(e);
            } else {
                emit writeFailed();
            }
            if (done)
                done(e.ok);
        });
}

bool TTreeUtils::insertNode(const QString& caption, qint32 parentId, const QModelIndex& under, Done done)
{
    const TreeTable table = m_table;
    const QString uid = m_userId();
    const qint32 shown = m_tree.maxId();
    // A persistent index follows its node as rows change and turns invalid when that node is
    // removed.
    const QPersistentModelIndex kept(under);
    edit([table, uid, parentId, caption, shown](
             QSqlDatabase& db) { return trees::insertNode(db, table, uid, parentId, caption, shown); },
        [this, kept, parentId, caption](const TreeEdit& e) {
            // A reload meanwhile made a new tree: the parent is looked up again, and a fill that
            // read the new row already shows it.
            const QModelIndex parent = kept.isValid() ? QModelIndex(kept) : nodeWithId(parentId);
            if (!parent.isValid())
                return;
            // A fill that already read the new row shows it: with e.id 42 already under the
            // parent, nothing is appended, so 42 does not show twice.
            for (int row = 0; row < m_tree.rowCount(parent); ++row) {
                if (m_tree.nodeData(m_tree.index(row, 0, parent)).ID == e.id)
                    return;
            }
            m_tree.appendChild(parent, { e.id, caption });
        },
        std::move(done));
    return true;
}

bool TTreeUtils::AddNode(const QString& caption, const QModelIndex& node, Done done)
{
    QModelIndex n = node.isValid() ? node : selectedNode();
    if (!n.isValid())
        n = m_tree.rootIndex();
    if (!n.isValid() || m_tree.isRoot(n))
        return insertNode(caption, 0, m_tree.rootIndex(), std::move(done));
    // The new node is a sibling of the given node, else of the selected one, else a node at the
    // top. Under the root its parent ID is 0; under a node with ID 5 it is 5.
    const QModelIndex parent = n.parent();
    return insertNode(caption, m_tree.isRoot(parent) ? 0 : m_tree.nodeData(parent).ID, parent, std::move(done));
}

bool TTreeUtils::AddChildNode(const QString& caption, const QModelIndex& node, Done done)
{
    QModelIndex n = node.isValid() ? node : selectedNode();
    if (!n.isValid())
        n = m_tree.rootIndex();
    // Unlike AddNode, the new node goes under `n` itself; the root and an invalid index both give
    // parent ID 0.
    const qint32 parentId = !n.isValid() || m_tree.isRoot(n) ? 0 : m_tree.nodeData(n).ID;
    return insertNode(caption, parentId, n.isValid() ? n : m_tree.rootIndex(), std::move(done));
}

bool TTreeUtils::RenameNode(const QString& caption, const QModelIndex& node, Done done)
{
    if (!node.isValid())
        return false;
    const TreeTable table = m_table;
    const qint32 id = m_tree.nodeData(node).ID;
    const QPersistentModelIndex kept(node);
    edit([table, id, caption](QSqlDatabase& db) { return trees::renameNode(db, table, id, caption); },
        [this, kept, caption](const TreeEdit&) {
            if (kept.isValid())
                m_tree.setCaption(kept, caption);
        },
        std::move(done));
    return true;
}

bool TTreeUtils::MoveNode(qint32 newParentId, const QModelIndex& node, Done done)
{
    if (!node.isValid() || m_tree.isRoot(node))
        return false;
    const TNodeData data = m_tree.nodeData(node);
    const QModelIndex parent = node.parent();
    const qint32 currentParent = m_tree.isRoot(parent) ? 0 : m_tree.nodeData(parent).ID;
    // A move to the parent the node already has, or under the node itself, is refused without a
    // write.
    if (newParentId == currentParent || newParentId == data.ID)
        return false;
    // Any node of the branch with that ID: moving under it would cut the branch off the root.
    for (int row = 0; row < m_tree.rowCount(node); ++row) {
        // Walks each child's branch depth-first on its own stack: for node 3 over 7 over 9,
        // MoveNode(9, node 3) is refused.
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
    const TreeTable table = m_table;
    edit([table, id = data.ID, newParentId](QSqlDatabase& db) { return trees::moveNode(db, table, id, newParentId); },
        {}, std::move(done));
    return true;
}

bool TTreeUtils::DeleteNode(const QModelIndex& node, Done done)
{
    if (!node.isValid())
        return false;
    if (m_tree.isRoot(node)) {
        // Deleting the root writes nothing; the message says why.
        m_resultMessage = rootDeleteMessage();
        return false;
    }
    const TreeTable table = m_table;
    const QString uid = m_userId();
    const qint32 id = m_tree.nodeData(node).ID;
    const QPersistentModelIndex kept(node);
    edit([table, uid, id](QSqlDatabase& db) { return trees::deleteBranch(db, table, uid, id); },
        [this, kept, id](const TreeEdit&) {
            // After a reload meanwhile, the node is found by ID; when the new tree lacks it,
            // nothing is removed.
            const QModelIndex gone = kept.isValid() ? QModelIndex(kept) : m_tree.findId(id);
            if (gone.isValid())
                m_tree.removeNode(gone);
        },
        std::move(done));
    return true;
}

} // namespace tandrel
