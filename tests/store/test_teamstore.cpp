// A team's store on a PostgreSQL server: listings read straight from libpq, accounts kept apart by
// the grants of scripts/team-grants.sql, and a second desk's file merged into a store in use.
#include "client/sms/smsfeature.h"
#include "client/store/database.h"
#include "client/store/pggrants.h"
#include "client/store/pgrows.h"
#include "client/store/rowset.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/store/storecopy.h"
#include "client/store/treestore.h"
#include "tests/store/storeengines.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <thread>

namespace tandrel::test {
namespace {

TEST(ServerRows, PlaceholdersAreNumberedOutsideQuotesAndComments)
{
    const struct {
        const char* in;
        const char* out;
        int count;
    } cases[] = {
        { "select a from t where b = ? and c > ?", "select a from t where b = $1 and c > $2", 2 },
        { "select '?', 'it''s ?', \"a?\" from t where x = ?", "select '?', 'it''s ?', \"a?\" from t where x = $1", 1 },
        { "select 1 -- why?\n, ?", "select 1 -- why?\n, $1", 1 },
        { "select '会议?' || ?", "select '会议?' || $1", 1 },
        { "select 'open ?", "select 'open ?", 0 },
    };
    for (const auto& k : cases) {
        int count = -1;
        EXPECT_EQ(sql::numberedPlaceholders(QString::fromUtf8(k.in), &count), QByteArray(k.out)) << k.in;
        EXPECT_EQ(count, k.count) << k.in;
    }
}

// The rows read from libpq are the rows the Qt driver gives, cell for cell, whatever the types
// bound and read; faults are told and leave the connection usable.
TEST(ServerRows, ReadStraightFromLibpqAsTheDriverGivesThem)
{
    EngineStore store(sql::Engine::Postgres);
    TANDREL_REQUIRE_STORE(store);
    QSqlDatabase c = store.db->connection();
    ASSERT_NE(sql::postgresHandle(c), nullptr);
    QString error;
    ASSERT_TRUE(QSqlQuery(c).exec(
        "create table t (i bigint, r double precision, s text, b bytea, n text, k boolean, d numeric, f real)"));
    const QVariantList rows[] = {
        { 7, 0.1, "会议通知", QByteArray("\x00\xff\x41", 3), QVariant(), true, "1.50", 0.25 },
        { -9007199254740993LL, 1.0, "it's \"q\"\nline ?", QByteArray(), "x", false, "-3", 1e20 },
        { 0, 1e20, QString(), QByteArray("plain"), QVariant(), false, "12", -2.5 },
        { 42, -2.5, QString(2000, QChar(0x4e2d)), QVariant(), "", true, "0.000001", 3 },
    };
    for (const QVariantList& r : rows)
        ASSERT_TRUE(sql::execute(c, "insert into t values (?, ?, ?, ?, ?, ?, ?, ?)", r, &error)) << error.toStdString();
    const struct {
        const char* statement;
        QVariantList values;
    } cases[] = {
        { "select * from t order by i", {} },
        { "select * from t where i > ? order by i desc", { 0 } },
        { "select * from t where i = ?", { -9007199254740993LL } },
        { "select s, i from t where r < ? and s <> ? order by i", { 0.5, QString("x") } },
        { "select i as \"a.b\", count(*), max(r) / 3, null, ? as p, '?' as q from t group by i order by i", { true } },
        { "select i from t where b = ?", { QByteArray("plain") } },
        { "select i from t where n is not distinct from ? and i = ?", { QVariant(), 7u } },
        { "select i from t where s is null or b is null order by i", {} },
        { "select i from t where s = ? or n = ? order by i", { QString(""), QString("") } },
        { "select substr(s, 1, ?) from t where k = ? order by i", { 2, true } },
        { "select * from t where i = 99", {} },
    };
    for (const auto& k : cases) {
        const sql::RowSet direct = sql::fetchRowSet(c, k.statement, k.values);
        const sql::RowSet driver = sql::fetchRowSetThroughDriver(c, k.statement, k.values);
        ASSERT_TRUE(direct.ok) << k.statement << ": " << direct.error.toStdString();
        ASSERT_TRUE(driver.ok) << k.statement << ": " << driver.error.toStdString();
        EXPECT_EQ(direct.columns, driver.columns) << k.statement;
        ASSERT_EQ(direct.rowCount(), driver.rowCount()) << k.statement;
        for (int r = 0; r < direct.rowCount(); ++r)
            EXPECT_EQ(direct.row(r), driver.row(r)) << k.statement << " row " << r;
    }

    for (const auto& bad : { std::pair<const char*, QVariantList> { "select * from t where i = ?", {} },
             { "select * from t where i = ?", { 1, 2 } }, { "select nothing from nowhere", {} }, { "", {} },
             { "select 1 / (i - 42) from t order by i desc", {} }, { "insert into t (i) values (1)", {} } }) {
        const sql::RowSet set = sql::fetchRowSet(c, bad.first, bad.second);
        EXPECT_FALSE(set.ok) << bad.first;
        EXPECT_FALSE(set.error.isEmpty()) << bad.first;
        EXPECT_TRUE(sql::fetchRowSet(c, "select count(*) from t").ok) << "after " << bad.first;
    }
    // A null reads as empty whatever its type (the driver gives "false" and "0" for some).
    EXPECT_EQ(sql::fetchRowSet(c, "select null::boolean, null::numeric, null::bigint, null::text").row(0),
        QStringList({ "", "", "", "" }));

    // A listing stopped halfway is cancelled on the server; the connection goes on.
    ASSERT_TRUE(sql::execute(c, "insert into t (i) select g from generate_series(1, 20000) g"));
    int asked = 0;
    const sql::RowSet stopped = sql::fetchRowSet(c, "select i from t", {}, [&] { return ++asked > 1; });
    EXPECT_FALSE(stopped.ok);
    EXPECT_LT(stopped.rowCount(), 20000);
    EXPECT_EQ(sql::fetchRowSet(c, "select count(*) from t").row(0), QStringList({ "20005" }));
}

// A worker thread's jobs share one connection to the server; a lost one is opened afresh, and the
// thread's end closes it.
TEST(ServerRows, AWorkerThreadKeepsItsConnectionFromJobToJob)
{
    EngineStore store(sql::Engine::Postgres);
    TANDREL_REQUIRE_STORE(store);
    Database& db = *store.db;
    auto backend = [&] {
        const ThreadConnection connection(db);
        const sql::RowSet rows = sql::fetchRowSet(connection.connection(), "select pg_backend_pid()");
        return rows.ok ? rows.text(0, 0) : "error: " + rows.error;
    };
    QString first, second, afterLoss, third;
    std::thread worker([&] {
        first = backend();
        second = backend();
        // The server ends the session (a restart, an administrator): the next job opens another.
        {
            const ThreadConnection connection(db);
            QSqlQuery(connection.connection()).exec("select pg_terminate_backend(pg_backend_pid())");
        }
        afterLoss = backend();
        third = backend();
    });
    worker.join();
    EXPECT_FALSE(first.startsWith("error")) << first.toStdString();
    EXPECT_EQ(second, first);
    EXPECT_FALSE(afterLoss.startsWith("error")) << afterLoss.toStdString();
    EXPECT_NE(afterLoss, first);
    EXPECT_EQ(third, afterLoss);
    // The thread has ended: its connection is closed on the server.
    // (The server lets the session go a moment after the client closes it.)
    QSqlDatabase c = db.connection();
    QStringList left;
    for (int i = 0; i < 250; ++i) {
        left = sql::fetchRowSet(c, "select count(*) from pg_stat_activity where pid = ?", { third.toInt() }).row(0);
        if (left == QStringList({ "0" }))
            break;
        QThread::msleep(20);
    }
    EXPECT_EQ(left, QStringList({ "0" }));
}

// A job that ends inside a transaction (an early return between its begin and its commit) does not
// hand the transaction to the thread's next jobs on the kept connection: their writes go in.
TEST(ServerRows, ATransactionAJobLeftOpenIsNotCarriedIntoTheNextJob)
{
    EngineStore store(sql::Engine::Postgres);
    TANDREL_REQUIRE_STORE(store);
    Database& db = *store.db;
    QSqlDatabase c = db.connection();
    ASSERT_TRUE(QSqlQuery(c).exec("create table left_open (n integer)"));
    std::thread worker([&] {
        {
            const ThreadConnection connection(db);
            QSqlQuery(connection.connection()).exec("begin");
            QSqlQuery(connection.connection()).exec("insert into left_open values (1)");
        }
        {
            const ThreadConnection connection(db);
            QSqlQuery(connection.connection()).exec("insert into left_open values (2)");
        }
    });
    worker.join();
    const sql::RowSet rows = sql::fetchRowSet(c, "select n from left_open order by n");
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    EXPECT_EQ(rows.text(0, 0), QStringLiteral("2"));
    EXPECT_EQ(sql::fetchRowSet(c, "select count(*) from left_open").row(0), QStringList({ "1" }));
}

// The spool's move on a server goes in one round trip: a row the server refuses leaves every row of
// the move out and waiting in the spool, and the next move takes them once.
TEST(ServerRows, ARefusedRowLeavesTheWholeMoveWaitingInTheSpool)
{
    EngineStore store(sql::Engine::Postgres);
    TANDREL_REQUIRE_STORE(store);
    QSqlDatabase c = store.db->connection();
    ASSERT_TRUE(QSqlQuery(c).exec("alter table send add constraint refuses_x check (msg <> 'x')"));
    const std::vector<SpoolEntry> entries = {
        sms::sendRecordEntry("u1", "13800000001", 1, "你好", "成功", "2026-01-05 09:00:01"),
        sms::replyEntry("u1", "13900000001", "收到", "106900", "2026-01-05 10:00:01"),
        sms::sendRecordEntry("u1", "13800000002", 1, "x", "成功", "2026-01-05 09:00:02"),
    };
    QString error;
    EXPECT_EQ(Spool::keep(*store.db, entries, true, &error), Spool::Kept::Spooled);
    EXPECT_TRUE(error.contains("refuses_x")) << error.toStdString();
    EXPECT_EQ(Spool(*store.db).pending().size(), 3u);
    EXPECT_EQ(sql::fetchAll(c, "select (select count(*) from send) + (select count(*) from backsms)").rows[0][0], "0");
    // The connection goes on, in no transaction.
    EXPECT_EQ(sql::fetchRowSet(c, "select count(*) from send").row(0), QStringList({ "0" }));

    ASSERT_TRUE(QSqlQuery(c).exec("alter table send drop constraint refuses_x"));
    const Spool::Moved moved = Spool::moveIn(*store.db);
    EXPECT_TRUE(moved.ok) << moved.error.toStdString();
    EXPECT_EQ(moved.moved, 3);
    EXPECT_EQ(Spool::moveIn(*store.db).moved, 0);
    EXPECT_EQ(
        sql::fetchAll(c, "select msg from send order by sid").rows, (std::vector<QStringList> { { "你好" }, { "x" } }));
    EXPECT_EQ(sql::fetchAll(c, "select msg from backsms").rows, (std::vector<QStringList> { { "收到" } }));
}

// A desk's file: two levels of contact groups, a phrase group, contacts and phrases in them and at
// the root, and send records; its IDs are the same as any other desk's.
void makeDesk(const QString& file, const QString& uid, const QString& name)
{
    Database db(file);
    QSqlDatabase c = db.connection();
    for (const auto& [statement, values] : std::vector<std::pair<const char*, QVariantList>> {
             { "insert into tel (ID, PID, Caption, uid) values (?, ?, ?, ?)", { 1, 0, name + "客户", uid } },
             { "insert into tel (ID, PID, Caption, uid) values (?, ?, ?, ?)", { 2, 1, name + "北京", uid } },
             { "insert into mb (ID, PID, Caption, uid) values (?, ?, ?, ?)", { 1, 0, name + "节日", uid } },
             { "insert into telbook (uid, tid, mobno, tname) values (?, ?, ?, ?)", { uid, 2, "139", name + "张三" } },
             { "insert into telbook (uid, tid, mobno, tname) values (?, ?, ?, ?)", { uid, 0, "138", name + "李四" } },
             { "insert into mbsms (uid, tid, msg) values (?, ?, ?)", { uid, 1, name + "新年快乐" } },
             { "insert into mbsms (uid, tid, msg) values (?, ?, ?)", { uid, 0, name + "您好" } },
             { "insert into send (uid, mobno, num, msg, tag) values (?, ?, ?, ?, ?)", { uid, "139", 1, name, "成功" } },
             { "insert into send (uid, mobno, num, msg, tag) values (?, ?, ?, ?, ?)", { uid, "138", 1, name, "失败" } },
         }) {
        QString error;
        ASSERT_TRUE(sql::execute(c, statement, values, &error)) << statement << error.toStdString();
    }
    c = QSqlDatabase();
    db.closeThreadConnection();
}

// Each contact and phrase with the path of its groups, as the windows show them.
std::vector<QStringList> treesOf(QSqlDatabase c, const QString& uid)
{
    const QString path = "coalesce((select coalesce(p.Caption || '/', '') || g.Caption from %1 g left join %1 p on "
                         "p.ID = g.PID where g.ID = x.tid and g.uid = x.uid), '')";
    std::vector<QStringList> out;
    for (const QStringList& row :
        sql::fetchAll(c, "select tname, " + path.arg("tel") + " from telbook x where uid = ? order by tname", { uid })
            .rows)
        out.push_back(row);
    for (const QStringList& row :
        sql::fetchAll(c, "select msg, " + path.arg("mb") + " from mbsms x where uid = ? order by msg", { uid }).rows)
        out.push_back(row);
    return out;
}

TEST(StoreMerge, TwoDesksIntoOneStoreKeepTheirTreesAndARerunAddsNothing)
{
    ScratchServerDatabase server;
    TANDREL_REQUIRE_SERVER(server);
    TempFolder folder;
    const QString deskA = folder.file("a/db.db");
    const QString deskB = folder.file("b/db.db");
    QDir().mkpath(folder.file("a"));
    QDir().mkpath(folder.file("b"));
    ASSERT_NO_FATAL_FAILURE(makeDesk(deskA, "u1", "甲"));
    ASSERT_NO_FATAL_FAILURE(makeDesk(deskB, "u2", "乙"));
    std::map<QString, std::vector<QStringList>> before;
    for (const auto& [file, uid] : { std::pair { deskA, QString("u1") }, std::pair { deskB, QString("u2") } }) {
        Database desk(file);
        before[uid] = treesOf(desk.connection(), uid);
        desk.closeThreadConnection();
    }
    ASSERT_EQ(before["u2"].size(), 4u);
    EXPECT_EQ(before["u2"][0], QStringList({ "乙张三", "乙客户/乙北京" }));

    const StoreCopyResult first = copyStoreTo(deskA, server.settings);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    const StoreCopyResult second = copyStoreTo(deskB, server.settings);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_FALSE(second.alreadyBroughtIn);
    std::map<QString, qint64> copied(second.copied.begin(), second.copied.end());
    EXPECT_EQ(copied["tel"], 2);
    EXPECT_EQ(copied["send"], 2);

    Database team(folder.file("team/db.db"), server.settings);
    QSqlDatabase c = team.connection();
    // New keys and new group IDs for the second desk, none shared with the first.
    EXPECT_EQ(sql::fetchAll(c, "select sid, uid from send order by sid").rows,
        (std::vector<QStringList> { { "1", "u1" }, { "2", "u1" }, { "3", "u2" }, { "4", "u2" } }));
    EXPECT_EQ(sql::fetchAll(c, "select ID, PID, uid from tel order by ID").rows,
        (std::vector<QStringList> { { "1", "0", "u1" }, { "2", "1", "u1" }, { "3", "0", "u2" }, { "4", "3", "u2" } }));
    EXPECT_EQ(sql::fetchAll(c, "select ID, uid from mb order by ID").rows,
        (std::vector<QStringList> { { "1", "u1" }, { "2", "u2" } }));
    // Every contact and phrase under the groups it was under on its desk.
    EXPECT_EQ(treesOf(c, "u1"), before["u1"]);
    EXPECT_EQ(treesOf(c, "u2"), before["u2"]);
    // A group added now is numbered above both desks'.
    qint64 id = 0;
    ASSERT_TRUE(sql::insert(c, "insert into send (uid) values (?)", { "u3" }, &id));
    EXPECT_EQ(id, 5);

    // Again: the same content is known and nothing is added, even from a copy of the file elsewhere.
    const QString moved = folder.file("c/db.db");
    QDir().mkpath(folder.file("c"));
    ASSERT_TRUE(QFile::copy(deskB, moved));
    for (const QString& file : { deskB, moved, deskA }) {
        const StoreCopyResult again = copyStoreTo(file, server.settings);
        ASSERT_TRUE(again.ok) << again.error.toStdString();
        EXPECT_TRUE(again.alreadyBroughtIn) << file.toStdString();
        EXPECT_FALSE(again.broughtInAt.isEmpty());
    }
    EXPECT_EQ(sql::fetchAll(c, "select count(*) from send").rows[0][0], "5");
    EXPECT_EQ(sql::fetchAll(c, "select count(*) from telbook").rows[0][0], "4");
    EXPECT_EQ(sql::fetchAll(c, "select count(*) from merged_sources").rows[0][0], "2");

    // A desk with one more record is another content: it comes in whole (trees renumbered again).
    {
        Database desk(deskB);
        ASSERT_TRUE(sql::execute(desk.connection(), "insert into send (uid, msg) values ('u2', '又一条')"));
        desk.closeThreadConnection();
    }
    const StoreCopyResult changed = copyStoreTo(deskB, server.settings);
    ASSERT_TRUE(changed.ok) << changed.error.toStdString();
    EXPECT_FALSE(changed.alreadyBroughtIn);
    EXPECT_EQ(sql::fetchAll(c, "select count(*), count(distinct ID) from tel").rows[0], QStringList({ "6", "6" }));
    team.closeThreadConnection();
}

// Roles of the scratch server made for one test, dropped after the test's database is gone (the
// privileges they hold there go with it).
struct ScratchRoles {
    ScratchServerDatabase admin;
    QStringList names;
    ~ScratchRoles()
    {
        for (const QString& name : names)
            admin.admin([&](QSqlQuery& q) { return q.exec("drop role if exists " + name); });
    }
};

// psql as a role, on the test's database: the single value it prints, or its error.
QString psqlValue(const StoreSettings& settings, const QString& role, const QString& statement)
{
    QProcess psql;
    psql.start("psql",
        { "-h", settings.host, "-U", role, "-d", settings.database, "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1",
            "-c", statement });
    psql.waitForFinished(30000);
    if (psql.exitCode() != 0)
        return "error: " + QString::fromUtf8(psql.readAllStandardError());
    return QString::fromUtf8(psql.readAllStandardOutput()).trimmed();
}

// scripts/team-grants.sql through psql as the tables' owner, as the README says.
void applyGrants(const StoreSettings& settings)
{
    QProcess psql;
    psql.start("psql",
        { "-h", settings.host, "-U", settings.user, "-d", settings.database, "-X", "-q", "-v", "ON_ERROR_STOP=1", "-f",
            TANDREL_TEAM_GRANTS_SQL });
    ASSERT_TRUE(psql.waitForFinished(60000));
    ASSERT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
}

TEST(TeamGrants, ARoleGrantedOneLoginNameReadsAndWritesThatOneOnly)
{
    ScratchRoles roles;
    ScratchServerDatabase server;
    TANDREL_REQUIRE_SERVER(server);
    const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString granted = "op_a_" + suffix;
    const QString other = "op_b_" + suffix;
    for (const QString& role : { granted, other }) {
        ASSERT_EQ(server.admin([&](QSqlQuery& q) { return q.exec("create role " + role + " login"); }), QString());
        roles.names << role;
    }

    TempFolder folder;
    Database owner(folder.file("owner/db.db"), server.settings);
    QSqlDatabase c = owner.connection();
    ASSERT_TRUE(c.isOpen());
    for (const QString& uid : { QStringLiteral("u1"), QStringLiteral("u2") }) {
        for (const auto& [statement, values] : std::vector<std::pair<const char*, QVariantList>> {
                 { "insert into send (uid, mobno, msg) values (?, ?, ?)", { uid, "139", uid + "的记录" } },
                 { "insert into telbook (uid, tid, mobno, tname) values (?, 0, ?, ?)", { uid, "139", uid } },
                 { "insert into tel (ID, PID, Caption, uid) values (?, 0, ?, ?)", { uid == "u1" ? 1 : 2, uid, uid } },
                 { "insert into vlist (uid, snum) values (?, ?)", { uid, "V-" + uid } },
                 { "insert into vlog (snum, vno) values (?, ?)", { "V-" + uid, "139" } },
                 { "insert into mbsms (uid, tid, msg) values (?, 0, ?)", { uid, uid } },
             })
            ASSERT_TRUE(sql::execute(c, statement, values)) << statement;
    }
    ASSERT_TRUE(sql::execute(c, "insert into mbsms (uid, tid, msg) values ('guest', 0, '共用短语')"));
    // Without grants set up, nobody is told anything.
    EXPECT_EQ(loginGrantRefusal(owner, "u1"), QString());

    // Set up as the README says: the file through psql, then the roles and their login names.
    ASSERT_NO_FATAL_FAILURE(applyGrants(server.settings));
    for (const QString& role : { granted, other })
        ASSERT_TRUE(QSqlQuery(c).exec("grant tandrel_operator to " + role));
    ASSERT_TRUE(sql::execute(c, "insert into team_grants (login_name, role_name) values (?, ?)", { "u1", granted }));
    // The tables' owner is not limited.
    EXPECT_EQ(loginGrantRefusal(owner, "u2"), QString());

    StoreSettings asGranted = server.settings;
    asGranted.user = granted;
    QDir().mkpath(folder.file("a"));
    Database operatorStore(folder.file("a/db.db"), asGranted);
    QSqlDatabase a = operatorStore.connection();
    ASSERT_TRUE(a.isOpen());
    EXPECT_EQ(loginGrantRefusal(operatorStore, "u1"), QString());
    const QString refusal = loginGrantRefusal(operatorStore, "u2");
    EXPECT_TRUE(refusal.contains(granted) && refusal.contains("u2")) << refusal.toStdString();
    StoreSettings asOther = server.settings;
    asOther.user = other;
    Database otherStore(folder.file("b/db.db"), asOther);
    EXPECT_FALSE(loginGrantRefusal(otherStore, "u1").isEmpty());

    // Reads: the granted login name's rows, and the shared ones; a call's lines follow their task.
    const struct {
        const char* statement;
        std::vector<QStringList> rows;
    } reads[] = {
        { "select uid, msg from send order by uid", { { "u1", "u1的记录" } } },
        { "select uid from telbook", { { "u1" } } },
        { "select ID from tel", { { "1" } } },
        { "select snum from vlog", { { "V-u1" } } },
        { "select msg from mbsms order by msg", { { "u1" }, { "共用短语" } } },
        { "select count(*) from team_grants", { { "1" } } },
    };
    for (const auto& r : reads)
        EXPECT_EQ(sql::fetchAll(a, r.statement).rows, r.rows) << r.statement;
    EXPECT_EQ(sql::fetchAll(otherStore.connection(), "select count(*) from send").rows[0][0], "0");

    // Writes: to its own login name only; another's rows can be neither changed nor removed.
    EXPECT_TRUE(sql::execute(a, "insert into send (uid, msg) values ('u1', '新的')"));
    EXPECT_TRUE(sql::execute(a, "insert into vlog (snum, vno) values ('V-u1', '138')"));
    // The send job's records go through the spool as the role.
    EXPECT_EQ(
        Spool::keep(operatorStore, { sms::sendRecordEntry("u1", "139", 1, "经由暂存", "成功", "2026-01-05 09:00:01") }),
        Spool::Kept::Stored);
    for (const char* refused : { "insert into send (uid, msg) values ('u2', '冒名')",
             "update send set uid = 'u2' where uid = 'u1'", "insert into vlog (snum, vno) values ('V-u2', '138')",
             "insert into mbsms (uid, msg) values ('guest', '改共用')",
             "insert into team_grants (login_name, role_name) values ('u2', current_user)" })
        EXPECT_FALSE(sql::execute(a, refused)) << refused;
    EXPECT_TRUE(sql::execute(a, "delete from send where uid = 'u2'"));
    EXPECT_TRUE(sql::execute(a, "update telbook set tname = 'x' where uid = 'u2'"));
    EXPECT_EQ(sql::fetchAll(c, "select uid, count(*) from send group by uid order by uid").rows,
        (std::vector<QStringList> { { "u1", "3" }, { "u2", "1" } }));
    EXPECT_EQ(sql::fetchAll(c, "select tname from telbook where uid = 'u2'").rows[0][0], "u2");

    // psql with the same role reads nothing of the other account either.
    EXPECT_EQ(psqlValue(server.settings, granted, "select count(*) from send where uid = 'u2'"), "0");
    EXPECT_EQ(psqlValue(server.settings, granted, "select string_agg(distinct uid, ',') from telbook"), "u1");
    EXPECT_EQ(psqlValue(server.settings, other, "select count(*) from send"), "0");

    a = QSqlDatabase();
    c = QSqlDatabase();
    operatorStore.closeThreadConnection();
    otherStore.closeThreadConnection();
    owner.closeThreadConnection();
}

// Each role sees only its own login name's groups, yet a group it adds never takes an ID that
// another login name's group holds: not one from before the store numbered its groups on the
// server, not one of a desk merged in, not one another role adds meanwhile.
TEST(TeamGrants, GroupsAddedUnderDifferentLoginNamesNeverShareAnId)
{
    ScratchRoles roles;
    ScratchServerDatabase server;
    TANDREL_REQUIRE_SERVER(server);
    const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QStringList names = { "op_a_" + suffix, "op_b_" + suffix };
    for (const QString& role : names) {
        ASSERT_EQ(server.admin([&](QSqlQuery& q) { return q.exec("create role " + role + " login"); }), QString());
        roles.names << role;
    }
    TempFolder folder;
    {
        // A store of an earlier version, its groups numbered by the largest ID in the table.
        Database earlier(folder.file("owner/db.db"), server.settings);
        QSqlDatabase c = earlier.connection();
        ASSERT_TRUE(c.isOpen());
        for (const char* statement : { "insert into tel (ID, PID, Caption, uid) values (1, 0, '甲组', 'u1')",
                 "insert into tel (ID, PID, Caption, uid) values (2, 0, '乙组', 'u2')",
                 "insert into mb (ID, PID, Caption, uid) values (1, 0, '乙节日', 'u2')",
                 "drop sequence if exists tel_ids", "drop sequence if exists mb_ids",
                 "update store_version set version = 5" }) {
            QSqlQuery q(c);
            ASSERT_TRUE(q.exec(statement)) << statement << q.lastError().text().toStdString();
        }
        c = QSqlDatabase();
        earlier.closeThreadConnection();
    }
    // The grants were applied to that store; the owner's client, updated, opens it (the schema step)
    // and merges a desk.
    ASSERT_NO_FATAL_FAILURE(applyGrants(server.settings));
    Database owner(folder.file("owner/db.db"), server.settings);
    QSqlDatabase c = owner.connection();
    ASSERT_TRUE(c.isOpen());
    const QString desk = folder.file("desk/db.db");
    QDir().mkpath(folder.file("desk"));
    ASSERT_NO_FATAL_FAILURE(makeDesk(desk, "u2", "乙"));
    const StoreCopyResult merged = copyStoreTo(desk, server.settings);
    ASSERT_TRUE(merged.ok) << merged.error.toStdString();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(QSqlQuery(c).exec("grant tandrel_operator to " + names[i]));
        ASSERT_TRUE(sql::execute(
            c, "insert into team_grants (login_name, role_name) values (?, ?)", { i == 0 ? "u1" : "u2", names[i] }));
    }

    std::unique_ptr<Database> stores[2];
    for (int i = 0; i < 2; ++i) {
        StoreSettings settings = server.settings;
        settings.user = names[i];
        stores[i] = std::make_unique<Database>(folder.file(QString("op%1/db.db").arg(i)), settings);
    }
    const QString uids[2] = { "u1", "u2" };
    for (int n = 0; n < 3; ++n) {
        for (int i = 0; i < 2; ++i) {
            for (const char* table : { "tel", "mb" }) {
                const TreeEdit added = trees::insertNode(stores[i]->connection(), TreeTable { table }, uids[i], 0,
                    QString("%1 的第%2组").arg(uids[i]).arg(n), 0);
                EXPECT_TRUE(added.ok) << added.message.toStdString();
            }
        }
    }
    for (const char* table : { "tel", "mb" }) {
        const QString all = QString("select count(*), count(distinct ID) from %1").arg(table);
        const sql::Rows ids = sql::fetchAll(c, all);
        ASSERT_TRUE(ids.ok) << ids.error.toStdString();
        EXPECT_EQ(ids.rows[0][0], ids.rows[0][1]) << table;
        // The roles still read their own login name's groups only.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(sql::fetchAll(stores[i]->connection(), QString("select distinct uid from %1").arg(table)).rows,
                std::vector<QStringList>({ { uids[i] } }))
                << table;
    }
    EXPECT_EQ(sql::fetchAll(c, "select count(*) from tel").rows[0][0], "10");
    // The merged desk's groups kept their contacts.
    EXPECT_EQ(treesOf(c, "u2")[0], QStringList({ "乙张三", "乙客户/乙北京" }));

    c = QSqlDatabase();
    for (auto& store : stores)
        store->closeThreadConnection();
    owner.closeThreadConnection();
}

} // namespace
} // namespace tandrel::test
