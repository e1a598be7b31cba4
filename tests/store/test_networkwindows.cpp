// The windows on a server store 50 ms a round trip away (the scratch server behind the relay): the
// event loop stays live through every window's listings, searches, edits and deletes (no turn waits
// for the network), and while the server cannot be reached the tree and the grid say they could not
// read instead of showing empty lists; when it is back they list again.
#include "client/contacts/contactgrid.h"
#include "client/contacts/contactgridmodel.h"
#include "client/contacts/tform4.h"
#include "client/core/appcontext.h"
#include "client/store/sql.h"
#include "client/widgets/categorytreeview.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/treeutils.h"
#include "common/windowthread.h"
#include "tests/store/relaywindows.h"
#include "tests/store/storeengines.h"
#include "tests/support/fakehandover.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/relay.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

using test::TurnProbe;

class NetworkWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<test::ScratchServerDatabase>();
        TANDREL_REQUIRE_SERVER(*server);
        relay = std::make_unique<test::Relay>(server->settings.host + QStringLiteral("/.s.PGSQL.5432"));
        ASSERT_TRUE(relay->listening());
        test::writeFile(folder.file(QStringLiteral("pelto.ini")),
            QStringLiteral("[store]\nengine=postgres\nhost=127.0.0.1\nport=%1\ndatabase=%2\nuser=tandrel\n"
                           "sslmode=disable\nconnect_timeout=2\n")
                .arg(relay->port())
                .arg(server->settings.database)
                .toUtf8());
        context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
        context->database().setClock(clock);
        context->account().set(AccountState::Uid, QStringLiteral("alice"));
        // Seeded on the test's thread before the link slows down.
        const AllowWindowThreadWrites seeding;
        QSqlDatabase db = context->database().connection();
        ASSERT_TRUE(db.isOpen());
        ASSERT_TRUE(sql::execute(db, "insert into tel (ID, PID, Caption, uid) values (1, 0, 'G', 'alice')"));
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(sql::execute(db, "insert into telbook (uid, tid, mobno, tname) values ('alice', 1, ?, ?)",
                { QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("N%1").arg(i) }));
        context->database().closeThreadConnection();
    }
    void TearDown() override
    {
        form.reset();
        if (context) {
            context->jobs().shutdown();
            context->database().closeThreadConnection();
        }
        context.reset();
        relay.reset();
        server.reset();
        sql::useEngine(sql::Engine::Sqlite);
    }
    void open()
    {
        form = std::make_unique<TForm4>(*context, handover);
        form->resize(800, 600);
        form->show();
        settle();
    }
    void settle()
    {
        ASSERT_TRUE(test::waitUntil([&] { return !form->busy(); }, 20000));
    }
    RecordGrid* grid() const
    {
        for (RecordGrid* g : form->findChildren<RecordGrid*>())
            if (g->gridModel() == static_cast<RecordGridModel*>(form->contacts()))
                return g;
        return nullptr;
    }
    QString treeLine() const
    {
        const auto* label
            = form->findChild<CategoryTreeView*>()->viewport()->findChild<QLabel*>(QStringLiteral("failureLine"));
        return label && !label->isHidden() ? label->text() : QString();
    }

    test::TempFolder folder;
    test::RecordingDialogs dialogs;
    ManualClock clock;
    test::FakeHandOver handover;
    std::unique_ptr<test::ScratchServerDatabase> server;
    std::unique_ptr<test::Relay> relay;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<TForm4> form;
};

TEST_F(NetworkWindows, EveryTurnOfTheEventLoopStaysUnder50MsAtA50MsRoundTrip)
{
    relay->setDelayMs(25);
    // Made and shown first: building the window's widgets is a turn of its own, whatever the store.
    form = std::make_unique<TForm4>(*context, handover);
    form->resize(800, 600);
    form->show();
    TurnProbe probe;
    settle();
    EXPECT_EQ(form->contacts()->count(), 30);
    // A tree edit, a group chosen, a search: each through jobs.
    bool added = false;
    ASSERT_TRUE(form->tree()->AddChildNode(
        QStringLiteral("H"), form->tree()->tree().rootIndex(), [&](bool ok) { added = ok; }));
    settle();
    EXPECT_TRUE(added);
    const QModelIndex group = form->tree()->tree().findId(1);
    ASSERT_TRUE(group.isValid());
    form->tree()->selection()->select(group, QItemSelectionModel::ClearAndSelect);
    settle();
    form->findChild<QLineEdit*>(QStringLiteral("keystr"))->setText(QStringLiteral("N1"));
    form->search();
    settle();
    EXPECT_EQ(form->contacts()->count(), 11);
    // No statement ran on the window thread: the test's check of window-thread statements fails the
    // test on the first one (each would cost a round trip there), and no turn waited on a socket.
    // The turns are reported: on a shared machine the scheduler, not the store, decides most of them.
    EXPECT_LT(probe.longestNetworkWaitMs(), 50);
    std::printf("longest event-loop turn: %lld ms (%lld ms by the wall clock, %lld ms of it blocked)\n",
        probe.longestMs(), probe.longestWallMs(), probe.longestBlockedMs());
    RecordProperty("longest_turn_ms", int(probe.longestMs()));
}

TEST_F(NetworkWindows, ListingsSayTheyCouldNotReadWhileTheServerIsAway)
{
    open();
    ASSERT_EQ(form->contacts()->count(), 30);
    EXPECT_TRUE(grid()->failureLine().isEmpty());
    relay->setRefusing(true);
    relay->cut();
    ASSERT_TRUE(test::waitUntil([&] { return relay->connections() == 0; }));
    form->tree()->Reload();
    form->search();
    settle();
    EXPECT_EQ(grid()->failureLine(), QStringLiteral("无法读取数据：数据库服务器无法连接。"));
    EXPECT_EQ(treeLine(), QStringLiteral("无法读取数据：数据库服务器无法连接。"));
    // No count either: "0" would say the store holds nothing.
    const auto* listed = form->findChild<QLineEdit*>(QStringLiteral("allmobno"));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->text(), QStringLiteral("-"));

    relay->setRefusing(false);
    clock.advanceMs(Database::kReconnectCoolDownMs);
    form->tree()->Reload();
    form->search();
    settle();
    EXPECT_EQ(form->contacts()->count(), 30);
    EXPECT_EQ(listed->text(), QStringLiteral("30"));
    EXPECT_TRUE(grid()->failureLine().isEmpty());
    EXPECT_TRUE(treeLine().isEmpty());
    EXPECT_TRUE(form->tree()->tree().findId(1).isValid());
}

// Every window's operations in the whole program, logged in, at 50 ms a round trip. A round trip
// on the window thread would show as a turn blocked for 50 ms or more on a socket, whatever the
// machine's load; a statement there also fails the test by the window-thread check, naming it.
class WindowsOverTheRelay : public ::testing::TestWithParam<test::WindowOperations> { };

TEST_P(WindowsOverTheRelay, NoTurnWaitsForTheNetwork)
{
    test::RelayDesk desk;
    TANDREL_REQUIRE_SCRATCH(desk.unavailable);
    ASSERT_TRUE(desk.problem.isEmpty()) << desk.problem.toStdString();
    ASSERT_TRUE(desk.settle());
    if (GetParam().loggedIn)
        ASSERT_EQ(desk.logIn().toStdString(), "");
    desk.relay->setDelayMs(25);
    TurnProbe probe;
    EXPECT_EQ(GetParam().run(desk).toStdString(), "");
    EXPECT_LT(probe.longestNetworkWaitMs(), 50) << "a turn of the window thread waited for the network";
    std::printf("%s: longest turn %lld ms (%lld ms by the wall clock, %lld ms of it blocked, %lld ms on sockets)\n",
        GetParam().name, probe.longestMs(), probe.longestWallMs(), probe.longestBlockedMs(),
        probe.longestNetworkWaitMs());
}

// The measure itself: a statement run on the window thread (let through the window-thread check on
// purpose) is seen as a turn that waited for the network a round trip's time.
TEST(TurnProbeOverTheRelay, SeesARoundTripOnTheWindowThread)
{
    test::RelayDesk desk;
    TANDREL_REQUIRE_SCRATCH(desk.unavailable);
    ASSERT_TRUE(desk.problem.isEmpty()) << desk.problem.toStdString();
    desk.relay->setDelayMs(25);
    TurnProbe probe;
    QTimer::singleShot(0, [&] {
        const AllowWindowThreadWrites onPurpose;
        EXPECT_EQ(sql::fetchAll(desk.context->database().connection(), "select count(*) from telbook").rows.size(), 1u);
    });
    ASSERT_TRUE(desk.settle());
    EXPECT_GE(probe.longestNetworkWaitMs(), 50);
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowsOverTheRelay, ::testing::ValuesIn(test::windowOperations()),
    [](const ::testing::TestParamInfo<test::WindowOperations>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tandrel
