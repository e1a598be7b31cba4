// The schema step on files made before it, and the start-up compaction: done only when it gains
// space, and never losing a row whether it ends, fails on a full disk or is killed at any step.
#include "client/store/database.h"
#include "client/store/databasecheck.h"
#include "client/store/sql.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace tandrel::test {
namespace {

// Every row of every table, in key order, as one text: two files hold the same records when
// these are equal.
QString contentOf(const QString& path)
{
    Database db(path);
    QString out;
    for (const QString& table : Database::tableNames()) {
        const sql::Rows rows
            = sql::fetchAll(db.connection(), QStringLiteral("select * from %1 order by rowid").arg(table));
        out += table + QStringLiteral(":") + rows.columns.join(QLatin1Char(',')) + QLatin1Char('\n');
        for (const QStringList& row : rows.rows)
            out += row.join(QLatin1Char('|')) + QLatin1Char('\n');
    }
    db.closeThreadConnection();
    return out;
}

int sendRows(const QString& path)
{
    Database db(path);
    const sql::Rows rows = sql::fetchAll(db.connection(), QStringLiteral("select count(*) from send"));
    db.closeThreadConnection();
    return rows.rows.empty() ? -1 : rows.rows[0][0].toInt();
}

// A database with `kept` records of a few KB each, after `deleted` more were removed: the deleted
// ones leave free pages behind.
void makeFragmented(const QString& path, int kept, int deleted)
{
    Database db(path);
    QSqlDatabase c = db.connection();
    const QString numbers = QString(4000, QLatin1Char('1'));
    c.transaction();
    for (int i = 0; i < kept + deleted; ++i)
        sql::execute(c, QStringLiteral("insert into send (uid, mobno, num, msg, tag) values (?, ?, ?, ?, ?)"),
            { QStringLiteral("u"), numbers + QString::number(i), i, QStringLiteral("第%1批").arg(i),
                QStringLiteral("成功") });
    sql::execute(c, QStringLiteral("insert into telbook (uid, mobno, tname) values (?, ?, ?)"),
        { QStringLiteral("u"), QStringLiteral("13800138000"), QStringLiteral("张三") });
    c.commit();
    sql::execute(c, QStringLiteral("delete from send where num >= ?"), { kept });
    db.closeThreadConnection();
}

TEST(SchemaStep, AnOldFileGetsTheIndexesAndKeepsItsRows)
{
    TempFolder dir;
    const QString path = dir.file("db.db");
    {
        // Made as the earlier schema left it: the tables, one time-ordered index, no version mark.
        Database old(path);
        QSqlDatabase c = old.connection();
        for (const QStringList& row :
            sql::fetchAll(c, "select name from sqlite_master where type = 'index' and sql is not null").rows)
            ASSERT_TRUE(sql::execute(c, "drop index " + row[0]));
        ASSERT_TRUE(sql::execute(c, "CREATE INDEX send_uid ON send(uid, intime)"));
        ASSERT_TRUE(sql::execute(c, "PRAGMA user_version = 0"));
        ASSERT_TRUE(sql::execute(c, "drop table store_version"));
        ASSERT_TRUE(sql::execute(c, "insert into send (uid, msg) values ('u', 'old')"));
        old.closeThreadConnection();
    }
    Database db(path);
    QSqlDatabase c = db.connection();
    QStringList indexes;
    for (const QStringList& row :
        sql::fetchAll(c, "select name from sqlite_master where type = 'index' and name not like 'sqlite_%'").rows)
        indexes << row[0];
    for (const char* wanted : { "send_uid_sid", "backsms_uid", "telbook_uid_mobno", "telbook_uid_id", "tel_pid",
             "mb_id", "mms_list_uid_id", "vlist_uid_vid", "faxlist_uid_fid", "vlog_snum", "faxlog_snum" })
        EXPECT_TRUE(indexes.contains(wanted)) << wanted;
    EXPECT_FALSE(indexes.contains("send_uid")) << "the time-ordered index is replaced";
    EXPECT_EQ(sql::fetchAll(c, "PRAGMA user_version").rows[0][0].toInt(), Database::schemaVersion());
    EXPECT_EQ(Database::storedSchemaVersion(c), Database::schemaVersion());
    EXPECT_EQ(sql::fetchAll(c, "select msg from send").rows, std::vector<QStringList>({ { "old" } }));
    EXPECT_EQ(sql::fetchAll(c, "PRAGMA journal_mode").rows[0][0], "wal");
    EXPECT_EQ(sql::fetchAll(c, "PRAGMA synchronous").rows[0][0], "2") << "FULL: the log is synced at each commit";
}

TEST(Compaction, RuleWeighsTheFreePagesAgainstTheFile)
{
    struct Case {
        qint64 pages, freePages, pageSize;
        bool worth;
    };
    const Case cases[] = {
        { 1000, 0, 4096, false }, // nothing to gain
        { 100000, 20000, 4096, false }, // a fifth of the file: reused by the next inserts
        { 100000, 25000, 4096, true }, // a quarter: 100 MB back
        { 400, 200, 4096, false }, // half the file, but under 1 MiB
        { 600, 300, 4096, true },
        { 0, 0, 4096, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(worthCompacting(c.pages, c.freePages, c.pageSize), c.worth)
            << c.pages << " " << c.freePages << " " << c.pageSize;
}

TEST(Compaction, SkippedOnACompactFileAndDoneOnAFragmentedOne)
{
    TempFolder dir;
    const QString path = dir.file("db.db");
    makeFragmented(path, 400, 0);
    const QByteArray compact = readFile(path);
    EXPECT_EQ(compactDatabase(path), CompactionResult::NotNeeded);
    EXPECT_EQ(readFile(path), compact) << "the file is not touched";

    TempFolder other;
    const QString fragmented = other.file("db.db");
    makeFragmented(fragmented, 200, 600);
    const QString before = contentOf(fragmented);
    const qint64 sizeBefore = QFileInfo(fragmented).size();
    std::vector<CompactionStep> steps;
    EXPECT_EQ(compactDatabase(fragmented, [&](CompactionStep s) { steps.push_back(s); }), CompactionResult::Compacted);
    EXPECT_EQ(steps,
        std::vector<CompactionStep>(
            { CompactionStep::BeforeCopy, CompactionStep::Copied, CompactionStep::Synced, CompactionStep::Renamed }));
    EXPECT_LT(QFileInfo(fragmented).size(), sizeBefore / 2);
    EXPECT_EQ(contentOf(fragmented), before);
    EXPECT_FALSE(QFileInfo::exists(other.file("tmpDB.mdb")));
    EXPECT_TRUE(passesQuickCheck(fragmented));
    EXPECT_EQ(compactDatabase(fragmented), CompactionResult::NotNeeded) << "once compacted, left alone";
}

TEST(Compaction, AFullDiskLeavesTheFileAsItWasAndTheStartGoesOn)
{
    TempFolder dir;
    const QString path = dir.file("db.db");
    makeFragmented(path, 600, 600);
    const QByteArray before = readFile(path);
    // Writing past this size fails as on a full disk (EFBIG instead of ENOSPC): the copy cannot be
    // written whole.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(before.size() / 4);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    prepareDatabaseFile(dir.path());
    const CompactionResult result = compactDatabase(path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, CompactionResult::Failed);
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(QFileInfo::exists(dir.file("tmpDB.mdb")));
    EXPECT_EQ(sendRows(path), 600);
}

// Run by the test below in a process of its own, which kills itself at the step it is told.
TEST(CompactionChild, KillsItselfAtAStep)
{
    const QByteArray folder = qgetenv("TANDREL_COMPACT_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "only run as the child of KilledAtEachStep";
    const int killAt = qEnvironmentVariableIntValue("TANDREL_COMPACT_KILL_AT");
    compactDatabase(QString::fromLocal8Bit(folder) + QStringLiteral("/db.db"), [&](CompactionStep s) {
        if (int(s) == killAt)
            std::raise(SIGKILL);
    });
}

TEST(Compaction, AProcessKilledAtEachStepLeavesAFileWithEveryRow)
{
    for (CompactionStep at :
        { CompactionStep::BeforeCopy, CompactionStep::Copied, CompactionStep::Synced, CompactionStep::Renamed }) {
        SCOPED_TRACE(int(at));
        TempFolder dir;
        const QString path = dir.file("db.db");
        makeFragmented(path, 300, 500);
        const QString before = contentOf(path);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TANDREL_COMPACT_FOLDER"), dir.path());
        env.insert(QStringLiteral("TANDREL_COMPACT_KILL_AT"), QString::number(int(at)));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=CompactionChild.*") });
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "killed at the step";
        EXPECT_TRUE(passesQuickCheck(path));
        EXPECT_EQ(contentOf(path), before);
        // The next start goes on from there: the leftover copy is cleared and the file compacted.
        prepareDatabaseFile(dir.path());
        EXPECT_FALSE(QFileInfo::exists(dir.file("tmpDB.mdb")));
        EXPECT_EQ(contentOf(path), before);
        EXPECT_EQ(compactDatabase(path), CompactionResult::NotNeeded);
    }
}

} // namespace
} // namespace tandrel::test
