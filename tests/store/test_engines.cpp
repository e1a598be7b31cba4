// The store on both engines: the SQLite file and a PostgreSQL server. Every case runs on each.
#include "client/sms/smsfeature.h"
#include "client/store/database.h"
#include "client/store/dialect.h"
#include "client/store/rowset.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/store/treestore.h"
#include "client/tasks/progresslog.h"
#include "tests/store/storeengines.h"

#include <QDateTime>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace tandrel::test {
namespace {

class Engines : public ::testing::TestWithParam<sql::Engine> {
protected:
    void SetUp() override
    {
        // Built first so that TANDREL_REQUIRE_STORE can check this engine's store before any
        // connection is taken from it.
        store = std::make_unique<EngineStore>(GetParam());
        TANDREL_REQUIRE_STORE(*store);
        // c is this thread's connection of the store's Database, and the tests below run their
        // statements on it directly.
        c = store->db->connection();
        ASSERT_TRUE(c.isOpen()) << c.lastError().text().toStdString();
    }
    void TearDown() override
    {
        // The test's handle is dropped before the store is reset, so no QSqlDatabase handle
        // outlives the Database that opened the connection.
        c = QSqlDatabase();
        store.reset();
    }
    // Counts the rows a statement returns; a failed statement records a non-fatal failure naming
    // the statement and its error, and counts as zero rows.
    size_t count(const QString& statement, const QVariantList& values = {})
    {
        const sql::Rows rows = sql::fetchAll(c, statement, values);
        EXPECT_TRUE(rows.ok) << statement.toStdString() << ": " << rows.error.toStdString();
        return rows.rows.size();
    }

    std::unique_ptr<EngineStore> store;
    QSqlDatabase c;
};

TEST_P(Engines, EveryTableWithItsColumnsAndTheSchemaVersion)
{
    // Column lists are compared in order and in lower case, so the engines may report names in
    // either case; "Faxlist" is looked up under the name it was created with.
    const struct {
        const char* table;
        QStringList columns;
    } expected[] = {
        { "send", { "sid", "uid", "mobno", "num", "msg", "tag", "intime" } },
        { "backsms", { "bid", "uid", "mobno", "msg", "msp", "intime" } },
        { "telbook", { "id", "uid", "tid", "mobno", "tname", "othertel", "memo", "intime" } },
        { "mbsms", { "id", "uid", "tid", "msg" } },
        { "tel", { "id", "pid", "caption", "uid" } },
        { "mb", { "id", "pid", "caption", "uid" } },
        { "mms_list", { "id", "uid", "snum", "mobcount", "mobno", "title", "coutent", "mmsfiles", "tag", "intime" } },
        { "vlist", { "vid", "uid", "snum", "mode", "fcount", "vno", "tmoney", "vtxt", "vfile", "tag", "intime" } },
        { "vlog", { "id", "snum", "vno", "flong", "tmoney", "tag", "intime" } },
        { "Faxlist",
            { "fid", "uid", "snum", "fcount", "tmoney", "faxno", "linkman", "subject", "faxfile", "tag", "intime" } },
        { "faxlog", { "id", "snum", "faxno", "flong", "tmoney", "tag", "intime" } },
    };
    for (const auto& t : expected) {
        QStringList columns;
        // columnsOf() is a statement that takes the table name as its one bound value, and the
        // first field of each row it returns is a column name.
        for (const QStringList& row : sql::fetchAll(c, store->db->dialect().columnsOf(), { t.table }).rows)
            columns << row[0].toLower();
        EXPECT_EQ(columns, t.columns) << t.table;
    }
    EXPECT_EQ(Database::storedSchemaVersion(c), Database::schemaVersion());
    // A second client of the same store finds the schema in place and leaves the rows.
    ASSERT_TRUE(sql::execute(c, "insert into send (uid, msg) values (?, ?)", { "u", "kept" }));
    // A second Database on the same file and store settings stands for another client starting: it
    // must find the schema, keep the inserted row and add no second row to store_version.
    Database second(store->folder.file("db.db"), store->db->store());
    QSqlDatabase other = second.connection();
    ASSERT_TRUE(second.reachable());
    EXPECT_EQ(sql::fetchAll(other, "select msg from send").rows, std::vector<QStringList>({ { "kept" } }));
    EXPECT_EQ(count("select version from store_version"), 1u);
    second.closeThreadConnection();
}

TEST_P(Engines, AStoreBelowTheSchemaVersionGetsTheStepAndKeepsItsRows)
{
    ASSERT_TRUE(sql::execute(c, "insert into send (uid, msg) values (?, ?)", { "u", "old" }));
    QSqlQuery ddl(c);
    // Dropping the index and setting the version back to 2 makes the store look older than the
    // schema; the reopen below must create the index again.
    ASSERT_TRUE(ddl.exec("drop index send_uid_sid"));
    ASSERT_TRUE(ddl.exec("update store_version set version = 2"));
    // The test's handle and the Database's connection on this thread are both released so that the
    // next Database opens a connection of its own.
    c = QSqlDatabase();
    store->db->closeThreadConnection();
    // Another start of a client: the schema step runs once more.
    Database again(store->folder.file("db.db"), store->db->store());
    QSqlDatabase other = again.connection();
    ASSERT_TRUE(again.reachable());
    EXPECT_EQ(Database::storedSchemaVersion(other), Database::schemaVersion());
    // Each engine lists its indexes in its own catalog, so the check is chosen by the engine.
    const QString indexes = GetParam() == sql::Engine::Postgres
        ? "select indexname from pg_indexes where indexname = 'send_uid_sid'"
        : "select name from sqlite_master where type = 'index' and name = 'send_uid_sid'";
    EXPECT_EQ(sql::fetchAll(other, indexes).rows.size(), 1u);
    EXPECT_EQ(sql::fetchAll(other, "select msg from send").rows, std::vector<QStringList>({ { "old" } }));
    other = QSqlDatabase();
    again.closeThreadConnection();
    // c is fetched again so that the rest of the fixture and TearDown work on a live connection.
    c = store->db->connection();
}

TEST_P(Engines, TheStoreStampsInsertsInLocalTimeAndNumbersRowsUpward)
{
    // Stamps carry whole seconds ("yyyy-MM-dd HH:mm:ss"), so one second of slack on each side
    // keeps a stamp truncated to the second within the window.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Each table gets two rows of defaults only; intime is set by the store, and only the first
    // row's stamp is checked.
    for (const char* table : { "send", "telbook", "mms_list", "vlist", "vlog", "Faxlist", "faxlog" }) {
        ASSERT_TRUE(sql::execute(c, QStringLiteral("insert into %1 default values").arg(table))) << table;
        ASSERT_TRUE(sql::execute(c, QStringLiteral("insert into %1 default values").arg(table))) << table;
        const sql::Rows rows = sql::fetchAll(c, QStringLiteral("select intime from %1").arg(table));
        ASSERT_EQ(rows.rows.size(), 2u) << table;
        const QDateTime stamped = QDateTime::fromString(rows.rows[0][0], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(stamped.isValid()) << table << rows.rows[0][0].toStdString();
        EXPECT_GE(stamped, before) << table;
        EXPECT_LE(stamped, QDateTime::currentDateTime().addSecs(1)) << table;
    }
    qint64 id = 0;
    // sql::insert hands back the key of the new row through id, which must equal the largest sid,
    // the third of three rows.
    ASSERT_TRUE(sql::insert(c, "insert into send (uid) values (?)", { "u" }, &id));
    const sql::Rows keys = sql::fetchAll(c, "select sid from send order by sid");
    ASSERT_EQ(keys.rows.size(), 3u);
    EXPECT_LT(keys.rows[0][0].toLongLong(), keys.rows[1][0].toLongLong());
    EXPECT_EQ(keys.rows[2][0].toLongLong(), id) << "the key of the new row is handed back";
    // The table was created as Faxlist and is read as faxlist, so the engine must not keep the
    // case of an unquoted name.
    EXPECT_EQ(count("select fid from faxlist"), 2u) << "written as Faxlist, read as faxlist";
}

TEST_P(Engines, DialectPiecesTakeValuesLiterally)
{
    // The messages hold %, _, a quote and CJK text, so every helper below must take its value as
    // plain characters.
    for (const char* msg : { "100% sure", "it's_here", "plain", "成功发送", "Hello World" })
        ASSERT_TRUE(sql::execute(c, "insert into mbsms (uid, msg) values (?, ?)", { "guest", msg }));
    auto where = [&](const QString& condition, const QVariant& v) {
        return count("select id from mbsms where " + condition, { v });
    };
    // Each pattern matches exactly one message: "%" only "100% sure", "_" only "it's_here", and
    // "hello" only "Hello World".
    EXPECT_EQ(where(sql::like("msg"), sql::likeAnywhere("%")), 1u) << "% is a character, not a wildcard";
    EXPECT_EQ(where(sql::like("msg"), sql::likeAnywhere("_")), 1u);
    EXPECT_EQ(where(sql::like("msg"), sql::likeAnywhere("hello")), 1u) << "a pattern ignores the case of letters";
    EXPECT_EQ(where(sql::contains("msg"), "'s"), 1u);
    EXPECT_EQ(where(sql::contains("msg"), "hello"), 0u) << "a substring test keeps the case";
    // "成功" is two characters, so a prefix of 2 matches "成功发送" only if the prefix is counted in
    // characters rather than bytes.
    EXPECT_EQ(where(sql::prefix("msg", 2), "成功"), 1u);
    // top(2) appends a row limit, so two of the five rows come back.
    EXPECT_EQ(count("select id from mbsms order by id desc" + sql::top(2)), 2u);
    // The injection text is a bound value, so it matches no message, deletes nothing and leaves
    // all five rows in place.
    EXPECT_TRUE(sql::execute(c, "delete from mbsms where msg = ?", { "it's_here'; drop table mbsms; --" }));
    EXPECT_EQ(count("select id from mbsms"), 5u);
}

TEST_P(Engines, ADateRangeHoldsBothWholeDays)
{
    // The stamps sit just inside and just outside 2 March to 3 March; the range must keep the
    // three inside, 00:00:00 on the first day through 23:59:59 on the last.
    const QStringList stamps = { "2026-03-01 23:59:59", "2026-03-02 00:00:00", "2026-03-02 12:00:00",
        "2026-03-03 23:59:59", "2026-03-04 00:00:00" };
    for (const QString& s : stamps)
        ASSERT_TRUE(sql::execute(c, "insert into send (uid, msg, intime) values (?, ?, ?)", { "u", s, s }));
    QVariantList values { "u" };
    // The range values are appended after "u" because the uid placeholder comes before the range
    // placeholders in the statement.
    sql::bindDateRange(values, QDate(2026, 3, 2), QDate(2026, 3, 3));
    const sql::Rows rows = sql::fetchAll(
        c, "select msg from send where uid = ? and " + sql::dateRange("intime") + " order by sid", values);
    ASSERT_EQ(rows.rows.size(), 3u) << rows.error.toStdString();
    EXPECT_EQ(rows.rows.front()[0], "2026-03-02 00:00:00");
    EXPECT_EQ(rows.rows.back()[0], "2026-03-03 23:59:59");
}

TEST_P(Engines, RepliesKeepTheirRowsWithOrWithoutAContact)
{
    // Only the first reply's number has a contact, so the second reply checks that a row without a
    // contact is kept and its name comes back empty.
    sql::execute(c, "insert into telbook (uid, mobno, tname) values (?, ?, ?)", { "u", "13800138000", "张三" });
    sql::execute(c, "insert into backsms (uid, mobno, msg) values (?, ?, ?)", { "u", "13800138000", "好的" });
    sql::execute(c, "insert into backsms (uid, mobno, msg) values (?, ?, ?)", { "u", "13900139000", "收到" });
    const sql::RowSet rows = sql::fetchRowSet(c,
        "select backsms.mobno, telbook.tname from " + sms::repliesWithNames() + " where backsms.uid = ? order by bid",
        { "u" });
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.row(0), QStringList({ "13800138000", "张三" }));
    EXPECT_EQ(rows.row(1), QStringList({ "13900139000", "" }));
    EXPECT_EQ(rows.columnOf("TNAME"), 1) << "column names are found without regard to case";
}

TEST_P(Engines, SpooledRecordsGoInOnce)
{
    // Both entries are kept while the store is reachable, so keep() writes them straight in; the
    // moveIn() that follows then moves nothing, which shows no entry was left to go in twice.
    const std::vector<SpoolEntry> entries = {
        sms::sendRecordEntry("u1", "13800000001", 1, "你好 'a'", "成功", "2026-01-05 09:00:01"),
        sms::replyEntry("u1", "13900000001", "收到", "106900", "2026-01-05 10:00:01"),
    };
    EXPECT_EQ(Spool::keep(*store->db, entries), Spool::Kept::Stored);
    EXPECT_TRUE(Spool(*store->db).pending().empty());
    const Spool::Moved again = Spool::moveIn(*store->db);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.moved, 0);
    EXPECT_EQ(sql::fetchAll(c, "select mobno, num, msg, tag, intime from send").rows,
        std::vector<QStringList>({ { "13800000001", "1", "你好 'a'", "成功", "2026-01-05 09:00:01" } }));
    EXPECT_EQ(count("select bid from backsms"), 1u);
}

// Two clients of one store: each its own Database (its own connections), on its own thread. On a
// server each has a program folder of its own (and so a spool of its own); two clients of one file
// share the folder.
class TwoClients : public Engines {
protected:
    // Nothing is made on a skipped or failed store; on the server each client gets a folder from
    // folders, while on SQLite both clients open the store's own db.db.
    void SetUp() override
    {
        Engines::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 0; i < 2; ++i) {
            const QString folder = GetParam() == sql::Engine::Postgres ? folders[i].path() : store->folder.path();
            clients[i] = std::make_unique<Database>(folder + QStringLiteral("/db.db"), store->db->store());
        }
    }
    void TearDown() override
    {
        // The clients are destroyed before the base fixture resets the store they connect to.
        for (auto& client : clients)
            client.reset();
        Engines::TearDown();
    }
    // Runs work(client index) for both clients at once, each on a thread of its own.
    void race(const std::function<void(int)>& work)
    {
        // A spin barrier: each thread counts itself in and busy-waits for the other, so the two
        // runs of work overlap. Each thread then closes its own connection, because a connection
        // belongs to the thread that opened it.
        std::atomic<int> ready { 0 };
        auto run = [&](int i) {
            ++ready;
            while (ready.load() < 2) { } // both start together
            work(i);
            clients[i]->closeThreadConnection();
        };
        std::thread a(run, 0);
        std::thread b(run, 1);
        a.join();
        b.join();
    }

    TempFolder folders[2];
    std::unique_ptr<Database> clients[2];
};

TEST_P(TwoClients, GroupsAddedAtOnceNeverShareAnId)
{
    // Two clients with 500 groups each make 1000 rows; the ids must be 1 through 1000 with none
    // shared and none skipped.
    constexpr int kEach = 500;
    std::atomic<int> failed { 0 };
    race([&](int i) {
        const QString uid = i == 0 ? QStringLiteral("alice") : QStringLiteral("bob");
        for (int n = 0; n < kEach; ++n) {
            if (!trees::insertNode(clients[i]->connection(), TreeTable { QStringLiteral("tel") }, uid, 0,
                    QStringLiteral("%1-%2").arg(uid).arg(n), 0)
                     .ok)
                ++failed;
        }
    });
    EXPECT_EQ(failed.load(), 0);
    const sql::Rows ids = sql::fetchAll(c, "select count(*), count(distinct ID), min(ID), max(ID) from tel");
    ASSERT_TRUE(ids.ok) << ids.error.toStdString();
    EXPECT_EQ(ids.rows[0], QStringList({ "1000", "1000", "1", "1000" }));
}

TEST_P(TwoClients, RecordsSentAtOnceAreAllKept)
{
    // Numbers are "139", the client index and n padded to seven digits, e.g. client 1, n = 5 gives
    // "13910000005", so all 200 records are distinct.
    constexpr int kEach = 100;
    std::atomic<int> notStored { 0 };
    race([&](int i) {
        for (int n = 0; n < kEach; ++n) {
            const SpoolEntry record = sms::sendRecordEntry(QStringLiteral("u%1").arg(i),
                QStringLiteral("139%1%2").arg(i).arg(n, 7, 10, QLatin1Char('0')), 1, QStringLiteral("第%1条").arg(n),
                QStringLiteral("成功"), QStringLiteral("2026-01-05 09:00:00"));
            if (Spool::keep(*clients[i], { record }) != Spool::Kept::Stored)
                ++notStored;
        }
    });
    EXPECT_EQ(notStored.load(), 0);
    EXPECT_EQ(sql::fetchAll(c, "select count(*), count(distinct mobno), count(distinct sid) from send").rows[0],
        QStringList({ "200", "200", "200" }));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Spool(*clients[i]).pending().empty()) << i;
    if (GetParam() == sql::Engine::Postgres) {
        // Each client's spool keeps its own mark of how far its moves got: a move of one client
        // never drops the other's, which would let that one's rows go in twice after a crash.
        EXPECT_EQ(count("select distinct spool from spool_moved"), 2u);
    }
}

TEST_P(TwoClients, AGroupMovedByOneAndDeletedByTheOtherEndsInOneState)
{
    // Four groups, ids 1 to 4, all at the root (PID 0).
    ASSERT_TRUE(sql::execute(c,
        "insert into tel (ID, PID, Caption, uid) values (1, 0, 'A', 'u'), (2, 0, 'B', 'u'), "
        "(3, 0, 'C', 'u'), (4, 0, 'D', 'u')"));
    const TreeTable tel { QStringLiteral("tel") };
    auto pidOf = [&](int id) {
        const sql::Rows rows = sql::fetchAll(c, "select PID from tel where ID = ?", { id });
        return rows.rows.empty() ? -1 : rows.rows[0][0].toInt();
    };
    // The delete first: the move of the other, from what its window still shows, is refused.
    ASSERT_TRUE(trees::deleteBranch(clients[1]->connection(), tel, "u", 2).ok);
    const TreeEdit late = trees::moveNode(clients[0]->connection(), tel, 1, 2);
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.message, trees::movedOntoGoneMessage());
    EXPECT_EQ(pidOf(1), 0) << "the node stays where it was";
    // The move first: the delete of the other takes the moved node with the branch.
    ASSERT_TRUE(trees::moveNode(clients[0]->connection(), tel, 3, 4).ok);
    ASSERT_TRUE(trees::deleteBranch(clients[1]->connection(), tel, "u", 4).ok);
    EXPECT_EQ(pidOf(3), -1) << "no node hangs below a parent that is gone";
    EXPECT_EQ(count("select ID from tel"), 1u);
    // connection() was called for both clients on the test thread, so those connections are closed
    // here.
    clients[0]->closeThreadConnection();
    clients[1]->closeThreadConnection();
}

INSTANTIATE_TEST_SUITE_P(Store, TwoClients, ::testing::ValuesIn(storeEngines()), engineName);

TEST_P(Engines, AChargeThatIsNoNumberIsKeptWithTheRowsAroundIt)
{
    // Progress rows as the service hands them out: the charge is whatever text it wrote.
    std::vector<SpoolEntry> rows;
    // The charges include an empty one and one that is not a number; each row is stored as its
    // text, in the order kept.
    for (const char* charge : { "0.1", "", "免费", "1.5" })
        rows.push_back({ faxProgressTable().spoolKind, { "T1", "010", "60", charge, "完成", "2026-01-05 10:00:00" } });
    EXPECT_EQ(Spool::keep(*store->db, rows), Spool::Kept::Stored);
    EXPECT_EQ(sql::fetchAll(c, "select tmoney from faxlog order by id").rows,
        std::vector<QStringList>({ { "0.1" }, { "" }, { "免费" }, { "1.5" } }));
}

INSTANTIATE_TEST_SUITE_P(Store, Engines, ::testing::ValuesIn(storeEngines()), engineName);

} // namespace
} // namespace tandrel::test
