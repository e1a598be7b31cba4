// Another program reading and writing db.db while the client runs (a backup script, a database
// browser, a second copy of the client) must find the client's locks in place whatever the client
// did before: otherwise it takes itself for the only user, checkpoints, and deletes the log the
// client still reads.
#include "client/fax/faxtask.h"
#include "client/sms/replies.h"
#include "client/sms/smsfeature.h"
#include "client/store/database.h"
#include "client/store/databasecheck.h"
#include "client/store/rowset.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/tasks/progresslog.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tandrel;

namespace {

// Asks from another process whether this one holds a lock on the bytes [start, start + length) of
// a file (length 0: to the end): F_GETLK tells another process of every lock that would stand in
// the way of its own write lock, and never a process of its own locks.
bool lockSeenFromOutside(const QString& path, off_t start, off_t length)
{
    const QByteArray native = QFile::encodeName(path);
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe after a fork in a program with threads.
        const int fd = ::open(native.constData(), O_RDWR);
        if (fd < 0)
            ::_exit(2);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = start;
        probe.l_len = length;
        if (::fcntl(fd, F_GETLK, &probe) != 0)
            ::_exit(3);
        ::_exit(probe.l_type != F_UNLCK && probe.l_pid == self ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The locks a WAL connection keeps for its whole life: a read lock in the database file's lock
// range, and the read lock on the shared-memory file's "dead man" byte that tells other programs
// someone still uses the log.
void expectClientLocksSeen(const QString& file, const char* after)
{
    EXPECT_TRUE(lockSeenFromOutside(file, 0, 0)) << "database file lock gone after " << after;
    EXPECT_TRUE(lockSeenFromOutside(file + QStringLiteral("-shm"), 128, 1)) << "log index lock gone after " << after;
}

// Runs work on a thread of its own with its own connection, as a background job does.
void onWorker(const std::function<void()>& work)
{
    std::thread worker(work);
    worker.join();
}

// The sqlite3 command, as a user's script would run it; empty when it is not installed.
QString sqliteCommand()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

QString outside(const QString& file, const QString& statements)
{
    QProcess p;
    p.start(sqliteCommand(),
        { QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), file, statements });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

qint64 count(Database& database, const QString& table)
{
    QSqlQuery q(database.connection());
    if (!q.exec(QStringLiteral("select count(*) from ") + table) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

SpoolEntry sendRecord(int i)
{
    return sms::sendRecordEntry(QStringLiteral("u1"), QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0')), 1,
        QStringLiteral("text %1").arg(i), QStringLiteral("发送成功"),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace

// Every way the program reaches the store from a worker thread, and the checks and copies it makes
// of the file while it runs, leaves the locks of the connection it keeps where they were.
TEST(OutsideProgram, ClientLocksSurviveEveryWayIntoTheStore)
{
    test::TempFolder dir;
    const QString file = dir.file(QStringLiteral("db.db"));
    Database database(file);
    ASSERT_TRUE(database.connection().isOpen());
    ASSERT_GE(count(database, QStringLiteral("send")), 0);
    expectClientLocksSeen(file, "opening");

    const struct {
        const char* what;
        std::function<void()> work;
    } steps[] = {
        { "a worker's connection",
            [&] {
                onWorker([&] {
                    ThreadConnection c(database);
                    ASSERT_TRUE(c.connection().isOpen());
                });
            } },
        { "a listing",
            [&] {
                onWorker([&] {
                    ThreadConnection c(database);
                    const sql::RowSet rows = sql::fetchRowSet(c.connection(), QStringLiteral("select * from send"));
                    EXPECT_TRUE(rows.ok) << rows.error.toStdString();
                });
            } },
        { "records through the spool",
            [&] {
                onWorker([&] {
                    ThreadConnection c(database);
                    EXPECT_EQ(Spool::keep(database, { sendRecord(1) }, true), Spool::Kept::Stored);
                });
            } },
        { "replies",
            [&] {
                onWorker([&] {
                    ThreadConnection c(database);
                    replies::Reply reply;
                    reply.mobno = QStringLiteral("13900000001");
                    reply.msg = QStringLiteral("TD");
                    reply.msp = QStringLiteral("1");
                    reply.intime = QStringLiteral("2026-12-13 10:00:00");
                    EXPECT_EQ(replies::storeReplies(c.connection(), QStringLiteral("u1"), { reply }), 1);
                });
            } },
        { "fax progress",
            [&] {
                onWorker([&] {
                    ThreadConnection c(database);
                    EXPECT_EQ(storeProgress(database, faxProgressTable(), QStringLiteral("F1"),
                                  { { QStringLiteral("01088886666"), QStringLiteral("1"), QStringLiteral("0.3"),
                                      QStringLiteral("成功") } }),
                        1);
                    EXPECT_TRUE(listProgress(database, faxProgressTable(), QStringLiteral("F1")).ok);
                });
            } },
        { "a fax record",
            [&] {
                onWorker([&] {
                    ThreadConnection c(database);
                    FaxRecord record;
                    record.uid = QStringLiteral("u1");
                    record.taskNumber = QStringLiteral("F1");
                    record.count = QStringLiteral("1");
                    EXPECT_TRUE(storeFaxTask(database, record));
                });
            } },
        { "the maintenance backup",
            [&] { onWorker([&] { EXPECT_TRUE(copyDatabase(file, dir.file(QStringLiteral("db.bak")))); }); } },
        { "the schema check", [&] { EXPECT_TRUE(Database::hasProgramSchema(file)); } },
        { "the health check", [&] { EXPECT_EQ(checkDatabaseFile(file).state, DatabaseHealth::State::Usable); } },
    };
    for (const auto& step : steps) {
        step.work();
        expectClientLocksSeen(file, step.what);
    }
}

// What a user saw: another program inserts and counts between the client's sends, and every
// record of the client stays, the file whole.
TEST(OutsideProgram, RecordsAndFileStayWholeUnderOutsideReadsAndWrites)
{
    if (sqliteCommand().isEmpty())
        GTEST_SKIP() << "the sqlite3 command is not installed";
    test::TempFolder dir;
    const QString file = dir.file(QStringLiteral("db.db"));
    Database database(file);
    ASSERT_TRUE(database.connection().isOpen());
    ASSERT_EQ(count(database, QStringLiteral("send")), 0);
    ASSERT_EQ(outside(file,
                  QStringLiteral("insert into send (uid, mobno, num, msg, tag) values ('u1','1',1,'x','y'),"
                                 "('u1','2',1,'x','y'),('u1','3',1,'x','y'),('u1','4',1,'x','y'),"
                                 "('u1','5',1,'x','y'); select count(*) from send;")),
        QStringLiteral("5"));
    for (int i = 1; i <= 3; ++i) {
        // A send's record goes in on the send job's thread, which then lets its connection go.
        onWorker([&] {
            ThreadConnection c(database);
            EXPECT_EQ(Spool::keep(database, { sendRecord(i) }, true), Spool::Kept::Stored);
        });
        EXPECT_EQ(outside(file, QStringLiteral("select count(*) from send;")), QString::number(5 + i));
        // The records window lists on a worker of its own.
        onWorker([&] {
            ThreadConnection c(database);
            const sql::RowSet rows = sql::fetchRowSet(c.connection(), QStringLiteral("select sid from send"));
            EXPECT_TRUE(rows.ok) << rows.error.toStdString();
            EXPECT_EQ(rows.rowCount(), 5 + i);
        });
    }
    EXPECT_EQ(count(database, QStringLiteral("send")), 8);
    database.closeThreadConnection();
    EXPECT_EQ(
        outside(file, QStringLiteral("pragma integrity_check; select count(*) from send;")), QStringLiteral("ok\n8"));
}

// A backup whose target is the database itself, its log or its index (chosen by mistake in the save
// dialog, or through a link) is refused: the copy would take the place of the file the connections
// are on, and what they write next would be lost.
TEST(OutsideProgram, BackupOntoTheDatabasesOwnFilesIsRefused)
{
    test::TempFolder dir;
    const QString file = dir.file(QStringLiteral("db.db"));
    Database database(file);
    ASSERT_TRUE(Spool::keep(database, { sendRecord(1) }, true) == Spool::Kept::Stored);
    ASSERT_TRUE(QFile::link(file, dir.file(QStringLiteral("link.db"))));
    for (const QString& target : { file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"),
             dir.file(QStringLiteral("link.db")), dir.path() + QStringLiteral("/./db.db") }) {
        QString error;
        EXPECT_FALSE(copyDatabase(file, target, &error)) << target.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    ASSERT_TRUE(Spool::keep(database, { sendRecord(2) }, true) == Spool::Kept::Stored);
    EXPECT_EQ(count(database, QStringLiteral("send")), 2);
    database.closeThreadConnection();
    Database reopened(file);
    EXPECT_EQ(count(reopened, QStringLiteral("send")), 2) << "both records are in the file after the refusals";
}
