/*
 * Drives the fax and voice progress windows against the service simulator and checks how they
 * list, fetch, store and export one task's progress rows. The fixture logs in, routes requests to
 * the simulator, and builds one window of each kind on a shared fake handover. A test then opens a
 * task through the handover and shows the window. The helpers script the rows the simulator hands
 * out, wait for the model to finish loading, and fire the poll timer by hand. Each stored row is
 * listed at once, and every later fetch waits for a timer tick or the refresh button.
 */
#include "client/core/appcontext.h"
#include "client/core/storewriter.h"
#include "client/fax/tfax_log.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/voice/tform13.h"
#include "client/widgets/recordgridmodel.h"
#include "tests/support/controls.h"
#include "tests/support/databaselock.h"
#include "tests/support/fakehandover.h"
#include "tests/support/simclient.h"
#include "tests/support/xlsxreader.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tandrel;
using servicesim::Reply;

namespace {

// Both windows are built once per test on the same context and handover, so openProgress on the
// handover chooses which task and count the next show() displays.
class ProgressViewTest : public test::SimClientTest {
protected:
    // Logging in and serving from the simulator come before the windows are built, so the windows
    // start on the simulated session and service.
    ProgressViewTest()
    {
        logIn();
        serveFromSimulator();
        fax = std::make_unique<TFAX_log>(*context, handover);
        voice = std::make_unique<TForm13>(*context, handover);
    }

    void script(const std::string& task, std::vector<std::string> items)
    {
        // Replaces the simulator's queue of progress items for the task; the trailing 0 only gives
        // the lambda a return value.
        sim.withState([&](servicesim::ServiceState& s) { return s.progress[task] = items, 0; });
    }

    static bool listed(ProgressView& view, int rows)
    {
        // Waits for loading to finish as well as for the count, so a model that is still loading
        // and happens to hold the expected number of rows does not pass.
        return test::waitUntil([&] { return !view.model()->loading() && view.model()->count() == rows; });
    }

    // Fires Timer1 as its tick would and waits for exactly one polled signal, so a test can step
    // through polls one at a time without waiting eight seconds.
    static bool poll(ProgressView& view)
    {
        // The spy is created before the tick so a poll that finishes at once is still counted.
        QSignalSpy done(&view, &ProgressView::polled);
        QMetaObject::invokeMethod(
            test::child<QTimer>(&view, "Timer1"), "timeout", Qt::DirectConnection); // as the timer would
        return test::waitUntil([&] { return done.count() == 1; });
    }

    test::FakeHandOver handover;
    std::unique_ptr<TFAX_log> fax;
    std::unique_ptr<TForm13> voice;
};

} // namespace

TEST_F(ProgressViewTest, ShowsStoredRowsAtOnceAndPollsEveryEightSecondsWhileShown)
{
    // One row is already in the database, so the window must list it without any fetch.
    test::seeding([&] {
        return storeProgress(context->database(), faxProgressTable(), QStringLiteral("F1"),
            { { QStringLiteral("0755"), QStringLiteral("45"), QStringLiteral("0.3"), QStringLiteral("成功") } });
    });
    // Two items wait on the simulator; here the first poll adds one row and the refresh adds the
    // other.
    script("F1", { "02088886666|30|0.3|成功", "02088887777|0|0|对方 忙音" });

    // The handover gives the task number F1 and a total of 3, which the window shows in snum_s and
    // allhm.
    handover.openProgress(ProgressKind::Fax, QStringLiteral("F1"), 3);
    fax->show();
    EXPECT_EQ(test::child<QLineEdit>(fax.get(), "snum_s")->text(), QStringLiteral("F1"));
    EXPECT_EQ(test::child<QLineEdit>(fax.get(), "allhm")->text(), QStringLiteral("3"));
    ASSERT_TRUE(listed(*fax, 1));
    // hm counts the rows listed for this task: one stored row so far.
    EXPECT_EQ(test::child<QLineEdit>(fax.get(), "hm")->text(), QStringLiteral("1"));
    EXPECT_TRUE(test::child<QTimer>(fax.get(), "Timer1")->isActive());
    EXPECT_EQ(test::child<QTimer>(fax.get(), "Timer1")->interval(), 8000);
    EXPECT_TRUE(sim.requests("/faxservice/faxlog.asp").empty()); // the first fetch waits for the timer

    // The stored row plus the first fetched item gives 2.
    ASSERT_TRUE(poll(*fax));
    EXPECT_EQ(fax->model()->count(), 2);
    test::child<QPushButton>(fax.get(), "btrefresh")->click();
    // After the refresh the list holds the stored row and both fetched items, 3 in all, and hm,
    // taskCount and doneCount all read 3.
    ASSERT_TRUE(test::waitUntil([&] { return fax->model()->count() == 3; }));
    EXPECT_EQ(test::child<QLineEdit>(fax.get(), "hm")->text(), QStringLiteral("3"));
    EXPECT_EQ(fax->taskNumber(), QStringLiteral("F1"));
    EXPECT_EQ(fax->taskCount(), 3);
    EXPECT_EQ(fax->doneCount(), 3);
    // Row 0 holds the second scripted item, the last to arrive, so the list is ordered newest
    // first.
    EXPECT_EQ(fax->model()->value(0, QStringLiteral("tag")), QStringLiteral("对方 忙音")); // newest first
    EXPECT_EQ(sim.requests("/faxservice/faxlog.asp").back().param("o"), "2026/1/5 9:00:00");

    // Closing hides the window and stops the timer, so a hidden window sends no more polls.
    test::child<QPushButton>(fax.get(), "btclose")->click();
    EXPECT_FALSE(fax->isVisible());
    EXPECT_FALSE(test::child<QTimer>(fax.get(), "Timer1")->isActive());
}

TEST_F(ProgressViewTest, APollNeverOverlapsTheNextAndClosingAbandonsIt)
{
    // Voice task V1 has no stored rows, so the list starts empty.
    handover.openProgress(ProgressKind::Voice, QStringLiteral("V1"), 1);
    voice->show();
    ASSERT_TRUE(listed(*voice, 0));
    // The reply takes 30 s, which keeps the first poll in flight while the test tries to start
    // more.
    Reply slow = Reply::text("000|V1|138|5|0.2|ok\\");
    slow.delayMs = 30000;
    sim.script("/voice_service/vlog.asp", slow);

    // The poll is started directly rather than through the timer.
    voice->poll();
    ASSERT_TRUE(test::waitUntil([&] { return sim.requests("/voice_service/vlog.asp").size() == 1; }));
    // A timer tick and a refresh click while a poll is in flight must not send a second request;
    // the request count checked below stays at 1.
    QMetaObject::invokeMethod(test::child<QTimer>(voice.get(), "Timer1"), "timeout", Qt::DirectConnection);
    test::child<QPushButton>(voice.get(), "btrefresh")->click();
    EXPECT_TRUE(voice->polling());
    voice->close(); // the window stays usable and closes at once
    // After close the window is not both polling and holding a running timer.
    EXPECT_FALSE(voice->polling() && test::child<QTimer>(voice.get(), "Timer1")->isActive());
    EXPECT_EQ(sim.requests("/voice_service/vlog.asp").size(), 1u);
    // The abandoned request ends on its own, and because the window was closed its row is never
    // stored for V1.
    EXPECT_TRUE(test::waitUntil([&] { return !voice->polling(); }));
    EXPECT_TRUE(listProgress(context->database(), voiceProgressTable(), QStringLiteral("V1")).rows.empty());
}

TEST_F(ProgressViewTest, ReopeningForAnotherTaskShowsItsRowsAndTheTwoKindsStayApart)
{
    // The same task number T1 is seeded in both tables: one fax row and two voice rows.
    test::seeding([&] {
        return storeProgress(context->database(), faxProgressTable(), QStringLiteral("T1"),
            { { QStringLiteral("0755"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("ok") } });
    });
    test::seeding([&] {
        return storeProgress(context->database(), voiceProgressTable(), QStringLiteral("T1"),
            { { QStringLiteral("138"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("ok") },
                { QStringLiteral("139"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("ok") } });
    });

    handover.openProgress(ProgressKind::Fax, QStringLiteral("T1"), 1);
    fax->show();
    ASSERT_TRUE(listed(*fax, 1));
    fax->close();
    // Reopening for T2 must drop T1's row from the list and from doneCount, and must take the new
    // total 5 from the handover.
    handover.openProgress(ProgressKind::Fax, QStringLiteral("T2"), 5);
    fax->show();
    ASSERT_TRUE(listed(*fax, 0));
    EXPECT_EQ(test::child<QLineEdit>(fax.get(), "hm")->text(), QStringLiteral("0"));
    EXPECT_EQ(fax->doneCount(), 0) << "the rows of the task before are not counted";
    EXPECT_EQ(test::child<QLineEdit>(fax.get(), "allhm")->text(), QStringLiteral("5"));
    // The timer runs again for the new task, since close stopped it.
    EXPECT_TRUE(test::child<QTimer>(fax.get(), "Timer1")->isActive());

    handover.openProgress(ProgressKind::Voice, QStringLiteral("T1"), 2);
    voice->show();
    // The voice window lists only the two voice rows for T1, not the fax row.
    ASSERT_TRUE(listed(*voice, 2));
    // 139 was stored after 138 and shows first, newest first as in the fax window.
    EXPECT_EQ(voice->model()->value(0, QStringLiteral("vno")), QStringLiteral("139"));
    EXPECT_EQ(voice->windowTitle(), QStringLiteral("任务呼出进度"));
    EXPECT_EQ(fax->windowTitle(), QStringLiteral("发送进度/状态"));
}

// The service hands each progress row out once. Rows a poll brings while another program holds the
// database past the busy time wait in the spool and are listed after a later poll; rows that can be
// kept nowhere (the spool cannot be written either) are told, once while that lasts.
TEST_F(ProgressViewTest, RowsTheLockedDatabaseRefusesWaitOrAreToldOncePerStretch)
{
    // A 10 ms busy time makes a database held by the lock refuse writes almost at once.
    context->database().setBusyTimeoutMs(10);
    context->database().closeThreadConnection();
    handover.openProgress(ProgressKind::Fax, QStringLiteral("F1"), 1);
    fax->show();
    ASSERT_TRUE(listed(*fax, 0));
    int items = 0;
    // Each poll brings one new row.
    auto pollOne = [&] {
        // Each call makes a distinct number, 02088881001, 02088881002 and so on, so every poll
        // brings a row the list has not seen.
        const std::string item = "0208888" + std::to_string(1000 + ++items) + "|30|0.3|成功";
        sim.withState([&](servicesim::ServiceState& s) { return s.progress["F1"].push_back(item), 0; });
        return poll(*fax);
    };
    // Counts how often the store-failure message has been shown.
    auto told = [&] { return dialogs.texts().count(StoreWriter::failureMessage()); };
    const QString spool = Spool::besideDatabase(context->database().file());
    {
        test::DatabaseLock lock(context->database().file());
        ASSERT_TRUE(lock.held());
        // With the database locked, the fetched row is not listed and is written to the spool
        // instead: one pending entry.
        ASSERT_TRUE(pollOne());
        EXPECT_EQ(fax->model()->count(), 0);
        EXPECT_EQ(Spool(spool).pending().size(), 1u);
    }
    // Once the lock is released, the next poll stores the spooled row together with the new one,
    // so 0 + 2 = 2.
    ASSERT_TRUE(pollOne());
    EXPECT_EQ(fax->model()->count(), 2) << "the row that waited goes in with the next";
    EXPECT_EQ(told(), 0);

    QFile::remove(spool);
    // A folder where the spool file belongs makes the spool unwritable, so rows refused now can be
    // kept nowhere.
    ASSERT_TRUE(QDir().mkdir(spool)); // a folder in the spool's place
    {
        test::DatabaseLock lock(context->database().file());
        ASSERT_TRUE(pollOne());
        // Both the database and the spool refuse, so the failure is shown once.
        EXPECT_EQ(told(), 1);
        ASSERT_TRUE(pollOne());
        EXPECT_EQ(told(), 1) << "the same refusal is not told at every poll";
    }
    // The two rows refused while locked are gone; only this poll's row is stored, so the count
    // goes from 2 to 3.
    ASSERT_TRUE(pollOne());
    EXPECT_EQ(fax->model()->count(), 3) << "stored straight in while the spool cannot be written";
    {
        test::DatabaseLock lock(context->database().file());
        ASSERT_TRUE(pollOne());
        // The unlocked poll in between ended the stretch, so the next refusal is shown again,
        // bringing the total to 2.
        EXPECT_EQ(told(), 2) << "a new stretch of refusals is told again";
    }
    // Removes the folder so the spool path is free again after the test.
    QDir(spool).removeRecursively();
}

// An item past its bound is not stored and is told, once while such pages come.
TEST_F(ProgressViewTest, ItemsPastTheirBoundAreToldOncePerStretch)
{
    handover.openProgress(ProgressKind::Voice, QStringLiteral("V1"), 3);
    voice->show();
    ASSERT_TRUE(listed(*voice, 0));
    // Counts the dialogs whose text contains the too-long word.
    auto told = [&] { return dialogs.texts().filter(QStringLiteral("过长")).size(); };
    // The huge item has a 64 KiB number field, past the bound; the good item in the same page must
    // still be stored.
    const std::string huge = "000|V1|" + std::string(64 * 1024, '9') + "|1|0|x\\";
    const std::string good = "000|V1|13800138000|60|0.2|接通\\";
    // Both polls get the same page of one good item followed by one huge item.
    for (int i = 0; i < 2; ++i)
        sim.script("/voice_service/vlog.asp", Reply::text(good + huge));
    ASSERT_TRUE(poll(*voice));
    EXPECT_TRUE(listed(*voice, 1));
    // The first page stores the good item and shows the warning once.
    EXPECT_EQ(told(), 1);
    ASSERT_TRUE(poll(*voice));
    EXPECT_TRUE(listed(*voice, 2));
    // The second page stores its good item as well, making 2 rows, but the stretch of oversized
    // items is not told again.
    EXPECT_EQ(told(), 1) << "the same trouble is not told at every poll";
}

TEST_F(ProgressViewTest, ExportWritesTheTaskRowsUnderFourTitles)
{
    test::seeding([&] {
        return storeProgress(context->database(), faxProgressTable(), QStringLiteral("F1"),
            { { QStringLiteral("0755"), QStringLiteral("45"), QStringLiteral("0.3"), QStringLiteral("成功") },
                { QStringLiteral("0756"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("忙音") } });
    });
    handover.openProgress(ProgressKind::Fax, QStringLiteral("F1"), 2);
    fax->show();
    ASSERT_TRUE(listed(*fax, 2));
    // The file dialog stub answers the export button's save prompt with this path.
    const QString path = folder.file(QStringLiteral("out.xlsx"));
    dialogs.files.enqueue(path);
    test::child<QPushButton>(fax.get(), "btexport")->click();
    ASSERT_TRUE(test::waitUntil([&] { return dialogs.lastText() == QStringLiteral("数据导出成功!"); }));
    const test::Sheet sheet = test::readSheet1(path);
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(sheet.cells.at(QStringLiteral("A1")).text, QStringLiteral("号码"));
    EXPECT_EQ(sheet.cells.at(QStringLiteral("D1")).text, QStringLiteral("状态"));
    // Row 2 holds 0756, the later stored row, so the export keeps the list's newest-first order.
    EXPECT_EQ(sheet.cells.at(QStringLiteral("A2")).text, QStringLiteral("0756"));
    EXPECT_EQ(sheet.cells.count(QStringLiteral("E2")), 0u);
    // One title row plus two data rows across four columns gives A1:D3, and no cell exists in a
    // fifth column.
    EXPECT_EQ(sheet.formattedRange(), QStringLiteral("A1:D3"));
}
