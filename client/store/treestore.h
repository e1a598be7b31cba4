#pragma once
// The category trees in the store: contact groups (table "tel") and phrase groups (table "mb").
// TTreeFill reads a tree's rows and lays out its branches; the `trees` operations are the edits of
// a tree's table, each run on the connection it is given (a store writer's job: never the window's
// thread) and reporting what it ran and how it ended. The tree a window shows, its selection and
// the running of these as jobs are TTreeUtils' (client/widgets/treeutils.h). Every statement reads
// the user id it is given; rows of "guest" are everybody's.
#include "client/store/treemodel.h"
#include "common/backgroundjob.h"

#include <QSqlDatabase>
#include <QString>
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

// How one edit of a tree's table ended.
struct TreeEdit {
    bool ok = false;
    qint32 id = 0; // the ID a new node got
    QString statement; // the edit's statement
    QString message; // "执行成功！" or why not
};

namespace trees {

QString successMessage();
// The message of a move onto a node that another client deleted meanwhile.
QString movedOntoGoneMessage();

// The largest ID of the table as the connection sees it, and at least `shown` (the largest of the
// tree as shown). On the file that is every user's rows; on a server whose roles are limited to
// their login names it is the role's own rows only. -1 when the table cannot be read.
qint32 maxId(QSqlDatabase db, const TreeTable& table, qint32 shown = 0);

// Takes `count` new IDs in a row, all above `floor`, and gives the first (-1 and `error` when it
// cannot). On the file they follow `floor`, which the caller read as maxId() under the table's
// write lock. On a server they come from the tree's sequence, which no role's view of the table
// limits: IDs are never handed out twice across the whole store. Run inside the transaction that
// holds the table's lock (Dialect::lockTable), as every taker of IDs does, so that the IDs are
// consecutive.
qint64 reserveIds(QSqlDatabase db, const TreeTable& table, qint64 count, qint64 floor, QString* error);

// Adds a row below `parentId`. The next ID is taken (reserveIds) in one write transaction that
// other writers of the table wait for: two clients adding a node at the same moment on one server
// never get the same ID, nor do two roles that see different login names' rows.
TreeEdit insertNode(
    QSqlDatabase db, const TreeTable& table, const QString& uid, qint32 parentId, const QString& caption, qint32 shown);
TreeEdit renameNode(QSqlDatabase db, const TreeTable& table, qint32 id, const QString& caption);
// Gives the row a new parent, unless the new parent (not the root) is no longer in the table
// (message movedOntoGoneMessage()). The check and the move are one transaction that a delete of a
// branch waits for (and the other way round).
TreeEdit moveNode(QSqlDatabase db, const TreeTable& table, qint32 id, qint32 newParentId);
// Deletes the row and every row below it that the user sees, deepest first, in one transaction:
// all or nothing.
TreeEdit deleteBranch(QSqlDatabase db, const TreeTable& table, const QString& uid, qint32 id);

} // namespace trees

} // namespace tandrel
