// Another program holds the database past the busy time: every change the address book and the
// phrase library make to their groups is told with the store's failure message, and the groups
// stay as they were, in the table and in the tree.
#include "client/contacts/tform4.h"
#include "client/contacts/tform5.h"
#include "client/core/storewriter.h"
#include "client/widgets/categorytreeview.h"
#include "tests/contacts/contactsfixture.h"
#include "tests/support/controls.h"
#include "tests/support/databaselock.h"

#include <QAction>
#include <QMimeData>
#include <QTimer>

using namespace tandrel;

namespace {

// Fixture for the locked-store tests, with a text dump of a group table so a test can compare it
// before and after a failed write.
class LockedWritesTest : public test::ContactsFixture {
protected:
    // "ID:PID:Caption" of every row of a group table.
    QString rows(const QString& table)
    {
        // Rows are ordered by ID and joined by commas, e.g. the seeded table reads
        // "1:0:A,2:0:B,3:1:A1".
        QStringList out;
        QSqlQuery q = sql::run(db(), "select ID, PID, Caption from " + table + " order by ID");
        while (q.next())
            out << q.value(0).toString() + ':' + q.value(1).toString() + ':' + q.value(2).toString();
        return out.join(',');
    }
};

} // namespace

TEST_F(LockedWritesTest, EveryGroupChangeUnderALockIsToldAndChangesNothing)
{
    // Both tables get the same shape: two top-level groups and one child of group 1, so each
    // window shows two root rows.
    for (const QString table : { "tel", "mb" }) {
        group(table, 1, 0, "A");
        group(table, 2, 0, "B");
        group(table, 3, 1, "A1");
    }
    // A 10 ms busy time makes each write give up quickly once it meets the lock, rather than
    // waiting it out.
    context->database().setBusyTimeoutMs(10);
    context->database().closeThreadConnection();
    enum class Action { Add, AddChild, Rename, Move, Delete };
    const struct {
        const char* name;
        Action action;
    } actions[] = {
        { "添加分类", Action::Add },
        { "添加子分类", Action::AddChild },
        { "编辑分类", Action::Rename },
        { "a group dragged onto another", Action::Move },
        { "删除分类", Action::Delete },
    };
    const struct {
        const char* name;
        const char* table;
    } windows[] = { { "address book", "tel" }, { "phrase library", "mb" } };
    for (const auto& w : windows) {
        std::unique_ptr<QWidget> window;
        TTreeUtils* tree = nullptr;
        CategoryTreeView* view = nullptr;
        std::function<bool()> busy;
        // Both windows expose the same tree, view and busy flag, so the loop below drives either
        // one through these pointers, while window owns the form for the pass.
        if (QLatin1String(w.table) == QLatin1String("tel")) {
            auto form = std::make_unique<TForm4>(*context, handover);
            tree = form->tree();
            view = test::child<CategoryTreeView>(form.get(), "TreeView1");
            busy = [f = form.get()] { return f->busy(); };
            window = std::move(form);
        } else {
            auto form = std::make_unique<TForm5>(*context, handover);
            tree = form->tree();
            view = test::child<CategoryTreeView>(form.get(), "TreeView1");
            busy = [f = form.get()] { return f->busy(); };
            window = std::move(form);
        }
        window->show();
        for (const auto& a : actions) {
            SCOPED_TRACE(testing::Message() << w.name << ": " << a.name);
            // Reloading and waiting until the window is idle starts each action from the stored
            // table, and before is read only then.
            tree->Reload();
            ASSERT_TRUE(test::waitUntil([&] { return !busy(); }));
            const QString before = rows(w.table);
            // Move selects the child group 3 and drops it onto group 2; every other action works
            // on top-level group 1.
            selectGroup(tree, a.action == Action::Move ? 3 : 1);
            dialogs.clear();
            // The lock is taken only after the reload and the selection, so the only write to meet
            // it is the action's own.
            test::DatabaseLock lock(context->database().file());
            ASSERT_TRUE(lock.held());
            switch (a.action) {
            case Action::Add:
                test::child<QAction>(view, "N1")->trigger();
                break;
            case Action::AddChild:
                test::child<QAction>(view, "N2")->trigger();
                break;
            case Action::Rename:
                // Renaming goes through the tree model's edit role, as an in-place edit would.
                tree->tree().setData(tree->selectedNode(), QStringLiteral("x"), Qt::EditRole);
                break;
            case Action::Move: {
                QMimeData mime;
                emit view->dropped(tree->tree().findId(2), &mime, true);
                break;
            }
            case Action::Delete:
                emit view->deleteRequested();
                break;
            }
            // The failure must reach the dialogs while the lock is still held.
            EXPECT_TRUE(test::waitUntil([&] { return dialogs.lastText() == StoreWriter::failureMessage(); }))
                << dialogs.lastText().toStdString();
            lock.release();
            ASSERT_TRUE(test::waitUntil([&] { return !busy(); }));
            // After the release, the table, the root count and group 1's caption must all be
            // unchanged, so the tree kept no trace of the failed add, rename, move or delete.
            EXPECT_EQ(rows(w.table), before);
            EXPECT_EQ(tree->tree().rowCount(tree->tree().rootIndex()), 2);
            EXPECT_EQ(tree->tree().nodeData(tree->tree().findId(1)).Caption, QStringLiteral("A"));
        }
    }
}

// A group edit that waits for the store never holds the window: the event loop goes on turning
// while another program keeps the database, and the edit lands once it lets go.
TEST_F(LockedWritesTest, AGroupEditWaitingForTheStoreLeavesTheWindowLiveAndLandsWhenTheLockGoes)
{
    group("tel", 1, 0, "A");
    TForm4 form(*context, handover);
    form.show();
    ASSERT_TRUE(test::waitUntil([&] { return !form.busy(); }));
    // Far longer than the test needs: the edit is still waiting when the lock goes.
    context->database().setBusyTimeoutMs(10000);
    context->database().closeThreadConnection();
    test::DatabaseLock lock(context->database().file());
    ASSERT_TRUE(lock.held());
    // A zero-interval timer counts event-loop turns; if the edit blocked the window thread, the
    // count would stop growing.
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();

    // With a 10 s busy time, the add's write is still waiting for the lock when the checks below
    // run.
    test::child<QAction>(&form, "N1")->trigger();
    EXPECT_TRUE(form.busy()) << "the edit waits off the window's thread";
    // Twenty turns while the form stays busy show that the loop kept running during the wait.
    ASSERT_TRUE(test::waitUntil([&] { return turns >= 20; }));
    EXPECT_TRUE(form.busy());
    EXPECT_FALSE(form.tree()->tree().findId(2).isValid()) << "the tree shows the group once it is stored";

    lock.release();
    ASSERT_TRUE(test::waitUntil([&] { return !form.busy(); }));
    EXPECT_TRUE(form.tree()->tree().findId(2).isValid());
    // The new group takes ID 2 at the top level, with the default caption.
    EXPECT_EQ(count("select count(*) from tel where ID = 2 and PID = 0 and Caption = '未命名分类'"), 1);
    EXPECT_TRUE(dialogs.lastText().isEmpty()) << dialogs.lastText().toStdString();
}
