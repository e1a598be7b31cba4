// The category trees: the fill, every editing operation (a job through the store writer) and its
// statements, and the model's consistency under QAbstractItemModelTester, on both engines of the
// store.
#include "client/store/database.h"
#include "client/store/sql.h"
#include "client/widgets/treeutils.h"
#include "tests/store/storeengines.h"
#include "tests/support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <optional>

using namespace tandrel;

namespace {

// One row of the tel table as the tests write it: ID, parent ID (0 meaning the root), caption and
// owning user id, the two strings given as UTF-8.
struct TreeRow {
    int id;
    int pid;
    const char* caption;
    const char* uid;
};

// Every test runs once for each engine from test::storeEngines(); GetParam() picks the engine, and
// some tests branch on it where Postgres and SQLite differ in sequence handling and trigger
// syntax.
class TreeFixture : public ::testing::TestWithParam<sql::Engine> {
protected:
    void SetUp() override
    {
        // The store comes first because the database pointer taken from it is handed to TTreeUtils
        // below.
        store = std::make_unique<test::EngineStore>(GetParam());
        TANDREL_REQUIRE_STORE(*store);
        db = store->db.get();
        // Fatal mode stops the test at the first model change that breaks the item model rules,
        // not at a later check.
        tester
            = std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The lambda reads the fixture's uid each time it is called, so a test that changes uid
        // before a reload acts as that user.
        utils = std::make_unique<TTreeUtils>(
            model, QStringLiteral("我的目录"), TreeTable { QStringLiteral("tel") }, *db, jobs, [this] { return uid; });
    }
    // Release runs in roughly reverse order of SetUp: utils before the job runner is shut down,
    // and both before the tester and the store whose model and database they use.
    void TearDown() override
    {
        utils.reset();
        jobs.shutdown();
        tester.reset();
        store.reset();
    }

    // Rows go in exactly as given, with no check of parents or of ID uniqueness, so tests can
    // build orphans, parent loops and duplicate IDs directly.
    void insert(const std::vector<TreeRow>& rows)
    {
        QSqlDatabase c = db->connection();
        c.transaction();
        for (const TreeRow& r : rows)
            ASSERT_TRUE(sql::execute(db->connection(), "insert into tel (ID, PID, Caption, uid) values (?, ?, ?, ?)",
                { r.id, r.pid, QString::fromUtf8(r.caption), QString::fromUtf8(r.uid) }));
        c.commit();
    }
    void reload()
    {
        // The fill runs as a job, so reload waits for the filled signal rather than for Reload to
        // return; the connection is dropped afterwards because its lambda refers to the local
        // done.
        bool done = false;
        auto c = QObject::connect(utils.get(), &TTreeUtils::filled, [&] { done = true; });
        utils->Reload();
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
        QObject::disconnect(c);
    }
    void select(int id)
    {
        // -1 clears the selection; any other id, the root's 0 included, must be in the model and
        // becomes the only selected node.
        if (id == -1) {
            utils->selection()->clear();
            return;
        }
        const QModelIndex node = model.findId(id);
        ASSERT_TRUE(node.isValid()) << id;
        utils->selection()->select(node, QItemSelectionModel::ClearAndSelect);
    }
    // Runs an edit to its end: true when it was stored, false when it was refused or failed.
    bool finish(const std::function<bool(TTreeUtils::Done)>& start)
    {
        // outcome stays empty until the Done callback runs; start returning false means the edit
        // was refused at once, so no callback is awaited.
        std::optional<bool> outcome;
        if (!start([&](bool ok) { outcome = ok; }))
            return false;
        EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
        // The callback is expected only after the edit has ended, so editing() must already be
        // false here.
        EXPECT_FALSE(utils->editing());
        // A callback that never came within the wait counts as a failure.
        return outcome.value_or(false);
    }
    bool add(const QString& caption, const QModelIndex& node = {})
    {
        // The default, invalid index leaves the choice of node to the current selection, as
        // AddPlacesTheNewNodeBySelection checks.
        return finish([&](TTreeUtils::Done done) { return utils->AddNode(caption, node, done); });
    }
    bool addChild(const QString& caption, const QModelIndex& node = {})
    {
        return finish([&](TTreeUtils::Done done) { return utils->AddChildNode(caption, node, done); });
    }
    bool rename(const QString& caption, const QModelIndex& node)
    {
        return finish([&](TTreeUtils::Done done) { return utils->RenameNode(caption, node, done); });
    }
    bool move(int newParent, const QModelIndex& node)
    {
        return finish([&](TTreeUtils::Done done) { return utils->MoveNode(newParent, node, done); });
    }
    bool remove(const QModelIndex& node)
    {
        return finish([&](TTreeUtils::Done done) { return utils->DeleteNode(node, done); });
    }
    // "id:caption(children) ..." of the whole tree below the root, to compare shapes at a glance.
    QString shape(const QModelIndex& parent = QModelIndex()) const
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex n = model.index(r, 0, parent);
            const TNodeData d = model.nodeData(n);
            QString s = QString::number(d.ID) + ':' + d.Caption;
            if (model.rowCount(n))
                s += '(' + shape(n) + ')';
            out << s;
        }
        return out.join(' ');
    }
    std::optional<int> pidOf(int id)
    {
        // Reads the stored parent straight from the table, independent of the model; nullopt when
        // no row has that ID.
        QSqlQuery q = sql::run(db->connection(), "select PID from tel where ID = ?", { id });
        if (q.next())
            return q.value(0).toInt();
        return std::nullopt;
    }
    int rowCount()
    {
        QSqlQuery q = sql::run(db->connection(), "select count(*) from tel");
        // -1 when the count query yields no row, as after the table is dropped.
        return q.next() ? q.value(0).toInt() : -1;
    }

    std::unique_ptr<test::EngineStore> store;
    Database* db = nullptr;
    // Runs the fills and writes started by utils; shut down in TearDown after utils is gone.
    BackgroundJobs jobs;
    TreeModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<TTreeUtils> utils;
    // The user the tree is filled for and new rows are written under; tests reassign it to switch
    // user.
    QString uid = QStringLiteral("alice");
};

} // namespace

// An empty table shows the root alone; no selection reads as ID -1 with an empty caption, and the
// first added node takes ID 1 under parent 0.
TEST_P(TreeFixture, EmptyTableGivesTheRootAloneAndTheFirstNodeIdOne)
{
    reload();
    EXPECT_EQ(shape(), "0:我的目录");
    EXPECT_EQ(utils->SelectedID(), -1);
    EXPECT_EQ(utils->SelectedCaption(), "");
    ASSERT_TRUE(add("未命名分类"));
    EXPECT_EQ(pidOf(1), 0);
    EXPECT_EQ(shape(), "0:我的目录(1:未命名分类)");
}

TEST_P(TreeFixture, FillShowsOwnAndGuestRowsBranchBeforeSibling)
{
    insert({ { 1, 0, "A", "alice" }, { 2, 1, "A1", "alice" }, { 3, 2, "A11", "guest" }, { 4, 0, "B", "guest" },
        { 5, 0, "Bob's", "bob" }, { 6, 5, "under bob", "alice" }, { 7, 9, "orphan", "alice" },
        // a loop of parents: 8 under 1, and a second row with ID 1 under 8
        { 8, 1, "L", "alice" }, { 1, 8, "again", "alice" } });
    reload();
    EXPECT_EQ(shape(), "0:我的目录(1:A(2:A1(3:A11) 8:L(1:again)) 4:B)");
    uid = "bob";
    // As bob, only guest's 4 and bob's own 5 appear.
    reload();
    EXPECT_EQ(shape(), "0:我的目录(4:B 5:Bob's)");
}

// The new ID is one past the largest ID of any user (12 gives 13, bob's 40 gives 41); with nothing
// or the root selected the node goes below the root, a plain add goes beside the selected node and
// a child add below it, so selecting 3 gives parent 2 or 3.
TEST_P(TreeFixture, AddPlacesTheNewNodeBySelection)
{
    // 1 and 4 below the root, 2 below 1, 3 below 2; guest 12 below the root; bob's 40 elsewhere.
    const std::vector<TreeRow> rows = { { 1, 0, "A", "alice" }, { 2, 1, "A1", "alice" }, { 3, 2, "A11", "alice" },
        { 4, 0, "B", "alice" }, { 12, 0, "G", "guest" } };
    const struct {
        int selected; // -1: nothing selected
        bool child;
        int expectedPid;
        int otherUsersMax; // 0: no rows of another user
        int expectedId;
    } cases[] = {
        { -1, false, 0, 0, 13 },
        { -1, true, 0, 0, 13 },
        { 0, false, 0, 0, 13 },
        { 0, true, 0, 0, 13 },
        { 1, false, 0, 0, 13 },
        { 1, true, 1, 0, 13 },
        { 3, false, 2, 0, 13 },
        { 3, true, 3, 0, 13 },
        // another user's larger ID is never taken again
        { 2, false, 1, 40, 41 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << " child " << c.child);
        // Each case starts from an emptied table so IDs and parents do not carry over between
        // cases.
        ASSERT_TRUE(sql::execute(db->connection(), "delete from tel"));
        // Emptied as a new store is: the server's numbering of group IDs starts again too.
        if (GetParam() == sql::Engine::Postgres)
            ASSERT_TRUE(sql::execute(db->connection(), "select setval('tel_ids', 1, false)"));
        insert(rows);
        if (c.otherUsersMax)
            insert({ { c.otherUsersMax, 0, "theirs", "bob" } });
        reload();
        select(c.selected);
        ASSERT_TRUE(c.child ? addChild("new") : add("new")) << utils->resultMessage().toStdString();
        EXPECT_EQ(pidOf(c.expectedId), c.expectedPid);
        const QModelIndex added = model.findId(c.expectedId);
        ASSERT_TRUE(added.isValid());
        const QModelIndex parent = added.parent();
        EXPECT_EQ(model.isRoot(parent) ? 0 : model.nodeData(parent).ID, c.expectedPid);
        // The added node is appended as the last child of its parent.
        EXPECT_EQ(added.row(), model.rowCount(parent) - 1); // the last child
        EXPECT_EQ(utils->resultMessage(), "执行成功！");
    }
}

TEST_P(TreeFixture, FailedStatementLeavesTheTreeUnchanged)
{
    insert({ { 1, 0, "A", "alice" } });
    reload();
    select(1);
    // Dropping the table makes every later statement fail.
    ASSERT_TRUE(QSqlQuery(db->connection()).exec("drop table tel"));
    const QString before = shape();
    QSignalSpy failed(utils.get(), &TTreeUtils::writeFailed);
    EXPECT_FALSE(add("x"));
    EXPECT_FALSE(addChild("x"));
    EXPECT_FALSE(rename("x", model.findId(1)));
    EXPECT_FALSE(remove(model.findId(1)));
    EXPECT_EQ(failed.count(), 4) << "each failed edit is told once";
    // Node 1 already hangs under 0, so this move is refused before reaching the store and emits no
    // writeFailed.
    EXPECT_FALSE(utils->MoveNode(0, model.findId(1))); // present parent: refused before any statement
    EXPECT_EQ(failed.count(), 4);
    EXPECT_EQ(shape(), before);
    EXPECT_NE(utils->resultMessage(), "执行成功！");
}

TEST_P(TreeFixture, ADeleteRefusedPartWayLeavesTheWholeBranch)
{
    insert({ { 1, 0, "A", "alice" }, { 2, 1, "A1", "alice" }, { 3, 2, "A11", "alice" }, { 4, 0, "B", "alice" } });
    QSqlQuery ddl(db->connection());
    if (GetParam() == sql::Engine::Postgres) {
        // The trigger refuses only the delete of ID 1, which the delete reaches after its children
        // 3 and 2.
        ASSERT_TRUE(ddl.exec("create function keep_a() returns trigger language plpgsql as "
                             "$$ begin if old.ID = 1 then raise exception 'refused'; end if; return old; end $$"));
        ASSERT_TRUE(ddl.exec("create trigger keep_a before delete on tel for each row execute function keep_a()"));
    } else {
        ASSERT_TRUE(ddl.exec(
            "create trigger keep_a before delete on tel when old.ID = 1 begin select raise(abort, 'refused'); end"));
    }
    reload();
    const QString before = shape();
    QSignalSpy failed(utils.get(), &TTreeUtils::writeFailed);
    EXPECT_FALSE(remove(model.findId(1))); // its children went first, then it was refused
    EXPECT_EQ(failed.count(), 1);
    // All four rows remain, so the children's deletes were undone with the refused one.
    EXPECT_EQ(rowCount(), 4);
    EXPECT_EQ(shape(), before);
    reload();
    EXPECT_EQ(shape(), before);
}

TEST_P(TreeFixture, MoveRefusesItsOwnBranchAndParent)
{
    insert({ { 1, 0, "A", "alice" }, { 2, 1, "A1", "alice" }, { 3, 2, "A11", "alice" }, { 4, 0, "B", "alice" } });
    reload();
    const struct {
        int node;
        int newParent;
        bool moved;
    } cases[] = {
        { 0, 4, false }, // the root
        { 2, 1, false }, // its own parent
        { 2, 2, false }, // itself
        { 1, 3, false }, // a node of its branch
        { 1, 2, false }, { 2, 4, true }, { 3, 0, true }, // onto the root
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.node << " onto " << c.newParent);
        // Reloading each case lets findId see the parents stored by earlier moves.
        reload();
        const QString statement = utils->lastStatement();
        const QString before = shape();
        EXPECT_EQ(move(c.newParent, model.findId(c.node)), c.moved);
        EXPECT_EQ(shape(), before); // the tree waits for a reload
        if (c.moved)
            EXPECT_EQ(pidOf(c.node), c.newParent);
        else
            EXPECT_EQ(utils->lastStatement(), statement);
    }
    reload();
    // 2 went under 4 and 3 then to the root, so 3 no longer follows 2.
    EXPECT_EQ(shape(), "0:我的目录(1:A 3:A11 4:B(2:A1))");
}

TEST_P(TreeFixture, DeleteGoesDeepestFirstAndTakesGuestRowsAlong)
{
    // Guest row 3 lies inside alice's branch, and bob's row 6 hangs under 1 but is hidden from
    // alice.
    insert({ { 1, 0, "A", "alice" }, { 2, 1, "A1", "alice" }, { 3, 2, "A11", "guest" }, { 4, 3, "A111", "alice" },
        { 5, 0, "B", "alice" }, { 6, 1, "theirs", "bob" } });
    QSqlQuery ddl(db->connection());
    if (GetParam() == sql::Engine::Postgres) {
        // The serial n numbers the trigger's inserts, recording the order rows were deleted.
        ASSERT_TRUE(ddl.exec("create table gone (n serial, id integer)"));
        ASSERT_TRUE(ddl.exec("create function logdelete() returns trigger language plpgsql as "
                             "$$ begin insert into gone (id) values (old.ID); return old; end $$"));
        ASSERT_TRUE(ddl.exec("create trigger logdelete after delete on tel for each row execute function logdelete()"));
    } else {
        // An integer primary key gets the next rowid on insert, numbering deletions in order.
        ASSERT_TRUE(ddl.exec("create table gone (n integer primary key, id integer)"));
        ASSERT_TRUE(
            ddl.exec("create trigger logdelete after delete on tel begin insert into gone (id) values (old.ID); end"));
    }
    reload();
    ASSERT_TRUE(remove(model.findId(1)));
    QStringList order;
    QSqlQuery q = sql::run(db->connection(), "select id from gone order by n");
    while (q.next())
        order << q.value(0).toString();
    // Deepest first, with guest row 3 deleted along with alice's rows.
    EXPECT_EQ(order.join(','), "4,3,2,1");
    EXPECT_EQ(shape(), "0:我的目录(5:B)");
    EXPECT_EQ(pidOf(6), 1); // another user's row is not theirs to delete
}

TEST_P(TreeFixture, RootCanBeRenamedUntilReloadButNotDeleted)
{
    insert({ { 1, 0, "A", "alice" } });
    reload();
    const QModelIndex root = model.rootIndex();
    // The root has no row of its own; its delete is refused with rootDeleteMessage and no row
    // goes.
    EXPECT_FALSE(utils->DeleteNode(root));
    EXPECT_EQ(utils->resultMessage(), TTreeUtils::rootDeleteMessage());
    EXPECT_EQ(rowCount(), 1);
    // an edit in place goes through the rename, and shows once it is stored
    EXPECT_FALSE(model.setData(root, "mine"));
    EXPECT_EQ(model.nodeData(model.rootIndex()).Caption, "我的目录");
    ASSERT_TRUE(test::waitUntil([&] { return !utils->editing(); }));
    EXPECT_EQ(utils->lastStatement(), "update tel set Caption = ? where ID = ?");
    EXPECT_EQ(model.nodeData(model.rootIndex()).Caption, "mine");
    reload();
    // The update matched no stored row for ID 0, so a reload brings back the caption given in
    // SetUp.
    EXPECT_EQ(model.nodeData(model.rootIndex()).Caption, "我的目录");
}

TEST_P(TreeFixture, CaptionsAndUserIdsGoInUnchanged)
{
    // Quotes, the LIKE wildcards, a backslash, an emoji and further non-ASCII bytes must all
    // survive as bound values, as must a uid with quotes.
    const QString odd = QString::fromUtf8("q\"uo'te % _ \\ 😀 \xe1\x80\x80");
    uid = QString::fromUtf8("o'brien\"");
    reload();
    ASSERT_TRUE(add(odd));
    // In an empty table the first two nodes get IDs 1 and 2.
    ASSERT_TRUE(addChild("x", model.findId(1)));
    ASSERT_TRUE(rename(odd + "!", model.findId(2)));
    reload();
    EXPECT_EQ(shape(), "0:我的目录(1:" + odd + "(2:" + odd + "!))");
    ASSERT_TRUE(remove(model.findId(1)));
    // Deleting 1 takes its child 2 as well, leaving the table empty.
    EXPECT_EQ(rowCount(), 0);
}

TEST_P(TreeFixture, NodeAddedWhileAFillRunsShowsOnce)
{
    std::vector<TreeRow> rows;
    for (int i = 1; i <= 300; ++i)
        rows.push_back({ i, i > 1 && i % 3 ? i - 1 : 0, "n", "alice" });
    insert(rows);
    for (int round = 0; round < 5; ++round) {
        bool done = false;
        auto c = QObject::connect(utils.get(), &TTreeUtils::filled, [&] { done = true; });
        utils->Reload();
        utils->Reload(); // stops the first fill: its nodes never arrive
        ASSERT_TRUE(utils->AddNode("raced")); // stored before or after the fill reads, as it happens
        ASSERT_TRUE(test::waitUntil([&] { return done && !utils->editing(); }));
        QObject::disconnect(c);
        // The root, the 300 rows and one raced node from this and each earlier round; a raced node
        // seen both by the fill and by its own add would push the count over.
        EXPECT_EQ(model.nodeCount(), 1 + 300 + round + 1);
        int raced = 0;
        // Raced nodes are counted among the root's children only, since AddNode here is given no
        // node.
        for (int r = 0; r < model.rowCount(model.rootIndex()); ++r)
            raced += model.nodeData(model.index(r, 0, model.rootIndex())).Caption == "raced";
        EXPECT_EQ(raced, round + 1);
    }
}

// One instance per engine, named by test::engineName.
INSTANTIATE_TEST_SUITE_P(Store, TreeFixture, ::testing::ValuesIn(test::storeEngines()), test::engineName);
