/*
 * Checks the client's SQLite store. A new file, or one that could only open later, gets every
 * registered table, index and trigger, WAL logging, and no read access for group or others.
 * Statements go through the sql helpers on the per-thread connection that Database::connection
 * hands out, and ThreadConnection guards close what a worker thread opened. prepareDatabaseFile
 * runs before a Database is made, as at start-up: it restores a missing file from the spare copy,
 * compacts a fragmented one and leaves a file that is not a database as it was. The RowSet tests
 * compare the packed row store with what was written and with the driver's own reading, including
 * NULLs, cells out of range and statements that fail.
 */
#include "client/sms/smsfeature.h"
#include "client/store/database.h"
#include "client/store/rowset.h"
#include "client/store/sql.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace tandrel;

namespace {
QStringList columnsOf(QSqlDatabase db, const QString& table)
{
    QStringList out;
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (q.next())
        out << q.value(1).toString();
    return out;
}
} // namespace

TEST(Database, NewFileGetsEveryTableOwnerOnly)
{
    test::TempFolder dir;
    Database db(dir.file("db.db"));
    QSqlDatabase c = db.connection();
    ASSERT_TRUE(c.isOpen());
    // Each table with its exact column list, order included, so a renamed, added or reordered
    // column fails the comparison for that table alone.
    const struct {
        const char* table;
        QStringList columns;
    } expected[] = {
        { "send", { "sid", "uid", "mobno", "num", "msg", "tag", "intime" } },
        { "backsms", { "bid", "uid", "mobno", "msg", "msp", "intime" } },
        { "telbook", { "id", "uid", "tid", "mobno", "tname", "othertel", "memo", "intime" } },
        { "mbsms", { "id", "uid", "tid", "msg" } },
        { "tel", { "ID", "PID", "Caption", "uid" } },
        { "mb", { "ID", "PID", "Caption", "uid" } },
        { "mms_list", { "id", "uid", "snum", "mobcount", "mobno", "title", "coutent", "mmsfiles", "tag", "intime" } },
        { "vlist", { "vid", "uid", "snum", "mode", "fcount", "vno", "tmoney", "vtxt", "vfile", "tag", "intime" } },
        { "vlog", { "id", "snum", "vno", "flong", "tmoney", "tag", "intime" } },
        { "Faxlist",
            { "fid", "uid", "snum", "fcount", "tmoney", "faxno", "linkman", "subject", "faxfile", "tag", "intime" } },
        { "faxlog", { "id", "snum", "faxno", "flong", "tmoney", "tag", "intime" } },
    };
    for (const auto& t : expected)
        EXPECT_EQ(columnsOf(c, t.table), t.columns) << t.table;
    // Masking with the group and other read bits must give zero: neither may read the file,
    // whatever the owner's bits are.
    EXPECT_EQ(QFileInfo(dir.file("db.db")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(Database, AFileThatCouldNotOpenAtFirstIsSetUpWhenItOpensLater)
{
    test::TempFolder dir;
    Database db(dir.file("later/db.db"));
    // The same Database object is reused after the folder appears, so connection() must retry
    // opening and only then build the schema and switch the log to WAL.
    EXPECT_FALSE(db.connection().isOpen()) << "its folder is not there yet";
    ASSERT_TRUE(QDir().mkpath(dir.file("later")));
    QSqlDatabase c = db.connection();
    ASSERT_TRUE(c.isOpen());
    EXPECT_EQ(columnsOf(c, "send"), (QStringList { "sid", "uid", "mobno", "num", "msg", "tag", "intime" }));
    QSqlQuery q(c);
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
    EXPECT_EQ(QFileInfo(dir.file("later/db.db")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(Database, FeaturesRegisterTheStoredFormatOfEarlierStores)
{
    // The tables come from the features' registrations; what a store holds is what it always held:
    // the same tables in the same copy order and indexes; version 4 added the opt-out list and the
    // statistics' day indexes of the records and replies, version 5 the statistics' summary of the
    // records per day with its triggers (a table the store derives, not listed nor copied), version 6
    // the server's numbering of group IDs (nothing on the file).
    EXPECT_EQ(Database::tableNames(),
        QStringList({ "send", "backsms", "telbook", "mbsms", "tel", "mb", "mms_list", "vlist", "vlog", "Faxlist",
            "faxlog", "optout" }));
    EXPECT_EQ(Database::schemaVersion(), 6);
    test::TempFolder dir;
    Database db(dir.file("db.db"));
    QSqlDatabase c = db.connection();
    ASSERT_TRUE(c.isOpen());
    QStringList objects;
    QSqlQuery q(c);
    // Listing is ordered by type and then name, so indexes come first, then tables, then triggers;
    // the send_days table and its three triggers on send must be there even though the table is
    // not among tableNames().
    ASSERT_TRUE(q.exec("select type || ' ' || name || ' ' || tbl_name from sqlite_master "
                       "where name not like 'sqlite_%' order by type, name"));
    while (q.next())
        objects << q.value(0).toString();
    EXPECT_EQ(objects,
        QStringList({ "index backsms_uid backsms", "index backsms_uid_day backsms", "index faxlist_uid_fid Faxlist",
            "index faxlog_snum faxlog", "index mb_id mb", "index mb_pid mb", "index mbsms_uid mbsms",
            "index mbsms_uid_id mbsms", "index mms_list_uid_id mms_list", "index optout_uid_mobno optout",
            "index send_uid_day send", "index send_uid_sid send", "index tel_id tel", "index tel_pid tel",
            "index telbook_uid telbook", "index telbook_uid_id telbook", "index telbook_uid_mobno telbook",
            "index vlist_uid_vid vlist", "index vlog_snum vlog", "table Faxlist Faxlist", "table backsms backsms",
            "table faxlog faxlog", "table mb mb", "table mbsms mbsms", "table mms_list mms_list", "table optout optout",
            "table send send", "table send_days send_days", "table store_version store_version", "table tel tel",
            "table telbook telbook", "table vlist vlist", "table vlog vlog", "trigger send_days_delete send",
            "trigger send_days_insert send", "trigger send_days_update send" }));
}

// A thread that ended may leave its connection registered (one opened without a ThreadConnection);
// threads that come later never get its name, though Qt may give them the same thread object's
// address: the later thread opens a connection of its own instead of being refused the old one.
TEST(Database, ThreadsThatFollowOneAnotherGetConnectionsOfTheirOwn)
{
    test::TempFolder dir;
    Database db(dir.file("db.db"));
    QStringList errors;
    // Twenty threads run one after another, each leaving its connection open; a later thread that
    // reused an earlier thread's connection name would fail its query, and that error text would
    // be collected.
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<QThread> worker(QThread::create([&] {
            QSqlDatabase c = db.connection(); // left open and registered on purpose
            QSqlQuery q(c);
            if (!q.exec("select count(*) from send"))
                errors << q.lastError().text();
        }));
        worker->start();
        worker->wait();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST(Database, StoreStampsInsertsAndNumbersRowsUpward)
{
    test::TempFolder dir;
    Database db(dir.file("db.db"));
    QSqlDatabase c = db.connection();
    // The lower bound is one second back, and the upper one second ahead, because the stamp has
    // only whole seconds and may round across the moment read here.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    for (const char* table : { "send", "telbook", "mms_list", "vlist", "vlog", "Faxlist", "faxlog" }) {
        // Two default-value rows per table: the first row's intime is checked here, and send's two
        // sids are compared below.
        ASSERT_TRUE(sql::execute(c, QStringLiteral("insert into %1 default values").arg(table))) << table;
        ASSERT_TRUE(sql::execute(c, QStringLiteral("insert into %1 default values").arg(table))) << table;
        QSqlQuery q = sql::run(c, QStringLiteral("select intime from %1 order by rowid").arg(table));
        ASSERT_TRUE(q.next()) << table;
        const QDateTime stamped = QDateTime::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_TRUE(stamped.isValid()) << table << q.value(0).toString().toStdString();
        EXPECT_GE(stamped, before) << table;
        EXPECT_LE(stamped, QDateTime::currentDateTime().addSecs(1)) << table;
    }
    const sql::Rows rows = sql::fetchAll(c, QStringLiteral("select sid from send order by sid"));
    ASSERT_EQ(rows.rows.size(), 2u);
    // The second insert must get the larger sid, whatever value the first got.
    EXPECT_LT(rows.rows[0][0].toInt(), rows.rows[1][0].toInt());
    // The fax list is written as Faxlist and read as faxlist.
    EXPECT_EQ(sql::fetchAll(c, QStringLiteral("select fid from faxlist")).rows.size(), 2u);
}

TEST(Database, DateRangeIncludesBothWholeDays)
{
    test::TempFolder dir;
    Database db(dir.file("db.db"));
    QSqlDatabase c = db.connection();
    const QStringList stamps = { "2026-03-01 23:59:59", "2026-03-02 00:00:00", "2026-03-02 12:00:00",
        "2026-03-03 23:59:59", "2026-03-04 00:00:00" };
    // The stamp also goes into msg, so the rows returned name which stamps the range kept.
    for (const QString& s : stamps)
        sql::execute(c, QStringLiteral("insert into send (uid, msg, intime) values (?, ?, ?)"), { "u", s, s });
    QVariantList values { "u" };
    // For the range from the second to the third day, three of the five stamps are kept: the last
    // second of the day before and midnight of the day after fall outside.
    sql::bindDateRange(values, QDate(2026, 3, 2), QDate(2026, 3, 3));
    const sql::Rows rows = sql::fetchAll(c,
        QStringLiteral("select msg from send where uid = ? and ") + sql::dateRange("intime") + " order by sid", values);
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows.front()[0], "2026-03-02 00:00:00");
    EXPECT_EQ(rows.rows.back()[0], "2026-03-03 23:59:59");

    values = { "u" };
    // A one-day range keeps the two stamps of that day, the midnight one and the noon one.
    sql::bindDateRange(values, QDate(2026, 3, 2), QDate(2026, 3, 2));
    EXPECT_EQ(
        sql::fetchAll(c, "select msg from send where uid = ? and " + sql::dateRange("intime"), values).rows.size(), 2u)
        << "the same start and end day keeps midnight and the last second";
}

TEST(Database, DialectPiecesTakeValuesLiterally)
{
    test::TempFolder dir;
    Database db(dir.file("db.db"));
    QSqlDatabase c = db.connection();
    for (const char* msg : { "100% sure", "it's_here", "plain", "成功发送" })
        sql::execute(c, "insert into mbsms (uid, msg) values (?, ?)", { "guest", msg });
    // Binds the single value to the one placeholder of the condition and counts the matching mbsms
    // rows.
    auto count = [&](const QString& where, const QVariant& v) {
        return sql::fetchAll(c, "select id from mbsms where " + where, { v }).rows.size();
    };
    // likeAnywhere escapes the percent sign, so only the message holding a literal % matches
    // instead of all four.
    EXPECT_EQ(count(sql::like("msg"), sql::likeAnywhere("%")), 1u) << "% is a character, not a wildcard";
    // Likewise the underscore is matched as itself, so only the message with an underscore in it
    // is found.
    EXPECT_EQ(count(sql::like("msg"), sql::likeAnywhere("_")), 1u);
    EXPECT_EQ(count(sql::contains("msg"), "'s"), 1u);
    // prefix compares the first two characters, so a two-character search word matches only the
    // message that starts with it.
    EXPECT_EQ(count(sql::prefix("msg", 2), "成功"), 1u);
    EXPECT_EQ(sql::fetchAll(c, "select id from mbsms order by id desc" + sql::top(2)).rows.size(), 2u);
    // The value that reads like a statement is bound as plain text: it matches no row, and the
    // table and its four rows are still there afterwards.
    EXPECT_TRUE(sql::execute(c, "delete from mbsms where msg = ?", { "it's_here'; drop table mbsms; --" }));
    EXPECT_EQ(sql::fetchAll(c, "select id from mbsms").rows.size(), 4u);
}

TEST(Database, RepliesKeepTheirRowsWithOrWithoutAContact)
{
    test::TempFolder dir;
    Database db(dir.file("db.db"));
    QSqlDatabase c = db.connection();
    sql::execute(c, "insert into telbook (uid, mobno, tname) values (?, ?, ?)", { "u", "13800138000", "张三" });
    sql::execute(c, "insert into backsms (uid, mobno, msg) values (?, ?, ?)", { "u", "13800138000", "好的" });
    sql::execute(c, "insert into backsms (uid, mobno, msg) values (?, ?, ?)", { "u", "13900139000", "收到" });
    // The replies joined to the contact book keep every reply; the number with no contact gets an
    // empty name instead of being dropped.
    const sql::Rows rows = sql::fetchAll(c,
        "select backsms.mobno, telbook.tname from " + sms::repliesWithNames() + " where backsms.uid = ? order by bid",
        { "u" });
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0], QStringList({ "13800138000", "张三" }));
    EXPECT_EQ(rows.rows[1], QStringList({ "13900139000", "" }));
    // deleteFrom gives the delete statement for the table, and only the reply from the unknown
    // number goes.
    EXPECT_TRUE(sql::execute(c, sql::deleteFrom("backsms") + " where mobno = ?", { "13900139000" }));
    EXPECT_EQ(sql::fetchAll(c, "select bid from backsms").rows.size(), 1u);
}

TEST(Database, EachThreadHasItsOwnConnectionWhichItsGuardCloses)
{
    test::TempFolder dir;
    Database db(dir.file("db.db"));
    const QString mainName = db.connection().connectionName();
    bool workerOk = false;
    QString workerName;
    QThread* worker = QThread::create([&] {
        // The guard opens this thread's own connection and, when the thread ends, removes it from
        // Qt's registry, which the check below relies on.
        ThreadConnection guard(db);
        QSqlDatabase c = guard.connection();
        workerName = c.connectionName();
        workerOk = sql::execute(c, "insert into send (uid, num) values (?, ?)", { "w", 5 });
    });
    worker->start();
    worker->wait();
    // The thread object is deleted only after wait(), once the lambda and its guard have finished.
    delete worker;
    EXPECT_TRUE(workerOk);
    EXPECT_NE(workerName, mainName);
    EXPECT_FALSE(QSqlDatabase::contains(workerName)) << "the worker's guard closed what it opened";
    {
        // A guard on a thread whose connection was already open must leave that connection open
        // when it goes out of scope.
        ThreadConnection guard(db); // the user-interface thread's connection was open before
    }
    EXPECT_TRUE(QSqlDatabase::contains(mainName));
    EXPECT_TRUE(db.connection().isOpen());
    EXPECT_EQ(sql::fetchAll(db.connection(), "select num from send where uid = ?", { "w" }).rows.size(), 1u);
}

TEST(Database, NotADatabaseIsNeverOverwritten)
{
    test::TempFolder dir;
    const QByteArray content("this is a letter, not a database\n");
    test::writeFile(dir.file("db.db"), content);
    // prepareDatabaseFile must neither replace nor compact a file that is not SQLite; later
    // statements fail and its bytes stay as they were.
    prepareDatabaseFile(dir.path());
    Database db(dir.file("db.db"));
    QSqlDatabase c = db.connection();
    EXPECT_FALSE(sql::execute(c, "insert into send (uid) values (?)", { "u" }));
    EXPECT_FALSE(sql::fetchAll(c, "select * from send").ok);
    EXPECT_EQ(test::readFile(dir.file("db.db")), content);
    EXPECT_FALSE(QFileInfo::exists(dir.file("tmpDB.mdb")));
}

TEST(StartupDatabase, SpareCopyOnlyReplacesAMissingFile)
{
    {
        test::TempFolder dir;
        {
            // The spare copy is built as a real database in its own scope, so it is closed and
            // written out before its bytes are read.
            Database spare(dir.file("db.bak"));
            sql::execute(spare.connection(), "insert into send (uid) values (?)", { "spare" });
        }
        const QByteArray spare = test::readFile(dir.file("db.bak"));
        // With no db.db present, the spare is moved into its place byte for byte, and db.bak is
        // gone afterwards.
        prepareDatabaseFile(dir.path());
        EXPECT_EQ(test::readFile(dir.file("db.db")), spare);
        EXPECT_FALSE(QFileInfo::exists(dir.file("db.bak")));
    }
    {
        test::TempFolder dir;
        {
            Database db(dir.file("db.db"));
            sql::execute(db.connection(), "insert into send (uid) values (?)", { "kept" });
        }
        test::writeFile(dir.file("db.bak"), "spare");
        // When db.db exists, the spare is not used and not removed, and db.db keeps its one row.
        prepareDatabaseFile(dir.path());
        EXPECT_EQ(test::readFile(dir.file("db.bak")), "spare");
        Database db(dir.file("db.db"));
        EXPECT_EQ(sql::fetchAll(db.connection(), "select uid from send").rows.size(), 1u);
    }
}

TEST(StartupDatabase, CompactionKeepsTheDataAndShrinksTheFile)
{
    test::TempFolder dir;
    {
        Database db(dir.file("db.db"));
        QSqlDatabase c = db.connection();
        const QString big(2000, QLatin1Char('x'));
        for (int i = 0; i < 1000; ++i)
            sql::execute(c, "insert into send (uid, mobno) values (?, ?)", { i, big });
        sql::execute(c, "delete from send where sid > ?", { 10 });
    }
    const qint64 before = QFileInfo(dir.file("db.db")).size();
    // Compaction runs inside prepareDatabaseFile, and the resulting file must keep the owner-only
    // permissions and leave no tmpDB.mdb behind.
    prepareDatabaseFile(dir.path());
    const QFileInfo after(dir.file("db.db"));
    EXPECT_LT(after.size(), before);
    EXPECT_FALSE(QFileInfo::exists(dir.file("tmpDB.mdb")));
    EXPECT_EQ(after.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    Database db(dir.file("db.db"));
    EXPECT_EQ(sql::fetchAll(db.connection(), "select sid from send").rows.size(), 10u);
}

TEST(RowSet, HoldsEveryCellAsItWasRead)
{
    test::TempFolder dir;
    Database db(dir.file("db.db"));
    QSqlDatabase c = db.connection();
    const std::vector<QStringList> rows = {
        { "u", "13800138000,13900139000", "会议通知：明天开会", "" },
        { "u", "", "it's \"quoted\"\nand on two lines", "成功" },
        { "u", "1", QString(3000, QChar(0x4e2d)), "失败" },
    };
    for (const QStringList& r : rows)
        sql::execute(c, "insert into send (uid, mobno, msg, tag) values (?, ?, ?, ?)", { r[0], r[1], r[2], r[3] });
    sql::execute(c, "insert into send (uid) values (?)", { "u" }); // the other columns NULL
    // The row set reads the four columns in sid order, so its rows line up with the rows vector,
    // and the fourth row is the one inserted with only uid.
    const sql::RowSet set
        = sql::fetchRowSet(c, "select uid, mobno, msg, tag from send where uid = ? order by sid", { "u" });
    ASSERT_TRUE(set.ok) << set.error.toStdString();
    EXPECT_EQ(set.columns, QStringList({ "uid", "mobno", "msg", "tag" }));
    ASSERT_EQ(set.rowCount(), 4);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(set.row(r), rows[size_t(r)]) << r;
    // NULL cells read back as empty strings.
    EXPECT_EQ(set.row(3), QStringList({ "u", "", "", "" }));
    // Asking past the last row or the last column returns a null string rather than failing.
    EXPECT_EQ(set.text(4, 0), QString()) << "past the last row";
    EXPECT_EQ(set.text(0, 4), QString()) << "past the last column";
    EXPECT_EQ(set.text(0, set.columnOf("msg")), "会议通知：明天开会");

    EXPECT_FALSE(sql::fetchRowSet(c, "select nothing from nowhere").ok);
    int asked = 0;
    // The stop callback answers true the first time it is asked, so the fetch is abandoned and
    // reported as not ok instead of returning a partial set.
    const sql::RowSet stopped = sql::fetchRowSet(c, "select uid from send", {}, [&] { return ++asked > 0; });
    EXPECT_FALSE(stopped.ok);
    // fromRows turns an already fetched Rows into a RowSet with the same cells in the same order.
    EXPECT_EQ(
        sql::RowSet::fromRows(sql::fetchAll(c, "select uid, mobno, msg, tag from send order by sid")).row(2), rows[2]);
}

// Cells of every length, empty ones and ones longer than a piece of the text among them, over
// many pieces: each reads back as it went in, and a copy shares what it holds.
TEST(RowSet, KeepsEveryCellWholeAcrossThePiecesOfItsText)
{
    sql::RowSet set({ "a", "b", "c" });
    std::vector<QString> cells;
    // 60000 cells over three columns make 20000 rows; cell i lands at row i / 3, column i % 3, so
    // cell 7 is row 2, column 1.
    for (int i = 0; i < 60000; ++i) {
        QString cell;
        // The empty-cell test comes first, so i = 17 is empty even though 17 % 5000 == 17; the
        // first long cell is i = 5017, with 1048576 + 5017 % 11 = 1048577 characters.
        if (i % 7 == 3)
            cell = QString();
        else if (i % 5000 == 17)
            cell = QString(3 * 1024 * 1024 / 3 + i % 11, QChar(0x4e2d)); // three bytes a character: over 1 MiB
        else
            cell = QString::number(i) + QString(i % 97, QChar(i % 2 ? 'x' : 0x00e9));
        cells.push_back(cell);
        set.appendCell(cell);
    }
    // squeeze() comes before the copy, so the copy must read every cell correctly after the set's
    // storage has been trimmed.
    set.squeeze();
    const sql::RowSet copy = set;
    ASSERT_EQ(copy.rowCount(), 20000);
    for (int i = 0; i < 60000; ++i)
        ASSERT_EQ(copy.text(i / 3, i % 3), cells[size_t(i)]) << i;
    size_t text = 0;
    for (const QString& c : cells)
        text += size_t(c.toUtf8().size());
    // The bound allows the UTF-8 text plus an eighth of it, four bytes per cell for offsets and 64
    // KiB of fixed overhead.
    EXPECT_LT(set.memoryBytes(), text + text / 8 + 60000 * 4 + 64 * 1024) << "no more room than the text and offsets";
}

TEST(RowSet, ReadsFromTheEngineWhatTheDriverReads)
{
    test::TempFolder dir;
    Database db(dir.file("db.db"));
    QSqlDatabase c = db.connection();
    ASSERT_TRUE(sql::execute(c, "create table t (i integer, r real, s text, b blob, n text)"));
    // Each row mixes the types and edge values the reader must keep as-is: -9007199254740993 is
    // one past 2^53, so it survives only if read as an integer and not through a double, along
    // with raw bytes, null and empty strings and an empty blob.
    const QVariantList rows[] = {
        { 7, 0.1, "会议通知", QByteArray("\x00\xff\x41", 3), QVariant() },
        { -9007199254740993LL, 1.0, "it's \"q\"\nline", QByteArray(), "x" },
        { 0, 1e20, QString(), QByteArray("plain"), QVariant() },
        { 42, -2.5, QString(2000, QChar(0x4e2d)), QVariant(), "" },
    };
    for (const QVariantList& r : rows)
        ASSERT_TRUE(sql::execute(c, "insert into t values (?, ?, ?, ?, ?)", r));
    const struct {
        const char* statement;
        QVariantList values;
    } cases[] = {
        { "select i, r, s, b, n from t order by rowid", {} },
        { "select * from t where i > ? order by i desc", { 0 } },
        { "select * from t where i = ?", { -9007199254740993LL } },
        { "select s, i from t where r < ? and s <> ?", { 0.5, QString("x") } },
        { "select t.i as \"a.b\", count(*), max(r) / 3, null, ? as p from t group by i", { true } },
        { "select * from t where b = ?", { QByteArray("plain") } },
        { "select * from t where n is ? and i = ?", { QVariant(), 7u } },
        { "select i from t where s is ? or b is ?", { QString(), QByteArray() } },
        { "select i from t where s = ? or n = ?", { QString(""), QString("") } },
        { "select * from t where i = 99", {} },
    };
    for (const auto& k : cases) {
        // Each statement is read twice, once by the direct reader and once through the Qt driver;
        // columns, row count and every row must agree.
        const sql::RowSet direct = sql::fetchRowSet(c, k.statement, k.values);
        const sql::RowSet driver = sql::fetchRowSetThroughDriver(c, k.statement, k.values);
        ASSERT_TRUE(direct.ok) << k.statement << ": " << direct.error.toStdString();
        ASSERT_TRUE(driver.ok) << k.statement;
        EXPECT_EQ(direct.columns, driver.columns) << k.statement;
        ASSERT_EQ(direct.rowCount(), driver.rowCount()) << k.statement;
        for (int r = 0; r < direct.rowCount(); ++r)
            EXPECT_EQ(direct.row(r), driver.row(r)) << k.statement << " row " << r;
    }
    // A real stored as 1.0 reads back as "1", the same text the driver gives.
    EXPECT_EQ(sql::fetchRowSet(c, "select r from t order by rowid").row(1), QStringList({ "1" }));

    // Faults are told, never a partial listing taken for a whole one.
    for (const auto& bad : { std::pair<const char*, QVariantList> { "select * from t where i = ?", {} },
             { "select * from t where i = ?", { 1, 2 } }, { "select nothing from nowhere", {} }, { "", {} } }) {
        const sql::RowSet set = sql::fetchRowSet(c, bad.first, bad.second);
        EXPECT_FALSE(set.ok) << bad.first;
        EXPECT_FALSE(set.error.isEmpty()) << bad.first;
    }
}
