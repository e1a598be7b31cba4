// The main window after login, the exit question, the online-service button, the notice loader
// and the update check.
#include "client/fax/tfax_log.h"
#include "client/mms/tform14.h"
#include "client/shell/launcher.h"
#include "client/shell/mainframe.h"
#include "client/shell/startup.h"
#include "client/shell/tform1.h"
#include "client/shell/tform2.h"
#include "client/shell/tform7.h"
#include "client/shell/updatecheck.h"
#include "client/sms/noticeloader.h"
#include "client/sms/tform3.h"
#include "tests/shell/shellfixture.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>

using namespace tandrel;
using namespace tandrel::test;

namespace {

// A Launcher that starts and opens nothing and only records its calls. Both overrides return true,
// so the window under test always sees success. Tests install it through setLauncher.
class RecordingLauncher : public Launcher {
public:
    bool openDocument(const QString& path) override
    {
        // Paths are appended in call order, so a test can check both how many documents were
        // opened and which ones.
        documents << path;
        return true;
    }
    bool startProgram(const QString& program, const QStringList& arguments, const QString& folder) override
    {
        // The program list grows with each call, but lastArguments and lastFolder are overwritten,
        // so they describe only the most recent start.
        programs << program;
        lastArguments = arguments;
        lastFolder = folder;
        return true;
    }
    QStringList documents, programs, lastArguments;
    QString lastFolder;
};

} // namespace

// Tests here use ShellFixture's simulator, dialogs, folder, clock, hub and context, and its
// startClient, login and stopClient.
class MainWindow : public ShellFixture { };

TEST_F(MainWindow, FeatureButtonsShowTheirWindowInThePanelAndMoveTheMarker)
{
    startClient();
    login("alice", "secret99");
    TForm2* main = hub->form2;
    // After login the main window fills the screen's available geometry rather than opening at a
    // fixed size.
    EXPECT_EQ(main->geometry(), main->screen()->availableGeometry()) << "starts filling the work area";
    // Image30 is marked from the start. It is the button for the TForm3 window, as the click
    // further down confirms.
    EXPECT_EQ(main->markedButtonName(), "Image30");

    test::child<QToolButton>(main, "Image24")->click();
    EXPECT_EQ(main->currentFeature(), hub->form7);
    EXPECT_EQ(main->markedButtonName(), "Image24");
    EXPECT_TRUE(hub->form7->isVisible());
    // Only one feature window is visible at a time, so showing TForm7 must hide the TForm3 window
    // that login showed.
    EXPECT_FALSE(hub->find<TForm3>()->isVisible()) << "one feature window at a time";
    // Activating the layout places the feature window at once, so the geometry compared next is
    // the final one.
    child<QWidget>(main, "Panel1")->layout()->activate();
    EXPECT_EQ(hub->form7->geometry(), child<QWidget>(main, "Panel1")->rect());

    test::child<QToolButton>(main, "Image30")->click();
    EXPECT_EQ(main->currentFeature(), hub->find<TForm3>());
    EXPECT_EQ(main->markedButtonName(), "Image30");

    // A window opened by another (the address book handing numbers to the MMS window) moves the
    // marker too.
    hub->showFeature(Feature::Mms);
    // The cast gives both sides of EXPECT_EQ the same pointer type.
    EXPECT_EQ(main->currentFeature(), static_cast<QWidget*>(hub->find<TForm14>()));
    EXPECT_EQ(main->markedButtonName(), "Image5");

    // From the full work area the toggle goes to 800 by 600, and a second toggle returns to the
    // work area.
    main->toggleSize();
    EXPECT_EQ(main->size(), QSize(800, 600));
    main->toggleSize();
    EXPECT_EQ(main->geometry(), main->screen()->availableGeometry());
}

TEST(MainFrame, SizeToggleBetweenWorkAreaAndEightHundredBySixHundred)
{
    const QRect work(0, 0, 1600, 900);
    // With a 1600 by 900 work area, the centred 800 by 600 frame starts at x (1600-800)/2 = 400
    // and y (900-600)/2 = 150.
    EXPECT_EQ(toggledFrame(work, work), QRect(400, 150, 800, 600));
    EXPECT_EQ(toggledFrame(QRect(400, 150, 800, 600), work), work);
    // Only a frame equal to the work area shrinks. Any other frame, such as 1000 by 700, goes back
    // to filling the work area.
    EXPECT_EQ(toggledFrame(QRect(10, 10, 1000, 700), work), work) << "a resized window fills the work area again";
}

TEST(MainFrame, RestoredFrameUnderThePointerAndHeldOnTheWorkArea)
{
    const QRect work(0, 30, 1600, 870);
    // Back to the normal frame; without one (or one larger than the screen), 800 by 600 centred.
    EXPECT_EQ(restoredFrame(QRect(100, 100, 900, 700), work), QRect(100, 100, 900, 700));
    // The work area starts at y 30, so centring gives x 400 and y 30 + (870-600)/2 = 165.
    EXPECT_EQ(restoredFrame(QRect(), work), QRect(400, 165, 800, 600));
    // A 2000-pixel-wide frame does not fit in 1600, so it falls back to the centred default, just
    // like an empty frame.
    EXPECT_EQ(restoredFrame(QRect(0, 0, 2000, 1000), work), QRect(400, 165, 800, 600));
    // The frame keeps its size and y. Its left edge moves from 1550 to 1480, which leaves 120
    // pixels of it inside the 1600-wide area.
    EXPECT_EQ(restoredFrame(QRect(1550, 100, 900, 700), work).topLeft(), QPoint(1600 - 120, 100))
        << "a frame mostly off the screen comes back within reach";
    // A frame lying wholly beyond the work area is not pulled back to an edge. It is replaced by
    // the centred default.
    EXPECT_EQ(restoredFrame(QRect(5000, 100, 900, 700), work), QRect(400, 165, 800, 600))
        << "a frame left on a screen that is gone";
    // A press three quarters along the title keeps its place on the smaller frame.
    EXPECT_EQ(restoredUnderPointer(work, QSize(800, 600), QPoint(1200, 40)), QRect(600, 30, 800, 600));
    // A press at the far left keeps the frame's left edge at 0.
    EXPECT_EQ(restoredUnderPointer(work, QSize(800, 600), QPoint(0, 40)).left(), 0);
    // The title strip never goes above the work area, nor wholly off its sides or bottom.
    const QSize size(800, 600);
    EXPECT_EQ(heldOnWorkArea(QPoint(300, 200), size, work), QPoint(300, 200));
    // A top above the work area is raised to its top, 30.
    EXPECT_EQ(heldOnWorkArea(QPoint(300, -50), size, work), QPoint(300, 30));
    // With an 800 width, a left edge of -680 is as far left as it may go, leaving -680+800 = 120
    // pixels on screen.
    EXPECT_EQ(heldOnWorkArea(QPoint(-900, 200), size, work), QPoint(-680, 200));
    // Symmetrically, the left edge can go no further right than 1600-120 = 1480.
    EXPECT_EQ(heldOnWorkArea(QPoint(1590, 200), size, work), QPoint(1480, 200));
    // The bottom limit keeps 40 pixels of the title strip above the work area's bottom, 30+870 =
    // 900.
    EXPECT_EQ(heldOnWorkArea(QPoint(300, 5000), size, work).y(), 900 - 40);
}

TEST(MainFrame, ChatArgumentsStaySevenWhateverTheAgentCodeAndLoginName)
{
    // Each case pairs the raw agent code and login name with the exact address expected in the
    // fourth argument.
    const struct {
        const char* agentcode;
        const char* uid;
        const char* address;
    } cases[] = {
        { "PELTO", "alice", "http://127.0.0.1:8080/kf.asp?agentcode=PELTO&uid=alice" },
        { "A B", "x\"y", "http://127.0.0.1:8080/kf.asp?agentcode=A%20B&uid=x%22y" },
        { "P&uid=eve", "bob 1 2", "http://127.0.0.1:8080/kf.asp?agentcode=P%26uid%3Deve&uid=bob%201%202" },
        { "\"\"\"", "", "http://127.0.0.1:8080/kf.asp?agentcode=%22%22%22&uid=" },
    };
    for (const auto& c : cases) {
        const QStringList arguments = chatArguments("127.0.0.1:8080", c.agentcode, c.uid);
        // The list always has seven items. Percent-encoding keeps characters like &, =, quotes and
        // spaces inside their own query value, so "P&uid=eve" cannot add a second uid item.
        EXPECT_EQ(arguments, (QStringList { "咨询客服", "'", "'", c.address, "558", "455", "0" }))
            << c.agentcode << " / " << c.uid;
    }
}

TEST_F(MainWindow, RegisteredWindowsComeOnceInTheirOrderAndTheRowFromTheirButtons)
{
    startClient();
    QStringList classes;
    // windows() lists every registered window once, in registration order.
    for (QWidget* window : hub->windows())
        classes << window->metaObject()->className();
    EXPECT_EQ(classes,
        QStringList({ "tandrel::TForm1", "tandrel::TForm2", "tandrel::TForm3", "tandrel::TForm5", "tandrel::TForm6",
            "tandrel::TForm7", "tandrel::TForm4", "tandrel::TForm8", "tandrel::TForm9", "tandrel::TForm10",
            "tandrel::TForm11", "tandrel::Tf_fax", "tandrel::TFAX_log", "tandrel::TForm12", "tandrel::TForm13",
            "tandrel::TForm14", "tandrel::stats::StatsPage", "tandrel::optout::OptOutPage" }));
    QStringList row;
    // The row is read in its shown order. Each name is joined to its tooltip, and bt_chat has an
    // empty tooltip, which leaves only a trailing space.
    for (const QString& name : hub->form2->shownButtonNames())
        row << name + QLatin1Char(' ') + hub->form2->findChild<QToolButton*>(name)->toolTip();
    EXPECT_EQ(row,
        QStringList({ "Image30 短信群发 (Ctrl+1)", "Image5 彩信发送 (Ctrl+2)", "Image29 传真发送 (Ctrl+3)",
            "Image59 语音服务 (Ctrl+4)", "Image28 通讯录 (Ctrl+5)", "Image27 发送记录 (Ctrl+6)",
            "Image26 短语库 (Ctrl+7)", "Image25 回复短信 (Ctrl+8)", "ImageStats 统计 (Ctrl+0)",
            "Image24 系统维护 (Ctrl+9)", "Image23 帮助 (F1)", "Image22 退出 (Ctrl+Q)", "bt_chat " }));
    // The hand-over's names lead to the registered windows.
    EXPECT_EQ(hub->window(Feature::Sms), hub->find<TForm3>());
    EXPECT_EQ(hub->window(Feature::FaxProgress), hub->find<TFAX_log>());
    EXPECT_EQ(hub->window(Feature::Maintenance), hub->form7);
}

TEST_F(MainWindow, TitleStripBehavesAsATitleBar)
{
    startClient();
    login("alice", "secret99");
    TForm2* main = hub->form2;
    const QRect work = main->screen()->availableGeometry();
    // This is an ASSERT because the restore below relies on the window starting maximised.
    ASSERT_TRUE(main->isMaximised());
    // The normal frame is kept smaller than and offset from the work area, so the two states can
    // never compare equal by accident.
    const QRect normal(work.left() + 50, work.top() + 40, 660, 500);
    main->restore();
    main->setGeometry(normal);

    // A double click on the title toggles, both ways, again and again.
    for (int i = 0; i < 2; ++i) {
        // Either part of the title strip (Image11 or the softname label) toggles, and the restore
        // returns exactly to the frame set before.
        QTest::mouseDClick(child<QWidget>(main, "Image11"), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        EXPECT_TRUE(main->isMaximised());
        EXPECT_EQ(main->geometry(), work);
        QTest::mouseDClick(child<QLabel>(main, "softname"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_FALSE(main->isMaximised());
        EXPECT_EQ(main->geometry(), normal);
    }

    // Dragging the maximised window by its title brings back the normal frame under the pointer.
    main->maximise();
    // The press is at the centre of Image11, so a pointer kept in the same spot must fall inside
    // the restored frame.
    const QPoint press(child<QWidget>(main, "Image11")->width() / 2, child<QWidget>(main, "Image11")->height() / 2);
    // The global pointer position is taken before the drag, because the drag moves the window and
    // with it the widget's mapping.
    const QPoint pointer = child<QWidget>(main, "Image11")->mapToGlobal(press);
    QTest::mousePress(child<QWidget>(main, "Image11"), Qt::LeftButton, Qt::NoModifier, press);
    // A move with the button held is enough to leave the maximised state. No release is needed.
    QTest::mouseMove(child<QWidget>(main, "Image11"), press + QPoint(20, 30));
    EXPECT_FALSE(main->isMaximised());
    EXPECT_EQ(main->size(), normal.size());
    EXPECT_TRUE(main->geometry().contains(pointer)) << "the window comes out under the pointer";

    // Dragged far above the screen's top, the screen's edge holds it.
    QTest::mouseMove(child<QWidget>(main, "Image11"), QPoint(10, -3000));
    // However far up the pointer goes, the window's top stops at the work area's top.
    EXPECT_EQ(main->y(), work.top());
    QTest::mouseRelease(child<QWidget>(main, "Image11"), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(main->isMaximised());
}

TEST_F(MainWindow, SizePlaceAndMaximisedStateAreRememberedBetweenStarts)
{
    startClient();
    login("alice", "secret99");
    const QRect work = hub->form2->screen()->availableGeometry();
    const QRect normal(work.left() + 60, work.top() + 40, 700, 520);
    hub->form2->restore();
    hub->form2->setGeometry(normal);
    // The exit button asks a question first. The queued Ok lets it close, which is when the frame
    // and state are stored.
    dialogs.answers.enqueue(Dialogs::Answer::Ok);
    child<QToolButton>(hub->form2, "Image22")->click();
    // The maximised flag is stored as the text "0".
    EXPECT_EQ(setting("mainwindow", "maximized"), "0");

    // A full restart shows that the stored frame is read back on the next start.
    stopClient();
    startClient();
    login("alice", "secret99");
    EXPECT_FALSE(hub->form2->isMaximised());
    EXPECT_EQ(hub->form2->geometry(), normal);

    // Maximised when left; the restore goes back to the frame it had.
    hub->form2->maximise();
    dialogs.answers.enqueue(Dialogs::Answer::Ok);
    child<QToolButton>(hub->form2, "Image22")->click();
    stopClient();
    startClient();
    login("alice", "secret99");
    // A start after leaving maximised comes up maximised, yet it still remembers the earlier
    // normal frame for the next restore.
    EXPECT_TRUE(hub->form2->isMaximised());
    EXPECT_EQ(hub->form2->geometry(), work);
    hub->form2->toggleSize();
    EXPECT_EQ(hub->form2->geometry(), normal);
}

// Only some agent codes show the online-service button. "pelto2" shows that a code merely
// beginning with an offered one is not enough.
TEST_F(MainWindow, OnlineServiceFollowsTheAgentCode)
{
    struct Case {
        QString code;
        bool offered;
    };
    for (const Case& c :
        { Case { "PELTO", true }, Case { "mirvo", true }, Case { "pelto2", false }, Case { "ACME", false } }) {
        SCOPED_TRACE(c.code.toStdString());
        // The code is written before startClient, and stopClient ends each round, so every start
        // reads its own code.
        setSetting("config", "agentcode", c.code);
        startClient();
        login("alice", "secret99");
        EXPECT_EQ(child<QToolButton>(hub->form2, "bt_chat")->isVisible(), c.offered);
        stopClient();
    }
}

TEST_F(MainWindow, ChatProgramStartsWithItsArgumentTextWhenPresent)
{
    startClient();
    // The trailing space in the login name is dropped before it goes into the chat address, which
    // expects uid=alice.
    login("alice ", "secret99");
    RecordingLauncher launcher;
    hub->form2->setLauncher(launcher);

    // Messages left over from login are cleared, so only the chat button's message is compared.
    dialogs.clear();
    child<QToolButton>(hub->form2, "bt_chat")->click();
    // When the program file is missing, nothing is launched and the path that was looked for is
    // reported.
    EXPECT_TRUE(launcher.programs.isEmpty()) << "no chat program beside the client: nothing is started";
    EXPECT_EQ(dialogs.texts(), QStringList { "未找到在线客服程序：" + chatProgramPath(folder.path()) })
        << "but the user is told";
    dialogs.clear();

    // Once the file exists at chatProgramPath, the next click starts it with the recording
    // launcher.
    writeFile(chatProgramPath(folder.path()), "#!/bin/sh\n");
    child<QToolButton>(hub->form2, "bt_chat")->click();
    ASSERT_EQ(launcher.programs, QStringList { chatProgramPath(folder.path()) });
    // The default agent code PELTO goes into the address, built on the simulator's host and port.
    const QString web = QString::fromStdString(sim.hostPort());
    EXPECT_EQ(launcher.lastArguments,
        (QStringList {
            "咨询客服", "'", "'", "http://" + web + "/kf.asp?agentcode=PELTO&uid=alice", "558", "455", "0" }));
    EXPECT_EQ(launcher.lastFolder, context->programFolder());

    EXPECT_TRUE(dialogs.shown.isEmpty());

    // No guide at all: the user is told where it was looked for.
    child<QToolButton>(hub->form2, "Image23")->click();
    // Without any help file, nothing is opened and the expected html path is shown to the user.
    EXPECT_TRUE(launcher.documents.isEmpty());
    EXPECT_EQ(dialogs.texts(), QStringList { "未找到帮助文件：" + folder.file("help/index.html") });
    // Without a help.chm in the working folder the guide beside the program opens.
    dialogs.clear();
    QDir(folder.path()).mkpath("help");
    writeFile(folder.file("help/index.html"), "<html></html>");
    // The help guide opens as a document through the launcher, not as a started program.
    child<QToolButton>(hub->form2, "Image23")->click();
    EXPECT_EQ(launcher.documents, QStringList { folder.file("help/index.html") });
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(MainWindow, ExitKeepsTheTextThenAsks)
{
    startClient();
    login("alice", "secret99");
    // The trailing space is trimmed when the text is stored, as the lasttxt check below shows.
    hub->find<TForm3>()->setMessageText("明天 开会 ");

    dialogs.answers.enqueue(Dialogs::Answer::Cancel);
    child<QToolButton>(hub->form2, "Image22")->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, "真的要退出吗？");
    EXPECT_EQ(dialogs.shown[0].caption, "确认");
    EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::OkCancel);
    EXPECT_TRUE(hub->form2->isVisible()) << "cancelled: the program keeps running";
    // The text is stored before the question is asked, so it is saved even when the exit is
    // cancelled.
    EXPECT_EQ(setting("config", "lasttxt"), "明天 开会") << "stored all the same";

    // A close from the window system asks too.
    dialogs.answers.enqueue(Dialogs::Answer::Cancel);
    // close() runs through the same confirmation, and Cancel keeps the window visible.
    hub->form2->close();
    EXPECT_TRUE(hub->form2->isVisible());
    EXPECT_EQ(dialogs.shown.size(), 2);

    hub->find<TForm3>()->setMessageText("再见");
    dialogs.answers.enqueue(Dialogs::Answer::Ok);
    // Image7 exits too. With Ok both the main window and the login window are hidden.
    child<QToolButton>(hub->form2, "Image7")->click();
    EXPECT_FALSE(hub->form2->isVisible());
    EXPECT_FALSE(hub->form1->isVisible());
    EXPECT_EQ(setting("config", "lasttxt"), "再见");

    // And the next run shows it again.
    stopClient();
    startClient();
    login("alice", "secret99");
    // On the next run the send window is filled with the stored text.
    EXPECT_EQ(hub->find<TForm3>()->messageText(), "再见");
}

TEST_F(MainWindow, NoticeLoaderTurnsLineBreakTagsIntoLines)
{
    sim.withState([](servicesim::ServiceState& s) {
        s.notices = "春节放假通知<br>通道正常";
        return 0;
    });
    BackgroundJobs jobs;
    QObject receiver;
    std::optional<QString> loaded;
    // The loader runs as a background job on the fixture's clock, and its result comes back to the
    // callback through the receiver.
    const load_http_new_Thread loader(QString::fromStdString(sim.hostPort()), HttpOptions(), clock);
    jobs.run<std::optional<QString>>(&receiver, loader, [&](const std::optional<QString>& text) { loaded = text; });
    // waitUntil polls until the callback has run, since the job finishes on another thread.
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }));
    EXPECT_EQ(*loaded, "春节放假通知\n通道正常");
    // The loader pauses for at least a second on the clock before its result arrives.
    EXPECT_GE(clock.sleptMs(), 1000);

    // An unreachable server gives an empty text: the box stays empty.
    loaded.reset();
    // closedPort gives a port nobody listens on. The loader still delivers a value, an empty
    // string rather than nullopt.
    const load_http_new_Thread offline(QStringLiteral("127.0.0.1:%1").arg(closedPort()), HttpOptions(), clock);
    jobs.run<std::optional<QString>>(&receiver, offline, [&](const std::optional<QString>& text) { loaded = text; });
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }));
    EXPECT_EQ(*loaded, "");
}

TEST_F(MainWindow, SendWindowLoadsTheNoticesEachTimeItIsShown)
{
    startClient();
    login("alice", "secret99");
    // Login shows the send window, which makes the first request.
    ASSERT_TRUE(waitUntil([&] { return sim.requests("/softnews.htm").size() == 1; }));
    test::child<QToolButton>(hub->form2, "Image24")->click();
    // Switching away and back shows the send window again, which triggers a second fetch.
    test::child<QToolButton>(hub->form2, "Image30")->click();
    ASSERT_TRUE(waitUntil([&] { return sim.requests("/softnews.htm").size() == 2; }));
    // Waiting for the jobs to finish keeps any notice loader from outliving the test.
    ASSERT_TRUE(waitUntil([&] { return context->jobs().running() == 0; }));
}

// The real clock, which also notes every pause begun by a thread that had been asked to stop
// before its previous pause ended (so that it had a chance to see the stop).
class StopWatchingClock : public Clock {
public:
    QDateTime now() const override { return Clock::system().now(); }
    void sleepMs(int ms) override
    {
        // This flag is per thread, because each job's thread tracks its own previous pause.
        static thread_local bool stopBeforeLastEnd = false;
        // A stop seen at the end of the previous pause, yet followed by another pause, is counted.
        if (stopBeforeLastEnd)
            ++m_afterStop;
        Clock::system().sleepMs(ms);
        // The stop is checked after the sleep, so a stop asked for during this pause is noted for
        // the next one.
        stopBeforeLastEnd = QThread::currentThread()->isInterruptionRequested();
    }
    int pausesAfterStop() const { return m_afterStop.load(); }

private:
    // This is atomic because several job threads may pause at the same time.
    std::atomic<int> m_afterStop { 0 };
};

TEST_F(MainWindow, ClosingWhileBackgroundWorkWaitsEndsAtOnce)
{
    // On the real clock the update check waits five seconds and the notice loader one.
    StopWatchingClock watched;
    // The client is built by hand rather than by startClient, so that it runs on the watching
    // clock.
    context = std::make_unique<AppContext>(folder.path(), dialogs, watched);
    prepareStoreAtStart(*context);
    hub = std::make_unique<WindowHub>(*context);
    hub->createAll();
    hub->form1->show(); // starts the update check
    hub->find<TForm3>()->loadNotices();
    // At least two jobs are running because other windows may start their own loads.
    EXPECT_GE(context->jobs().running(), 2) << "the update check and the notices, besides what windows load";

    stopClient();
    // stopClient asks the jobs to stop. No thread may begin a new pause after it has seen that
    // request.
    EXPECT_EQ(watched.pausesAfterStop(), 0) << "no wait goes on once the jobs are told to stop";
    // Both jobs pause before their requests, so a stop during the pause means neither request is
    // ever made.
    EXPECT_TRUE(sim.requests("/download/belmo.txt").empty());
    EXPECT_TRUE(sim.requests("/softnews.htm").empty());
}

TEST_F(MainWindow, UpdateCheckStartsTheUpdaterWhenTheVersionDiffers)
{
    struct Case {
        std::string file;
        bool starts;
    };
    // The version differs in either direction (4.6 or 4.4) and with CRLF or LF line ends. A
    // missing section or an empty file starts nothing.
    const Case cases[] = {
        { "[Tandrel]\r\nversion=" TANDREL_VERSION "\r\n", false },
        { "[Tandrel]\r\nversion=4.6.0.0\r\n", true },
        { "[Tandrel]\nversion=4.4.0.0", true },
        { "[Tandrel]\n\"version=" TANDREL_VERSION "\"\n", false }, // a quoted item is read without its quotes
        { "version=4.6.0.0", false },
        { "", false },
    };
    // The running test executable is the program whose own version is compared with the file.
    const QString self = QCoreApplication::applicationFilePath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The backup folder is made again in each round, because a check that starts the updater
        // removes it.
        QDir(folder.path()).mkpath("backup/old");
        sim.withState([&](servicesim::ServiceState& s) {
            s.versionFile = c.file;
            return 0;
        });
        GETHTTPThread check(QString::fromStdString(sim.hostPort()), folder.path(), self, HttpOptions(), clock);
        // CheckForUpdate is called directly on this thread and returns whether the updater was
        // started.
        EXPECT_EQ(check.CheckForUpdate(), c.starts);
        EXPECT_EQ(!QDir(folder.file("backup")).exists(), c.starts) << "the updater's work folders are cleared first";
    }

    // Without a version of its own the client checks nothing.
    writeFile(folder.file("plain.bin"), "not a program");
    GETHTTPThread unversioned(
        QString::fromStdString(sim.hostPort()), folder.path(), folder.file("plain.bin"), HttpOptions(), clock);
    // Cleared so the next check must show no request of its own.
    sim.clearRequests();
    EXPECT_FALSE(unversioned.CheckForUpdate());
    EXPECT_TRUE(sim.requests("/download/belmo.txt").empty());
}

TEST_F(MainWindow, UpdateCheckRunsOnceAfterTheLoginWindowAppears)
{
    sim.withState([](servicesim::ServiceState& s) {
        s.versionFile = "[Tandrel]\r\nversion=9.0.0.0\r\n";
        return 0;
    });
    QDir(folder.path()).mkpath("updatedir");
    context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
    prepareStoreAtStart(*context);
    hub = std::make_unique<WindowHub>(*context);
    hub->createAll();
    hub->form1->show();
    ASSERT_TRUE(waitUntil([&] { return !QDir(folder.file("updatedir")).exists(); }));
    EXPECT_GE(clock.sleptMs(), 5000);
    hub->form1->hide();
    hub->form1->show();
    ASSERT_TRUE(waitUntil([&] { return context->jobs().running() == 0; }));
    EXPECT_EQ(sim.requests("/download/belmo.txt").size(), 1u);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the check never says anything";
}
