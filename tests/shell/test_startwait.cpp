// The wait for a team's database server at start: the attempt runs off the window thread, a window
// says what the start waits for when it takes a moment, and the user may leave meanwhile.
#include "client/core/appcontext.h"
#include "client/shell/startup.h"
#include "client/shell/startwait.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace tandrel;

namespace {

// Returns the visible top-level widget named "startwait" as a dialog, or null when none is shown.
// A hidden one with that name does not count, so the tests can check both that the wait window
// appears and that it is gone once the wait returns.
QDialog* waitWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("startwait") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    }
    return nullptr;
}

// Runs `step` on the window thread every few milliseconds until it returns true.
void whenReady(const std::function<bool()>& step)
{
    // The timer has no parent and deletes itself once step succeeds. The step is copied into the
    // slot, so it outlives the caller's function reference. It fires only while an event loop
    // turns on this thread, here the one inside waitShowing.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (step())
            timer->deleteLater();
    });
    timer->start(5);
}

} // namespace

TEST(StartWait, AQuickAttemptShowsNoWindowAndALongOneSaysWhatItWaitsFor)
{
    // Without the last argument, a quick attempt's result comes back as a filled optional, false
    // as well as true, and no window is left showing.
    EXPECT_EQ(waitShowing(QStringLiteral("正在连接"), [] { return true; }), std::optional<bool>(true));
    EXPECT_EQ(waitShowing(QStringLiteral("正在连接"), [] { return false; }), std::optional<bool>(false));
    EXPECT_EQ(waitWindow(), nullptr);

    // An attempt that goes on until the window has been seen: the event loop turns meanwhile.
    std::atomic<bool> release { false };
    // Only the timer writes seen, and it does so on the window thread. The flag is atomic because
    // the attempt spins on it on another thread.
    QString seen;
    whenReady([&] {
        QDialog* window = waitWindow();
        if (!window)
            return false;
        seen = window->findChild<QLabel*>(QStringLiteral("waittext"))->text();
        release = true;
        return true;
    });
    const std::optional<bool> reached = waitShowing(
        QStringLiteral("正在连接数据库服务器 127.0.0.1:5432/team，请稍候…"),
        [&] {
            // The attempt returns only after the poller has found the window. So the test passes
            // only if the window shows while the attempt blocks and the window thread keeps
            // handling timers meanwhile.
            while (!release)
                std::this_thread::yield();
            return true;
        },
        0);
    EXPECT_EQ(reached, std::optional<bool>(true));
    EXPECT_EQ(seen, QStringLiteral("正在连接数据库服务器 127.0.0.1:5432/team，请稍候…"));
    EXPECT_EQ(waitWindow(), nullptr) << "the window goes with the wait";
}

TEST(StartWait, LeavingEndsTheStartOnceTheAttemptHasEnded)
{
    std::atomic<bool> release { false };
    std::atomic<bool> attemptEnded { false };
    whenReady([&] {
        QDialog* window = waitWindow();
        if (!window)
            return false;
        auto* leave = window->findChild<QPushButton*>(QStringLiteral("btquit"));
        leave->click();
        // One click disables the leave button and swaps the label to the leaving text, both before
        // the attempt is released.
        EXPECT_FALSE(leave->isEnabled());
        EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("waittext"))->text(), QStringLiteral("正在退出，请稍候…"));
        release = true;
        return true;
    });
    const std::optional<bool> reached = waitShowing(
        QStringLiteral("正在连接"),
        [&] {
            while (!release)
                std::this_thread::yield();
            attemptEnded = true;
            return true;
        },
        0);
    // The attempt itself returned true, yet leaving turns the result into an empty optional.
    EXPECT_FALSE(reached.has_value()) << "the user left";
    EXPECT_TRUE(attemptEnded) << "the attempt is waited for, not left running";
}

TEST(StartWait, AServerThatCannotBeReachedIsToldAfterTheWait)
{
    test::TempFolder dir;
    quint16 port = 0;
    {
        QTcpServer closed; // a loopback port that nothing listens on once this is gone
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    test::writeFile(dir.file("pelto.ini"),
        QStringLiteral("[store]\nengine=postgres\nhost=127.0.0.1\nport=%1\ndatabase=team\n").arg(port).toUtf8());
    test::RecordingDialogs dialogs;
    QStringList waitedFor;
    Qt::HANDLE attemptThread = nullptr;
    {
        AppContext context(dir.path(), dialogs);
        // The callback records the wait text and runs the attempt through waitShowing, noting the
        // thread it ran on. Nothing listens on the port, so the store is reported unusable.
        EXPECT_FALSE(storeUsableAtStart(
            context.database(), dialogs, [&](const QString& text, const std::function<bool()>& attempt) {
                waitedFor << text;
                return waitShowing(text, [&] {
                    attemptThread = QThread::currentThreadId();
                    return attempt();
                });
            }));
    }
    // Exactly one wait happened, and its text carries the host, port and database from the ini.
    EXPECT_EQ(waitedFor, QStringList { QStringLiteral("正在连接数据库服务器 127.0.0.1:%1/team，请稍候…").arg(port) });
    EXPECT_NE(attemptThread, QThread::currentThreadId()) << "the window thread does not connect";
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("127.0.0.1:%1/team").arg(port)))
        << dialogs.lastText().toStdString();
    // Sets the sql layer back to SQLite after a run whose ini chose postgres.
    sql::useEngine(sql::Engine::Sqlite);
}
