#pragma once
// The category trees: contact groups (table "tel") and phrase groups (table "mb"). TTreeUtils binds
// one tree model to one table and carries out the editing operations, each as statements on the
// calling thread's connection followed by the matching change to the tree. TTreeFill rebuilds the
// tree from the table off the user-interface thread, on a connection of its own, and hands the
// nodes over in one piece. Every statement reads the user id at the moment it runs; rows of
// "guest" are everybody's.
#include "client/store/treemodel.h"
#include "common/backgroundjob.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

namespace tandrel {

class Database;

// Where a tree lives: table and column names (fixed by the program, never typed by a user).
struct TreeTable {
    QString table;
    QString idColumn = QStringLiteral("ID");
    QString pidColumn = QStringLiteral("PID");
    QString captionColumn = QStringLiteral("Caption");
};

// The fill: reads every row the user sees and lays out the branches below the root, each branch
// before its next sibling, siblings in the order the database gives them. Rows unreachable from the
// root (a parent that is gone or not visible) are left out; an ID is expanded once, so a loop of
// parents in the table cannot make the fill endless.
class TTreeFill {
public:
    struct Result {
        std::vector<TreeModel::FlatNode> nodes;
        bool ok = false;
        QString error;
    };

    TTreeFill(TreeTable table, Database& database, QString uid);
    // Runs on the calling thread with that thread's connection; stops early (ok false) when the
    // job is asked to stop.
    Result Execute(const Job* job = nullptr) const;

private:
    TreeTable m_table;
    Database& m_database;
    QString m_uid;
};

class TTreeUtils : public QObject {
    Q_OBJECT
public:
    // The message of a refused delete of the root.
    static QString rootDeleteMessage() { return QStringLiteral("禁止删除根节目录！"); }
    // The message of a move onto a node that another client deleted meanwhile.
    static QString movedOntoGoneMessage() { return QStringLiteral("目标目录已被删除！"); }

    TTreeUtils(TreeModel& tree, QString rootCaption, TreeTable table, Database& database, BackgroundJobs& jobs,
        std::function<QString()> userId, QObject* parent = nullptr);
    ~TTreeUtils() override;

    TreeModel& tree() { return m_tree; }
    // The selection the windows' tree view shares.
    QItemSelectionModel* selection() { return &m_selection; }

    // Empties the tree, adds the root and starts a fill; a fill still running is stopped first.
    void Reload();
    // From Reload until its nodes are in the tree.
    bool filling() const { return m_fill.running(); }

    // Adds a node beside `node` (under the root when `node` is the root); no node: the selected
    // one, or the root. False when the statement failed; the tree is then unchanged.
    bool AddNode(const QString& caption, const QModelIndex& node = QModelIndex());
    // Adds a node as the last child of `node` (same defaults).
    bool AddChildNode(const QString& caption, const QModelIndex& node = QModelIndex());
    bool RenameNode(const QString& caption, const QModelIndex& node);
    // Gives the node a new parent in the table. Refused (false, nothing run) for the root, the
    // present parent, the node itself and any node of its branch; false (movedOntoGoneMessage())
    // when the new parent is no longer in the table. The tree is left as it is; callers Reload
    // after true.
    bool MoveNode(qint32 newParentId, const QModelIndex& node);
    // Deletes the node's row and every row below it (deepest first), then the node, in one
    // transaction: all or nothing. The root is refused with rootDeleteMessage() as the result message.
    bool DeleteNode(const QModelIndex& node);

    QModelIndex selectedNode() const;
    qint32 SelectedID() const; // -1 when nothing is selected
    QString SelectedCaption() const;
    TNodeData GetNodeData(const QModelIndex& node = QModelIndex()) const;

    // Runs one statement that returns no rows; the result message is "执行成功！" or the error
    // (and writeFailed() is emitted).
    bool ExecSQL(const QString& statement, const QVariantList& values = {});
    // The ID a new node gets: one more than the largest ID of the whole table (every user's rows)
    // and of the tree, so that it cannot meet a row the user does not see.
    qint32 MaxID() const;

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
    bool insertNode(const QString& caption, qint32 parentId, const QModelIndex& under);
    bool deleteBranch(qint32 id);
    // Sets the result message to the error (or a generic one), emits writeFailed() and gives false.
    bool failed(const QString& error);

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
};

} // namespace tandrel
