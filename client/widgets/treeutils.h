#pragma once
// TTreeUtils binds one category tree (the model a window's tree view shows, with the view's
// selection) to one table of the store. Its edits run as jobs through a store writer, in the order
// asked for, never on the window's thread: the window stays live while the store is busy, and the
// tree changes once an edit's statements have succeeded. Reload rebuilds the tree with a TTreeFill
// off the window's thread. The statements themselves are the store's (client/store/treestore.h);
// every edit reads the user id at the moment it is asked for.
#include "client/core/storewriter.h"
#include "client/store/treestore.h"
#include "common/backgroundjob.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QString>
#include <functional>

namespace tandrel {

class Database;

class TTreeUtils : public QObject {
    Q_OBJECT
public:
    // The message of a refused delete of the root.
    static QString rootDeleteMessage() { return QStringLiteral("禁止删除根节目录！"); }
    // The message of a move onto a node that another client deleted meanwhile.
    static QString movedOntoGoneMessage() { return trees::movedOntoGoneMessage(); }

    // Hears how an edit ended (true: stored, and the tree shows it), on the window's thread.
    using Done = std::function<void(bool ok)>;

    TTreeUtils(TreeModel& tree, QString rootCaption, TreeTable table, Database& database, BackgroundJobs& jobs,
        std::function<QString()> userId, QObject* parent = nullptr);
    ~TTreeUtils() override;

    TreeModel& tree() { return m_tree; }
    // The selection the window's tree view shares.
    QItemSelectionModel* selection() { return &m_selection; }

    // Empties the tree, adds the root and starts a fill; a fill still running is stopped first.
    void Reload();
    // From Reload until its nodes are in the tree.
    bool filling() const { return m_fill.running(); }
    // An edit is waiting or running.
    bool editing() const { return m_writer.busy(); }
    bool busy() const { return filling() || editing(); }
    // Why the last fill could not read the table, in words for the window; empty after a good one.
    const QString& fillFailure() const { return m_fillFailure; }

    // The edits. Each returns false when it is refused at once (nothing runs and `done` is not
    // called); otherwise the edit is on its way and `done` hears how it ended. A failed statement
    // leaves the table and the tree as they were and emits writeFailed().
    //
    // Adds a node beside `node` (under the root when `node` is the root); no node: the selected
    // one, or the root.
    bool AddNode(const QString& caption, const QModelIndex& node = QModelIndex(), Done done = {});
    // Adds a node as the last child of `node` (same defaults).
    bool AddChildNode(const QString& caption, const QModelIndex& node = QModelIndex(), Done done = {});
    bool RenameNode(const QString& caption, const QModelIndex& node, Done done = {});
    // Gives the node a new parent in the table. Refused for the root, the present parent, the node
    // itself and any node of its branch; fails (movedOntoGoneMessage()) when the new parent is no
    // longer in the table. The tree is left as it is; callers Reload after a move.
    bool MoveNode(qint32 newParentId, const QModelIndex& node, Done done = {});
    // Deletes the node's row and every row below it (deepest first), then the node, in one
    // transaction: all or nothing. The root is refused with rootDeleteMessage() as the result message.
    bool DeleteNode(const QModelIndex& node, Done done = {});

    QModelIndex selectedNode() const;
    qint32 SelectedID() const; // -1 when nothing is selected
    QString SelectedCaption() const;
    TNodeData GetNodeData(const QModelIndex& node = QModelIndex()) const;

    // The statement of the last edit that ran, and "执行成功！" or why it failed.
    const QString& lastStatement() const { return m_lastStatement; }
    const QString& resultMessage() const { return m_resultMessage; }
    const TreeTable& table() const { return m_table; }

signals:
    // A fill has put its nodes into the tree (also when it ended early with what it had).
    void filled();
    // An edit's statement failed (the database refused it, or another program held it past the
    // busy time): the table and the tree are as they were. The window tells the user.
    void writeFailed();

private:
    using Apply = std::function<void(const TreeEdit&)>;
    void edit(std::function<TreeEdit(QSqlDatabase&)> work, Apply apply, Done done);
    bool insertNode(const QString& caption, qint32 parentId, const QModelIndex& under, Done done);
    // The node with this ID, or the root for 0, as the tree shows it now.
    QModelIndex nodeWithId(qint32 id) const;

    QString m_fillFailure;
    TreeModel& m_tree;
    QItemSelectionModel m_selection;
    QString m_rootCaption;
    TreeTable m_table;
    Database& m_database;
    BackgroundJobs& m_jobs;
    std::function<QString()> m_userId;
    QString m_lastStatement;
    QString m_resultMessage;
    JobHandle m_fill;
    StoreWriter m_writer;
};

} // namespace tandrel
