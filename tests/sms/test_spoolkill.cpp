// A run of the program killed (kill -9) after the service handed over replies or charged batches,
// before they reached the database, loses none of them: the next start moves them in. The run is a
// child process: this same executable, started with the child's test and told what to do.
#include "client/sms/replies.h"
#include "client/sms/sendjob.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "common/clock.h"
#include "tests/support/databaselock.h"
#include "tests/support/simsupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <cstdio>
#include <gtest/gtest.h>

using namespace tandrel;

namespace {

const char* const kChildTask = "TANDREL_SPOOL_CHILD";

struct QuietSink : SendSink {
    void log(const QString&) override { }
    void setBalance(const QString&) override { }
    void clearNumbers() override { }
};

// The rows the next start takes from the spool: rows, rows that settle intents, and (unless only
// the answered ones count) intents that nothing settles (a batch out when the run ended).
int rowsWaiting(const Spool& spool, bool answeredOnly = false)
{
    const std::vector<SpoolEntry> entries = spool.pending();
    QSet<QString> settled;
    for (const SpoolEntry& entry : entries)
        if (entry.kind == SpoolEntry::Kind::Settled)
            settled.insert(entry.values.value(0).toString());
    int n = 0;
    for (const SpoolEntry& entry : entries) {
        if (entry.kind == SpoolEntry::Kind::Settled)
            n += entry.values.value(1).isNull() ? 0 : 1;
        else if (entry.kind == SpoolEntry::Kind::Intent)
            n += answeredOnly || settled.contains(entry.values.value(0).toString()) ? 0 : 1;
        else
            ++n;
    }
    return n;
}

} // namespace

// The child: against a simulator of its own, fetches 50 replies or sends 3 charged batches while
// another connection holds the database. "refused": the database refuses at once, so everything
// waits in the spool, and the child says "kept" and waits to be killed. "blocked": the database
// write waits on the lock, and the child is killed while it waits. "out": the gateway does not
// answer the first batch, and the child is killed while it waits for the answer.
TEST(SpoolChild, Run)
{
    const QList<QByteArray> task = qgetenv(kChildTask).split(';');
    if (task.size() != 3)
        GTEST_SKIP() << "started by SpoolKill only";
    const QString folder = QString::fromLocal8Bit(task[0]);
    const bool blocked = task[1] == "blocked";
    const bool out = task[1] == "out";
    const bool replies = task[2] == "replies";

    servicesim::Simulator sim;
    ASSERT_TRUE(sim.start());
    servicesim::Account account;
    account.pwd = "p1";
    account.money = 1000;
    for (int i = 0; i < 50; ++i)
        account.replies.push_back(
            "139000000" + std::to_string(10 + i) + "|reply " + std::to_string(i) + "|106900|2026-01-05 09:00:00");
    sim.addAccount("u1", account);
    if (out) {
        servicesim::Reply late = servicesim::Reply::text("000");
        late.delayMs = 600000;
        sim.script("/sys_port/gateway/index.asp", late);
    }

    Database database(folder + QStringLiteral("/db.db"));
    database.connection();
    database.closeThreadConnection();
    database.setBusyTimeoutMs(blocked ? 600000 : 10);
    test::DatabaseLock lock(database.file());
    ASSERT_TRUE(lock.held());

    const QString host = QString::fromStdString(sim.hostPort());
    if (replies) {
        replies::fetchReplies(database, host, "u1", "p1", QDateTime::currentDateTime(), HttpOptions { 2, 30 });
    } else {
        SendInput in;
        in.numbers = QStringLiteral("13800000001\n13800000002\n13800000003");
        in.message = QStringLiteral("hello");
        in.count = QStringLiteral("3");
        in.parts = QStringLiteral("1");
        in.balance = QStringLiteral("100");
        in.price = QStringLiteral("0.1");
        in.uid = QStringLiteral("u1");
        in.pwd = QStringLiteral("p1");
        in.serviceHost = host;
        ManualClock clock;
        QuietSink sink;
        SendOptions options;
        options.batchSize = 1;
        options.http = HttpOptions { 2, out ? 900 : 30 };
        SendJob(in, database, clock, sink, options).run();
    }
    std::fputs("\nkept\n", stdout);
    std::fflush(stdout);
    std::getchar(); // until the parent kills this process
}

TEST(SpoolKill, AKilledRunLosesNothingAndTheNextStartMovesItIn)
{
    const struct {
        const char* mode;
        const char* what;
        const char* table;
        int rows; // kept by the child when it is killed
    } cases[] = {
        { "refused", "replies", "backsms", 50 }, { "blocked", "replies", "backsms", 50 },
        { "refused", "send", "send", 3 },
        { "blocked", "send", "send", 1 }, // killed while the first batch's record waits for the database
        { "out", "send", "send", 1 }, // killed while the first batch waits for its answer
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.what) + ", " + c.mode;
        test::TempFolder folder;
        const QString file = folder.file(QStringLiteral("db.db"));
        Spool spool(Spool::besideDatabase(file));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildTask),
            folder.path() + QLatin1Char(';') + QLatin1String(c.mode) + QLatin1Char(';') + QLatin1String(c.what));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=SpoolChild.Run") });
        ASSERT_TRUE(child.waitForStarted()) << name;

        QByteArray out;
        const bool ready = test::waitUntil(
            [&] {
                out += child.readAllStandardOutput();
                if (QByteArray(c.mode) == "refused")
                    return out.contains("\nkept\n") || child.state() == QProcess::NotRunning;
                if (QByteArray(c.mode) == "out")
                    return !spool.pending().empty() || child.state() == QProcess::NotRunning;
                return rowsWaiting(spool, true) >= c.rows || child.state() == QProcess::NotRunning;
            },
            60000);
        ASSERT_TRUE(ready) << name;
        ASSERT_EQ(child.state(), QProcess::Running) << name << "\n" << out.toStdString();
        EXPECT_EQ(rowsWaiting(spool), c.rows) << name;

        child.kill(); // SIGKILL: nothing of the child's runs after this
        ASSERT_TRUE(child.waitForFinished()) << name;
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << name;

        // The next start.
        Database database(file);
        EXPECT_TRUE(sql::fetchAll(database.connection(), QStringLiteral("select * from ") + QLatin1String(c.table))
                        .rows.empty())
            << name << ": nothing reached the database before the kill";
        const Spool::Moved moved = Spool::moveIn(database);
        EXPECT_TRUE(moved.ok) << name << ": " << moved.error.toStdString();
        EXPECT_EQ(moved.moved, c.rows) << name;
        EXPECT_EQ(int(sql::fetchAll(database.connection(), QStringLiteral("select * from ") + QLatin1String(c.table))
                          .rows.size()),
            c.rows)
            << name;
        EXPECT_TRUE(spool.pending().empty()) << name;
        if (QByteArray(c.what) == "send") {
            // A batch out when the run ended is recorded with its outcome unknown, not sent again blind.
            const auto tags
                = sql::fetchAll(database.connection(), QStringLiteral("select mobno, tag from send order by sid")).rows;
            ASSERT_FALSE(tags.empty()) << name;
            EXPECT_EQ(tags[0],
                (QStringList { QStringLiteral("13800000001"),
                    QByteArray(c.mode) == "out" ? SendJob::unknownTag() : QStringLiteral("成功") }))
                << name;
        }
        database.closeThreadConnection();
    }
}
