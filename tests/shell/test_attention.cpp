// What tells the user something while the program is out of sight or asked about: the notification
// at the end of a long send, a second start bringing the running window back, the About box, and
// the guide when no program opens it.
#include "client/shell/launcher.h"
#include "client/shell/startup.h"
#include "client/shell/tform1.h"
#include "client/shell/tform2.h"
#include "client/sms/tform3.h"
#include "client/sms/tform8.h"
#include "client/widgets/jobnotice.h"
#include "tests/shell/shellfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tandrel;
using namespace tandrel::test;

namespace {

// Keeps each notification as "title|text", so tests can check the title with startsWith.
class RecordingNotifier : public Notifier {
public:
    void notify(const QString& title, const QString& text) override { shown << title + QLatin1Char('|') + text; }
    QStringList shown;
};

class Attention : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        startClient();
        login("alice", "secret99");
        ASSERT_TRUE(hub->form2->isVisible());
        // Set after the login, so only notifications from the test body are recorded.
        context->setNotifier(&notifier);
    }

    // Sends one SMS; `whileRunning` runs once the send has started and before its end is seen.
    void sendSms(const std::function<void()>& whileRunning)
    {
        TForm3* sms = hub->find<TForm3>();
        sms->setMessageText(QStringLiteral("明天上午九点开会"));
        auto* inmob = child<QLineEdit>(sms, "inmob");
        inmob->setText(QStringLiteral("13800138000"));
        QTest::keyClick(inmob, Qt::Key_Return);
        bool finished = false;
        // The finished flag is the only way the wait below learns the send ended.
        auto connection = QObject::connect(sms, &TForm3::sendFinished, [&] { finished = true; });
        // The send starts once the cost summary has counted the numbers and been answered.
        auto started = QObject::connect(sms, &TForm3::sendStarted, whileRunning);
        child<QPushButton>(sms, "btsend")->click();
        // Both connections capture locals by reference, so they are dropped before this function
        // returns.
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        QObject::disconnect(connection);
        QObject::disconnect(started);
    }

    // Used only in failure messages; a null widget prints "nothing".
    static QString describeFocus(const QWidget* w) { return w ? w->objectName() : QStringLiteral("nothing"); }

    RecordingNotifier notifier;
};

} // namespace

TEST_F(Attention, ALongSendThatEndsWhileTheWindowIsAwayIsNotified)
{
    // Safely past the long-job threshold, by one second.
    const qint64 longer = LongJobNotice::kLongMs + 1000;
    const struct {
        const char* what;
        qint64 runsMs;
        bool hidden;
        bool minimised;
        bool notified;
    } cases[] = {
        { "long, hidden in the tray", longer, true, false, true },
        { "long, minimised", longer, false, true, true },
        { "long, in sight", longer, false, false, false },
        { "short, hidden", 100, true, false, false },
    };
    // Each case starts from a visible normal window. Only a long send that ends while the window
    // is hidden or minimised should notify once.
    for (const auto& c : cases) {
        notifier.shown.clear();
        hub->form2->showNormal();
        sendSms([&] {
            // The manual clock is moved while the send runs, so the send appears to have taken
            // runsMs.
            clock.advanceMs(c.runsMs);
            if (c.hidden)
                hub->form2->hide();
            if (c.minimised)
                hub->form2->showMinimized();
        });
        EXPECT_EQ(notifier.shown.size(), c.notified ? 1 : 0) << c.what;
        // The guard keeps a missing notification from indexing an empty list after the count check
        // already failed.
        if (c.notified && !notifier.shown.isEmpty())
            EXPECT_TRUE(notifier.shown[0].startsWith(QStringLiteral("发送短信|"))) << qPrintable(notifier.shown[0]);
    }
}

TEST_F(Attention, ALongExportThatEndsWhileTheWindowIsAwayIsNotified)
{
    hub->showFeature(Feature::Records);
    TForm8* records = hub->find<TForm8>();
    ASSERT_NE(records, nullptr);
    const struct {
        const char* what;
        qint64 runsMs;
        bool hidden;
        bool notified;
    } cases[] = {
        { "long, hidden in the tray", LongJobNotice::kLongMs + 1000, true, true },
        { "long, in sight", LongJobNotice::kLongMs + 1000, false, false },
        { "short, hidden", 100, true, false },
    };
    for (const auto& c : cases) {
        notifier.shown.clear();
        // Both are cleared, because the wait below watches fileCaptions and the recorder does not
        // clear them together.
        dialogs.clear();
        dialogs.fileCaptions.clear();
        hub->form2->showNormal();
        // No path is queued, so the save dialog that ends the export is cancelled.
        child<QPushButton>(records, "btexou")->click();
        // The clock moves and the window hides before the workbook is offered, so the export ends
        // while it is away.
        clock.advanceMs(c.runsMs);
        if (c.hidden)
            hub->form2->hide();
        // The workbook is offered once it is built: the save dialog (cancelled here) ends the export.
        ASSERT_TRUE(waitUntil([&] { return !dialogs.fileCaptions.isEmpty(); })) << c.what;
        EXPECT_EQ(notifier.shown.size(), c.notified ? 1 : 0) << c.what;
        if (c.notified && !notifier.shown.isEmpty())
            EXPECT_TRUE(notifier.shown[0].startsWith(QStringLiteral("导出数据|"))) << qPrintable(notifier.shown[0]);
    }
}

TEST_F(Attention, FocusStaysOnThePageThroughASendPressedFromTheKeyboard)
{
    TForm3* sms = hub->find<TForm3>();
    auto* send = child<QPushButton>(sms, "btsend");
    QWidget* focusWhileSending = nullptr;
    // A first send by click, so the second one goes through the same path again, started from the
    // keyboard.
    sendSms([&] {}); // the first send, by a click
    sms->setMessageText(QStringLiteral("明天上午九点开会"));
    auto* inmob = child<QLineEdit>(sms, "inmob");
    inmob->setText(QStringLiteral("13800138000"));
    QTest::keyClick(inmob, Qt::Key_Return);
    // Focus is put on the send button so the Space key presses it.
    send->setFocus(Qt::TabFocusReason);
    bool finished = false;
    QObject::connect(sms, &TForm3::sendFinished, [&] { finished = true; });
    QTest::keyClick(send, Qt::Key_Space);
    // Read straight after the key press, while the send is still running.
    focusWhileSending = hub->form2->focusWidget();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_TRUE(focusWhileSending);
    // During the send, focus must stay inside the SMS page; afterwards it must be back on the
    // button.
    EXPECT_TRUE(sms->isAncestorOf(focusWhileSending))
        << "while sending: " << qPrintable(describeFocus(focusWhileSending));
    EXPECT_EQ(hub->form2->focusWidget(), send)
        << "after the send: " << qPrintable(describeFocus(hub->form2->focusWidget()));
}

TEST_F(Attention, TheAboutBoxNamesTheProgramItsVersionBuildAndLibraries)
{
    child<QToolButton>(hub->form2, "btAbout")->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("关于 Tandrel"));
    const QString text = dialogs.shown[0].text;
    // TANDREL_VERSION is joined to the label at compile time; the Qt entry uses the runtime
    // qVersion.
    for (const QString& part :
        { QStringLiteral("Tandrel"), QStringLiteral("版本 " TANDREL_VERSION), QStringLiteral("构建 "),
            QStringLiteral("Qt ") + QString::fromLatin1(qVersion()) + QStringLiteral(" — LGPL-3.0"),
            QStringLiteral("libcurl"), QStringLiteral("SQLite"), QStringLiteral("OpenSSL") })
        EXPECT_TRUE(text.contains(part)) << qPrintable(part) << " in\n" << qPrintable(text);
    // The window is made active so the F12 key reaches it; the key goes to the focused widget, or
    // to the window when none has focus.
    hub->form2->activateWindow();
    QApplication::setActiveWindow(hub->form2);
    QTest::keyClick(hub->form2->focusWidget() ? hub->form2->focusWidget() : hub->form2, Qt::Key_F12);
    EXPECT_EQ(dialogs.shown.size(), 2) << "F12 opens it too";
}

namespace {

// Refuses every open and start, so help must fall back to telling the user where the guide is.
class RefusingLauncher : public Launcher {
public:
    bool openDocument(const QString&) override { return false; }
    bool startProgram(const QString&, const QStringList&, const QString&) override { return false; }
};

} // namespace

TEST_F(Attention, HelpWithoutAProgramToOpenItSaysWhereTheGuideIs)
{
    RefusingLauncher launcher;
    hub->form2->setLauncher(launcher);
    QDir(folder.path()).mkpath("help");
    // The guide must exist for its path to be named.
    writeFile(folder.file("help/index.html"), "<html></html>");
    child<QToolButton>(hub->form2, "Image23")->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    // The path is expected in native separators.
    EXPECT_TRUE(dialogs.shown[0].text.contains(QDir::toNativeSeparators(folder.file("help/index.html"))))
        << qPrintable(dialogs.shown[0].text);
}

// The desktop's opener may start and only then find no browser: its exit code tells.
TEST(DesktopLauncher, AnOpenerThatEndsWithAnErrorIsReportedAsNotOpened)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    TempFolder bin;
    const QByteArray pathBefore = qgetenv("PATH");
    // PATH holds only the temporary folder, so the xdg-open found is the script written below.
    qputenv("PATH", bin.path().toLocal8Bit());
    // Exit 3 must call the failure callback; exit 0 must not.
    for (const auto& [script, fails] : { std::pair { "exit 3", true }, std::pair { "exit 0", false } }) {
        writeFile(bin.file("xdg-open"), QByteArray("#!/bin/sh\n") + script + "\n");
        QFile::setPermissions(bin.file("xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        bool failed = false;
        bool ended = false;
        Launcher::system().tryOpenDocument(bin.file("index.html"), [&] { failed = true; });
        // The opener's end is seen through the event loop; a moment more lets a late report in.
        waitUntil([&] { return failed; }, fails ? 5000 : 1500);
        ended = true;
        EXPECT_EQ(failed, fails) << script;
        EXPECT_TRUE(ended);
    }
    qputenv("PATH", pathBefore);
#else
    GTEST_SKIP() << "the desktop opener is a program of its own on Linux only";
#endif
}

// A second start from another process: its message, then the running window comes back.
TEST_F(Attention, ASecondStartInAnotherProcessBringsTheRunningWindowBack)
{
    TempFolder runtime;
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    // The guard and the bell use a runtime folder kept apart from the user's, and the child
    // process inherits it.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    {
        // Taken here first, so the child finds the guard held.
        SingleInstanceGuard guard(QStringLiteral("ZavOdid"));
        ASSERT_TRUE(guard.acquire());
        RunningCopyBell bell(guard.name());
        // A ring brings the login window's bringToFront, which should show the hidden main window.
        QObject::connect(&bell, &RunningCopyBell::rung, hub->form1, &TForm1::bringToFront);
        ASSERT_TRUE(bell.listen());
        hub->form2->hide(); // in the tray
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        // The child is this same test binary, running only the disabled test below.
        second.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=SecondStart.DISABLED_RefusedWithItsMessageAndRings"),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        ASSERT_TRUE(second.waitForStarted());
        EXPECT_TRUE(waitUntil([&] { return hub->form2->isVisible(); }, 20000)) << "the running window is back";
        EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
        // Exit code 0 means the child's own assertions passed.
        EXPECT_EQ(second.exitCode(), 0) << "the second start saw the guard taken and said so";
        EXPECT_FALSE(hub->form2->isMinimized());
    }
    qputenv("XDG_RUNTIME_DIR", runtimeBefore);
}

// Run only by the test above, in a process of its own (the runtime folder comes from it).
TEST(SecondStart, DISABLED_RefusedWithItsMessageAndRings)
{
    SingleInstanceGuard guard(QStringLiteral("ZavOdid"));
    RecordingDialogs dialogs;
    // The guard is held by the parent, so this start is refused and shows a single message.
    ASSERT_TRUE(refuseSecondCopy(guard, dialogs));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("软件正在运行！"));
}
