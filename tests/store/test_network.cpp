// The server store across a network: the scratch server reached through a relay on 127.0.0.1 that
// delays, stalls and cuts the link. A restarted server or an ended session costs no save; while
// the server is away the store says so and fails at once; a record kept meanwhile waits in the
// spool and goes in once the server answers again, without a send; a link that stops answering is
// given up within the time it may stay silent.
#include "client/core/spoolmover.h"
#include "client/sms/smsfeature.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "common/backgroundjob.h"
#include "common/clock.h"
#include "tests/store/storeengines.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/relay.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace tandrel {
namespace {

class NetworkStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<test::ScratchServerDatabase>();
        TANDREL_REQUIRE_SERVER(*server);
        relay = std::make_unique<test::Relay>(server->settings.host + QStringLiteral("/.s.PGSQL.5432"));
        ASSERT_TRUE(relay->listening());
    }
    void TearDown() override
    {
        if (db)
            db->closeThreadConnection();
        db.reset();
        relay.reset();
        server.reset();
        sql::useEngine(sql::Engine::Sqlite);
    }

    // The store through the relay, with short limits so that a stall shows within seconds.
    Database& open(int keepalivesIdle = 10, int statementTimeout = 20)
    {
        StoreSettings settings = server->settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = relay->port();
        settings.connectTimeoutSeconds = 2;
        settings.keepalivesIdleSeconds = keepalivesIdle;
        settings.keepalivesIntervalSeconds = 1;
        settings.keepalivesCount = 1;
        settings.statementTimeoutSeconds = statementTimeout;
        db = std::make_unique<Database>(folder.file(QStringLiteral("db.db")), settings);
        db->setClock(clock);
        return *db;
    }

    bool save(const QString& mobno, QString* error = nullptr)
    {
        return sql::execute(db->connection(),
            QStringLiteral("insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, 1, 'm', '1', ?)"),
            { QStringLiteral("u1"), mobno, QStringLiteral("2026-01-05 09:00:00") }, error);
    }
    int sendRows()
    {
        const sql::Rows rows = sql::fetchAll(db->connection(), QStringLiteral("select count(*) from send"));
        return rows.ok && !rows.rows.empty() ? rows.rows[0][0].toInt() : -1;
    }

    test::TempFolder folder;
    ManualClock clock;
    std::unique_ptr<test::ScratchServerDatabase> server;
    std::unique_ptr<test::Relay> relay;
    std::unique_ptr<Database> db;
};

// The server restarted (every connection cut) or the session ended by the administrator while the
// client was idle: the first save after it goes in.
TEST_F(NetworkStore, TheFirstSaveAfterTheServerCameBackSucceeds)
{
    const struct {
        const char* name;
        bool cut; // else the session is ended on the server
    } cases[] = { { "restart", true }, { "ended session", false } };
    Database& store = open();
    ASSERT_TRUE(store.reachable());
    int saved = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(save(QStringLiteral("1380000000%1").arg(saved)));
        ++saved;
        if (c.cut) {
            relay->cut();
            QTRY_COMPARE_WITH_TIMEOUT(relay->connections(), 0, 5000);
        } else {
            const QString error = server->admin([&](QSqlQuery& q) {
                return q.exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                             "where datname = '%1' and pid <> pg_backend_pid()")
                                  .arg(server->settings.database));
            });
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            QTRY_COMPARE_WITH_TIMEOUT(relay->connections(), 0, 5000);
        }
        QString error;
        EXPECT_TRUE(save(QStringLiteral("1380000000%1").arg(saved), &error)) << error.toStdString();
        ++saved;
        EXPECT_FALSE(store.serverUnreachable());
    }
    EXPECT_EQ(sendRows(), saved);
}

// While the server is away the store says so in Chinese, with libpq's text kept out of the message;
// within the cool-down nothing is tried again, after it the first save goes in.
TEST_F(NetworkStore, AnOutageIsToldAndTheStoreComesBackAfterTheCoolDown)
{
    Database& store = open();
    ASSERT_TRUE(store.reachable());
    relay->setRefusing(true);
    relay->cut();
    QTRY_COMPARE_WITH_TIMEOUT(relay->connections(), 0, 5000);
    QString message;
    EXPECT_FALSE(store.reachable(&message));
    EXPECT_TRUE(store.serverUnreachable());
    EXPECT_TRUE(message.contains(QStringLiteral("无法连接数据库服务器"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("server"))) << message.toStdString();
    QString error;
    EXPECT_FALSE(save(QStringLiteral("13800000001"), &error));

    relay->setRefusing(false);
    EXPECT_FALSE(save(QStringLiteral("13800000002"))) << "tried again within the cool-down";
    clock.advanceMs(Database::kReconnectCoolDownMs);
    EXPECT_TRUE(save(QStringLiteral("13800000003"), &error)) << error.toStdString();
    EXPECT_FALSE(store.serverUnreachable());
    EXPECT_EQ(sendRows(), 1);
}

// A charged record kept during the outage waits in the spool; the mover's probe tells the windows
// the server is away and, once it answers again, moves the record in without any send.
TEST_F(NetworkStore, TheSpoolMovesInWhenTheServerAnswersAgain)
{
    Database& store = open();
    ASSERT_TRUE(store.reachable());
    BackgroundJobs jobs;
    test::RecordingDialogs dialogs;
    SpoolMover mover(store, jobs, clock, dialogs);
    QSignalSpy reachable(&mover, &SpoolMover::serverReachableChanged);

    relay->setRefusing(true);
    relay->cut();
    QTRY_COMPARE_WITH_TIMEOUT(relay->connections(), 0, 5000);
    store.closeThreadConnection();
    const SpoolEntry record = sms::sendRecordEntry(QStringLiteral("u1"), QStringLiteral("13800000009"), 1,
        QStringLiteral("charged"), QStringLiteral("1"), QStringLiteral("2026-01-05 09:00:00"));
    EXPECT_EQ(Spool::keep(store, { record }), Spool::Kept::Spooled);
    EXPECT_TRUE(Spool(store).mayHoldEntries());

    mover.check();
    QTRY_COMPARE_WITH_TIMEOUT(reachable.size(), 1, 10000);
    EXPECT_FALSE(reachable.at(0).at(0).toBool());
    EXPECT_FALSE(mover.serverReachable());

    relay->setRefusing(false);
    clock.advanceMs(SpoolMover::kTickMs);
    mover.check(); // within the cool-down: still away
    QTRY_VERIFY_WITH_TIMEOUT(!mover.probing(), 5000);
    EXPECT_EQ(reachable.size(), 1);
    clock.advanceMs(Database::kReconnectCoolDownMs);
    mover.check();
    QTRY_COMPARE_WITH_TIMEOUT(reachable.size(), 2, 10000);
    EXPECT_TRUE(reachable.at(1).at(0).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!Spool(store).mayHoldEntries() && !mover.moving(), 10000);
    EXPECT_EQ(sendRows(), 1);
}

// A link that stops answering in the middle of a read: the statement fails as a lost connection
// within the time the link may stay silent, instead of hanging its thread.
TEST_F(NetworkStore, AStalledLinkIsGivenUpWithinTheSilentLimit)
{
    Database& store = open(/*keepalivesIdle=*/1, /*statementTimeout=*/0);
    const int limitMs = store.store().silentLinkLimitMs();
    ASSERT_EQ(limitMs, 2000);
    std::atomic<bool> opened { false };
    std::atomic<bool> stalled { false };
    auto read = std::async(std::launch::async, [&] {
        ThreadConnection connection(store);
        QSqlDatabase db = connection.connection();
        opened.store(true);
        if (!db.isOpen())
            return std::pair { false, false };
        while (!stalled.load())
            std::this_thread::yield();
        QSqlQuery q(db);
        const bool ok = q.exec(QStringLiteral("select 1"));
        return std::pair { ok, store.connectionLost(db, q.lastError()) };
    });
    QTRY_VERIFY_WITH_TIMEOUT(opened.load(), 10000);
    relay->setStalled(true);
    stalled.store(true);
    QElapsedTimer waited;
    waited.start();
    const bool ended = read.wait_for(std::chrono::milliseconds(limitMs * 3)) == std::future_status::ready;
    const qint64 took = waited.elapsed();
    relay->setStalled(false); // lets a hanging read end before the test does
    const auto [ok, lost] = read.get();
    EXPECT_TRUE(ended) << "the read still waited after " << took << " ms";
    EXPECT_LT(took, limitMs + 1000);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(lost);
}

// Through a slow link (50 ms a round trip) the work is slower but whole: a read replayed after a
// cut gives the rows.
TEST_F(NetworkStore, ASlowLinkKeepsEveryRow)
{
    relay->setDelayMs(25);
    open();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(save(QStringLiteral("1390000000%1").arg(i)));
    relay->cut();
    QTRY_COMPARE_WITH_TIMEOUT(relay->connections(), 0, 5000);
    EXPECT_EQ(sendRows(), 3);
}

} // namespace
} // namespace tandrel
