/*
 * Drives the SMS send window through a simulated service and the fixture's context, checking what
 * its controls show, what is posted to the gateway and what lands in the send table. Each test
 * builds a fresh window over the fixture's simulator, database, clock and dialog fakes, with a
 * fake hand-over standing in for the import that passes sheet columns and numbers to the window.
 * Sends start from the send button, and the helper waits until the job has ended and the button is
 * enabled again, so later checks see the finished state. The later tests drive the spool mover,
 * which moves records a locked or refusing database could not take into the send table.
 */
#include "client/core/appcontext.h"
#include "client/numbers/numberlistwidget.h"
#include "client/sheets/sheetcolumns.h"
#include "client/sms/smsfeature.h"
#include "client/sms/tform3.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "common/windowthread.h"
#include "tests/support/controls.h"
#include "tests/support/databaselock.h"
#include "tests/support/fakehandover.h"
#include "tests/support/simclient.h"
#include "tests/support/xlsxreader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tandrel;
using servicesim::Reply;

namespace {

// Send options with short HTTP limits so a silent gateway does not stall a test. The default batch
// of 5000 puts a whole list into one post; passing 1 makes one post per number, so a job can be
// stopped or closed between batches.
SendOptions quickSend(int batchSize = 5000)
{
    SendOptions options;
    options.http = HttpOptions { 2, 2 };
    options.batchSize = batchSize;
    return options;
}

class TForm3Test : public test::SimClientTest {
protected:
    // The hub is made before the window because the window is built with a reference to it; both
    // are held by pointer so a test can destroy the window while the context lives on.
    TForm3Test()
        : SimClientTest("p1", 100)
    {
        hub = std::make_unique<test::FakeHandOver>();
        form = std::make_unique<TForm3>(*context, *hub);
        form->setSendOptions(quickSend());
    }

    // After the base login, sets the account values the expected texts rely on: balance 100, price
    // 0.1 and allowance 70, so two one-part messages cost 0.2 and leave 99.8.
    void logIn()
    {
        AccountState& a = SimClientTest::logIn();
        a.set(AccountState::Money, QStringLiteral("100"));
        a.set(AccountState::SmsPrice, QStringLiteral("0.1"));
        a.set(AccountState::MaxSmsLen, QStringLiteral("70"));
    }

    // Returns true once no job is running and the button is enabled again. This also holds when a
    // dialog answered Cancel and no job started, so callers check what was posted, not only this
    // result; false means the wait ran out.
    bool send()
    {
        control<QPushButton>("btsend")->click();
        return test::waitUntil([&] { return !form->sending() && control<QPushButton>("btsend")->isEnabled(); });
    }

    // The window's control of that name (the test fails when there is none).
    template <typename T> T* control(const char* name) { return test::child<T>(form.get(), name); }
    // The window's number list.
    NumberListWidget* numbers() { return form->findChild<NumberListWidget*>(); }

    // Declared before the window, so the window is destroyed first and never outlives the hub it
    // refers to.
    std::unique_ptr<test::FakeHandOver> hub;
    std::unique_ptr<TForm3> form;
};

} // namespace

// The box keeps the raw typing while messageText() is cleaned: the apostrophe becomes a double
// quote, line breaks are removed and the trailing space is dropped. "it\"s ok" is 7 characters,
// one part.
TEST_F(TForm3Test, TheBoxKeepsWhatIsTypedWhileTheCleanedTextIsCounted)
{
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* box = control<QPlainTextEdit>("txt");
    box->setFocus();
    // A space typed at the end stays, so that the next word does not run into the last one.
    QTest::keyClicks(box, QStringLiteral("it's ok "));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("it's ok "));
    EXPECT_EQ(form->messageText(), QStringLiteral("it\"s ok"));
    EXPECT_EQ(control<QLineEdit>("zf")->text(), QStringLiteral("7"));
    EXPECT_EQ(control<QLineEdit>("sendno")->text(), QStringLiteral("1"));

    // The space typed before the break stays inside the text, while "two\nthree" joins as
    // "twothree", so the cleaned text is 4+1+2+1+4+1+8+1 = 22 characters.
    box->insertPlainText(QStringLiteral("\r\nline two\nthree"));
    QTest::keyClicks(box, QStringLiteral("!"));
    EXPECT_EQ(form->messageText(), QStringLiteral("it\"s ok line twothree!"));
    EXPECT_EQ(control<QLineEdit>("zf")->text(), QStringLiteral("22"));

    // Leaving the box shows the text as it goes out, the caret behind the same characters.
    QTextCursor caret = box->textCursor();
    caret.setPosition(2);
    box->setTextCursor(caret);
    // Moving focus to another control replaces the box's text with the cleaned one; the caret at 2
    // keeps its place because the first two characters do not change.
    control<QPushButton>("btfdy")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("it\"s ok line twothree!"));
    EXPECT_EQ(box->textCursor().position(), 2);

    // Setting the text trims the leading space and the final line break; an empty text counts 0
    // characters and 0 parts.
    form->setMessageText(QStringLiteral(" handed over\n"));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("handed over"));
    form->setMessageText(QString());
    EXPECT_EQ(control<QLineEdit>("zf")->text(), QStringLiteral("0"));
    EXPECT_EQ(control<QLineEdit>("sendno")->text(), QStringLiteral("0"));
}

// The two trailing spaces are counted out (28 characters) and left out of the post, the saved
// record and the box after sending, while the inner spaces go out encoded as %20.
TEST_F(TForm3Test, TextTypedWithSpacesGoesOutAsTypedWithoutTheTrailingOnes)
{
    logIn();
    form->show();
    auto* box = control<QPlainTextEdit>("txt");
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("Hello from the newcomer test  "));
    EXPECT_EQ(control<QLineEdit>("zf")->text(), QStringLiteral("28"));
    form->appendNumbers({ QStringLiteral("13800000001") });
    ASSERT_TRUE(send());
    const auto posts = sim.requests("/sys_port/gateway/index.asp");
    ASSERT_EQ(posts.size(), 1u);
    // The field is matched with '&' on both sides, so nothing may follow the last word inside the
    // posted content.
    EXPECT_NE(posts[0].body.find("&content=Hello%20from%20the%20newcomer%20test&"), std::string::npos) << posts[0].body;
    EXPECT_EQ(box->toPlainText(), QStringLiteral("Hello from the newcomer test"));
    const auto rows = sql::fetchAll(context->database().connection(), QStringLiteral("select msg from send")).rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(0), QStringLiteral("Hello from the newcomer test"));
}

// Before login the labels show their defaults. With the allowance set to 60, a 61-character text
// needs 2 parts; after login the allowance is 70, so a 71-character text is shown against 67 per
// part and still needs 2 parts (67 + 4).
TEST_F(TForm3Test, LabelsFollowTheAccountAndTheAllowance)
{
    EXPECT_EQ(control<QLabel>("maxsmstxt")->text(), QStringLiteral("60"));
    EXPECT_EQ(control<QLabel>("Label15")->text(), QStringLiteral("个字计费，长短信按67个字计费"));
    EXPECT_EQ(control<QLabel>("money")->text(), QStringLiteral("000000.00"));
    EXPECT_EQ(control<QLabel>("uid")->text(), QStringLiteral("Guest"));

    context->account().set(AccountState::MaxSmsLen, QStringLiteral("60"));
    form->setMessageText(QString(61, QLatin1Char('x')));
    EXPECT_EQ(control<QLabel>("maxsmstxt")->text(), QStringLiteral("60"));
    EXPECT_EQ(control<QLineEdit>("sendno")->text(), QStringLiteral("2"));
    EXPECT_EQ(control<QLabel>("Label15")->text(), QStringLiteral("个字计费，长短信按60个字计费"));

    logIn();
    EXPECT_EQ(control<QLabel>("uid")->text(), QStringLiteral("u1"));
    EXPECT_EQ(control<QLabel>("money")->text(), QStringLiteral("100"));
    context->account().set(AccountState::VoicePrice, QStringLiteral(".2"));
    EXPECT_EQ(control<QLabel>("vdj")->text(), QStringLiteral(".2"));
    form->setMessageText(QString(71, QLatin1Char('x')));
    EXPECT_EQ(control<QLabel>("maxsmstxt")->text(), QStringLiteral("67"));
    EXPECT_EQ(control<QLineEdit>("sendno")->text(), QStringLiteral("2"));
}

// The scheduling box stays hidden until the account allows timed sends, and the date stays
// disabled until the box is checked.
TEST_F(TForm3Test, ScheduledControlsFollowThePermission)
{
    EXPECT_TRUE(control<QCheckBox>("chk1")->isHidden());
    context->account().set(AccountState::TimedAllowed, QStringLiteral("true"));
    EXPECT_FALSE(control<QCheckBox>("chk1")->isHidden());
    EXPECT_FALSE(control<QDateEdit>("t_date")->isEnabled());

    // Three clicks leave the box checked, so the controls have to follow each toggle and not only
    // the first one.
    control<QCheckBox>("chk1")->click();
    control<QCheckBox>("chk1")->click();
    control<QCheckBox>("chk1")->click();
    EXPECT_TRUE(control<QComboBox>("t_mm")->isEnabled());
    EXPECT_EQ(control<QComboBox>("t_mm")->count(), 60);
    EXPECT_EQ(control<QComboBox>("t_mm")->currentText(), QStringLiteral("00"));
    EXPECT_EQ(control<QComboBox>("t_hh")->currentText(), QStringLiteral("12"));
    EXPECT_EQ(control<QDateEdit>("t_date")->date(), clock.now().date());

    // Withdrawing the permission hides the controls, and the box that is still checked no longer
    // schedules the send.
    context->account().set(AccountState::TimedAllowed, QStringLiteral("false"));
    EXPECT_TRUE(control<QComboBox>("t_mm")->isHidden());
    EXPECT_FALSE(control<QPushButton>("btfdy")->isHidden());
    EXPECT_FALSE(form->sendInput().scheduled); // a hidden box does not schedule
}

// Two numbers at 0.1 go out in one batch: the log shows batch 1 with 2 messages, the balance drops
// from 100 to 99.8 on the label and in the account, the list is emptied and the message is kept.
TEST_F(TForm3Test, SendShowsTheLogLowersTheBalanceAndEmptiesTheList)
{
    logIn();
    form->setMessageText(QStringLiteral("你好"));
    form->appendNumbers({ QStringLiteral("13800000001"), QStringLiteral("13800000002") });
    EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("2"));
    QSignalSpy finished(form.get(), &TForm3::sendFinished);

    ASSERT_TRUE(send());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(control<QFrame>("Panel2")->isVisibleTo(form.get()));
    EXPECT_TRUE(control<QPushButton>("LbSpeedButton4")->isEnabled());
    EXPECT_EQ(control<QPlainTextEdit>("sendlog")->toPlainText().split(QLatin1Char('\n')),
        (QStringList { QStringLiteral("正在始初化.."), QStringLiteral("正在发送...请勿退出软件..."),
            QStringLiteral("第[ 1 ]次..[ 2 ]条。提交成功!"), QStringLiteral("成功发送 [2] 条  消费 [0.2] 元。"),
            QStringLiteral("任务完成。") }));
    EXPECT_EQ(control<QLabel>("money")->text(), QStringLiteral("99.8"));
    EXPECT_EQ(context->account().value(AccountState::Money), QStringLiteral("99.8"));
    EXPECT_TRUE(control<QPlainTextEdit>("mob")->toPlainText().isEmpty());
    EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("0"));
    EXPECT_EQ(form->messageText(), QStringLiteral("你好"));
    // The batch is stored as a single row, its numbers joined by commas and tagged as sent.
    const auto rows
        = sql::fetchAll(context->database().connection(), QStringLiteral("select mobno, tag from send")).rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList { "13800000001,13800000002", QStringLiteral("成功") }));

    EXPECT_EQ(form->sendLog(), control<QPlainTextEdit>("sendlog")->toPlainText());

    // Closing the log panel also empties the log, both on screen and in sendLog().
    control<QPushButton>("LbSpeedButton4")->click();
    EXPECT_FALSE(control<QFrame>("Panel2")->isVisibleTo(form.get()));
    EXPECT_TRUE(control<QPlainTextEdit>("sendlog")->toPlainText().isEmpty());
    EXPECT_TRUE(form->sendLog().isEmpty());
}

// A "-02" answer is a refusal: the log ends with the error text, the number stays in the list and
// the balance stays at 100. A double click on the panel closes it as well.
TEST_F(TForm3Test, RefusedSendKeepsTheListAndRestoresTheButtons)
{
    logIn();
    form->setMessageText(QStringLiteral("hello"));
    form->appendNumbers({ QStringLiteral("13800000001") });
    sim.script("/sys_port/gateway/index.asp", Reply::text("-02"));
    ASSERT_TRUE(send());
    EXPECT_TRUE(control<QPlainTextEdit>("sendlog")->toPlainText().endsWith(QStringLiteral("错误码：-02或-03！")));
    EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("1"));
    EXPECT_EQ(control<QLabel>("money")->text(), QStringLiteral("100"));
    EXPECT_TRUE(control<QPushButton>("LbSpeedButton4")->isEnabled());

    QTest::mouseDClick(control<QFrame>("Panel2"), Qt::LeftButton);
    EXPECT_FALSE(control<QFrame>("Panel2")->isVisibleTo(form.get()));
}

// 71 characters exceed the allowance of 70, so each of the 3 numbers needs 2 parts and the
// question names 6 messages. The queued Cancel is used up by this first click, so nothing is
// posted and the panel stays closed.
TEST_F(TForm3Test, LongMessageIsConfirmedFirst)
{
    logIn();
    form->setMessageText(QString(71, QLatin1Char('x')));
    form->appendNumbers(
        { QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003") });
    dialogs.answers.enqueue(Dialogs::Answer::Cancel);
    control<QPushButton>("btsend")->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(
        dialogs.shown[0].text, QStringLiteral("短信内容超过 70 个字符，将按 3 x 2 =6条发送和计费。  确认继续发送吗？"));
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("长短信提醒"));
    EXPECT_FALSE(form->sending());
    EXPECT_FALSE(control<QFrame>("Panel2")->isVisibleTo(form.get()));
    EXPECT_TRUE(sim.requests("/sys_port/gateway/index.asp").empty());

    ASSERT_TRUE(send()); // answered OK this time
    EXPECT_EQ(sim.requests("/sys_port/gateway/index.asp").size(), 1u);
    EXPECT_TRUE(
        control<QPlainTextEdit>("sendlog")->toPlainText().contains(QStringLiteral("第[ 1 ]次..[ 6 ]条。提交成功!")));
}

// With one number per batch and the first answer delayed by 300 ms, the window is destroyed while
// that batch is in flight. The job finishes and records that batch as sent, but posts neither of
// the other two.
TEST_F(TForm3Test, ClosingDuringAJobKeepsThePostedBatches)
{
    logIn();
    form->setMessageText(QStringLiteral("hello"));
    form->setSendOptions(quickSend(1));
    form->appendNumbers(
        { QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003") });
    Reply slow = Reply::text("000");
    slow.delayMs = 300;
    sim.script("/sys_port/gateway/index.asp", slow);
    form->send(); // as "发送短信(&G)" does
    ASSERT_TRUE(test::waitUntil([&] { return !sim.requests("/sys_port/gateway/index.asp").empty(); }));
    form.reset(); // the program ends while the first batch is in flight
    context->jobs().shutdown(-1); // and waits for the job, as the context's end does
    const auto rows = sql::fetchAll(context->database().connection(), QStringLiteral("select tag from send")).rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(0), QStringLiteral("成功"));
    EXPECT_EQ(sim.requests("/sys_port/gateway/index.asp").size(), 1u);
}

// Row 1 holds the header, so two numbers fill A1:A3.
TEST_F(TForm3Test, ExportsTheNumberList)
{
    form->appendNumbers({ QStringLiteral("13800000001"), QStringLiteral("13800000002") });
    const QString path = folder.file(QStringLiteral("numbers.xlsx"));
    dialogs.files.enqueue(path);
    control<QPushButton>("LbSpeedButton8")->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("数据导出成功!"));
    const test::Sheet sheet = test::readSheet1(path);
    EXPECT_EQ(sheet.cells.at("A1").text, QStringLiteral("手机号码"));
    EXPECT_EQ(sheet.cells.at("A3").text, QStringLiteral("13800000002"));
    EXPECT_EQ(sheet.formattedRange(), QStringLiteral("A1:A3"));

    // A long file still going into the list is exported whole.
    QStringList many;
    for (int i = 0; i < 30000; ++i)
        many << QString::number(13900000000LL + i);
    const QString file = folder.file(QStringLiteral("many.txt"));
    test::writeFile(file, many.join(QLatin1Char('\n')).toUtf8());
    // The threshold is lowered so that a file of this size goes into the list in the background;
    // the export is started right after loading and must still contain all 30000 numbers, the last
    // being 13900000000 + 29999.
    numbers()->setBackgroundThreshold(16);
    ASSERT_TRUE(numbers()->loadTextFile(file));
    const QString whole = folder.file(QStringLiteral("many.xlsx"));
    dialogs.files.enqueue(whole);
    control<QPushButton>("LbSpeedButton8")->click();
    const test::Sheet longSheet = test::readSheet1(whole);
    EXPECT_EQ(longSheet.formattedRange(), QStringLiteral("A1:A30001"));
    EXPECT_EQ(longSheet.cells.at("A30001").text, QStringLiteral("13900029999"));
}

// A notice added before showing is cleared when the window is shown. The shown signal fires once
// on show and once more on the refresh click, which also empties the box, so it counts 2.
TEST_F(TForm3Test, NoticesAreEmptiedAndAskedForOnShowAndRefresh)
{
    QSignalSpy asked(form.get(), &TForm3::shown);
    form->appendNotice(QStringLiteral("旧消息"));
    form->show();
    EXPECT_TRUE(control<QPlainTextEdit>("info")->toPlainText().isEmpty());
    form->appendNotice(QStringLiteral("欢迎"));
    EXPECT_EQ(control<QPlainTextEdit>("info")->toPlainText(), QStringLiteral("欢迎"));
    EXPECT_EQ(form->notices(), QStringLiteral("欢迎"));
    control<QPushButton>("Label16")->click();
    EXPECT_TRUE(control<QPlainTextEdit>("info")->toPlainText().isEmpty());
    EXPECT_EQ(asked.count(), 2);
}

namespace {

// A spool entry for a send record of account u1; n from 1 to 9 gives an 11-digit number such as
// 13800000001.
SpoolEntry waitingRecord(int n)
{
    return sms::sendRecordEntry(QStringLiteral("u1"), QStringLiteral("1380000000%1").arg(n), 1, QStringLiteral("m"),
        QStringLiteral("成功"), QStringLiteral("2026-01-05 09:00:00"));
}

// Passed as the mover's interval so its own timer never fires during a test, and each attempt
// comes only from the test's calls.
constexpr int kHour = 3600 * 1000;

} // namespace

// Records a locked database refused move in as soon as it takes them again, without a restart or a
// send: the mover looks again after a wait that grows with each refusal. A store that keeps
// refusing is told once in the send window (no message box), and again when the records are in.
TEST_F(TForm3Test, WaitingRecordsMoveInOnceTheStoreTakesThemAndAStoreThatKeepsFailingIsToldOnce)
{
    // A 10 ms busy timeout makes writes to the locked file fail fast rather than wait.
    Database& db = context->database();
    db.connection();
    db.setBusyTimeoutMs(10);
    Spool spool(db);
    ASSERT_TRUE(Spool(db).append({ waitingRecord(1), waitingRecord(2) }));
    auto lock = std::make_unique<test::DatabaseLock>(db.file());
    ASSERT_TRUE(lock->held());
    SpoolMover& mover = context->spoolMover();
    QSignalSpy told(&mover, &SpoolMover::noticeChanged);
    // Asks the mover to look, reports whether it actually started a move, and waits for that move
    // to end.
    auto moveNow = [&] {
        mover.check();
        const bool started = mover.moving();
        EXPECT_TRUE(test::waitUntil([&] { return !mover.moving(); }));
        return started;
    };

    // Starting makes the first attempt right away, which the lock refuses.
    mover.start(kHour); // the ticks are the test's own calls
    ASSERT_TRUE(test::waitUntil([&] { return !mover.moving(); })); // refused once
    EXPECT_FALSE(moveNow()) << "too early";
    // The first wait is one kFirstRetryMs, so one step later the second attempt runs and is
    // refused, doubling the wait to 2 steps.
    clock.advanceMs(SpoolMover::kFirstRetryMs);
    EXPECT_TRUE(moveNow()); // refused twice: the wait doubles
    clock.advanceMs(SpoolMover::kFirstRetryMs);
    EXPECT_FALSE(moveNow());
    EXPECT_TRUE(control<QLabel>("sendstatus")->text().isEmpty());
    // Two steps after the second refusal, the third attempt is refused, which is the first one
    // reported in the status label.
    clock.advanceMs(SpoolMover::kFirstRetryMs);
    EXPECT_TRUE(moveNow()); // the third refusal in a row is told
    EXPECT_EQ(
        control<QLabel>("sendstatus")->text(), QStringLiteral("数据库暂时无法写入，记录已暂存，正在自动重试写入。"))
        << "the store's own English words belong in the log";
    EXPECT_EQ(told.count(), 1);
    // The third refusal doubled the wait to 4 steps; this fourth refusal changes no text and sends
    // no further signal.
    clock.advanceMs(4 * SpoolMover::kFirstRetryMs);
    EXPECT_TRUE(moveNow());
    EXPECT_EQ(told.count(), 1) << "told once, not at every refusal";
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(spool.pending().size(), 2u);

    lock->release();
    // After the fourth refusal the wait is 8 steps. With the lock released, both records move in
    // and the recovered notice replaces the warning, which is the second signal.
    clock.advanceMs(8 * SpoolMover::kFirstRetryMs);
    EXPECT_TRUE(moveNow());
    EXPECT_TRUE(spool.pending().empty());
    EXPECT_EQ(fetch(QStringLiteral("select mobno from send order by sid")).rows.size(), 2u);
    EXPECT_EQ(control<QLabel>("sendstatus")->text(), SpoolMover::recoveredNotice());
    EXPECT_EQ(told.count(), 2);

    // Later refusals start again at the shortest wait; an empty spool costs no move at all.
    EXPECT_FALSE(moveNow());
}

// The mover's own timer finds what waits: no send, fetch or restart is needed.
TEST_F(TForm3Test, TheMoverFindsWaitingRecordsByItself)
{
    // A 10 ms interval lets the mover's own timer find a record appended after it was started.
    Database& db = context->database();
    db.connection();
    context->spoolMover().start(10);
    ASSERT_TRUE(Spool(db).append({ waitingRecord(1) }));
    EXPECT_TRUE(test::waitUntil([&] { return fetch(QStringLiteral("select sid from send")).rows.size() == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return !context->spoolMover().moving(); }));
    EXPECT_TRUE(Spool(db).pending().empty());
}

// Damaged entries the spool passed over are told once, with where their bytes are kept.
TEST_F(TForm3Test, DamagedEntriesOfTheSpoolAreToldOnce)
{
    Database& db = context->database();
    db.connection();
    Spool spool(db);
    ASSERT_TRUE(spool.append({ waitingRecord(1) }));
    // The file size before the second append marks where records 2 and 3 begin.
    const qint64 second = QFileInfo(spool.path()).size();
    ASSERT_TRUE(spool.append({ waitingRecord(2), waitingRecord(3) }));
    QByteArray bytes = test::readFile(spool.path());
    // Flipping a byte 12 bytes into the second append damages record 2 only, so records 1 and 3
    // still move in and the damaged bytes are kept at damagedPath().
    bytes[second + 12] = char(bytes[second + 12] ^ 0x5a);
    test::writeFile(spool.path(), bytes);

    SpoolMover& mover = context->spoolMover();
    mover.start(kHour);
    ASSERT_TRUE(test::waitUntil([&] { return !mover.moving(); }));
    EXPECT_EQ(fetch(QStringLiteral("select mobno from send order by sid")).rows,
        (std::vector<QStringList> { { "13800000001" }, { "13800000003" } }));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text,
        QStringLiteral("记录暂存文件中有损坏的部分，已跳过，其余记录均已保留。损坏的内容另存于：")
            + QDir::toNativeSeparators(spool.damagedPath()));
    // A second look finds the same damage but shows no second message box.
    mover.check();
    EXPECT_TRUE(test::waitUntil([&] { return !mover.moving(); }));
    EXPECT_EQ(dialogs.shown.size(), 1);
}

// A record kept nowhere stops the job: the list keeps only the numbers not posted, after which
// numbers added meanwhile stay.
TEST_F(TForm3Test, AJobStoppedForARecordKeptNowhereLeavesTheUnpostedNumbers)
{
    logIn();
    form->setMessageText(QStringLiteral("hello"));
    form->setSendOptions(quickSend(1));
    form->appendNumbers(
        { QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003") });
    // The database is locked and the spool path is taken by a directory, so the first batch's
    // record can be written neither to the database nor to the spool.
    Database& db = context->database();
    db.setBusyTimeoutMs(10);
    ASSERT_TRUE(QDir().mkdir(Spool(db).path())); // the spool cannot be written
    test::DatabaseLock lock(db.file());
    ASSERT_TRUE(lock.held());

    // Only the first batch is posted before the job stops. Its number leaves the list and its 0.1
    // is charged (100 to 99.9), while numbers 2 and 3 stay.
    ASSERT_TRUE(send());
    EXPECT_EQ(sim.requests("/sys_port/gateway/index.asp").size(), 1u);
    EXPECT_TRUE(control<QPlainTextEdit>("sendlog")->toPlainText().endsWith(SendJob::notRecordedLine(false)));
    EXPECT_EQ(numbers()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList { QStringLiteral("13800000002"), QStringLiteral("13800000003") }));
    EXPECT_EQ(control<QLabel>("money")->text(), QStringLiteral("99.9"));
    // Removes the directory made above.
    QDir().rmdir(Spool(db).path());
}

TEST_F(TForm3Test, FieldsAreInsertedAtTheCaretAndPersonalTextsPreviewedBeforeSending)
{
    logIn();
    const QString insert
        = QStringLiteral("insert into telbook (uid, tid, mobno, tname, othertel, memo) values ('u1', 1, ?, ?, '', '')");
    // Held while seeding the address book from this thread.
    AllowWindowThreadWrites seeding;
    ASSERT_TRUE(sql::execute(
        context->database().connection(), insert, { QStringLiteral("13800000001"), QStringLiteral("张三") }));
    ASSERT_TRUE(sql::execute(
        context->database().connection(), insert, { QStringLiteral("13800000002"), QStringLiteral("李四") }));

    // The menu of 插入字段 offers the address book's fields and puts one where the caret is.
    form->setMessageText(QStringLiteral("尊敬的，您好"));
    auto* text = control<QPlainTextEdit>("txt");
    QTextCursor caret = text->textCursor();
    // Position 3 lies right after "尊敬的", where the name field goes.
    caret.setPosition(3);
    text->setTextCursor(caret);
    QMenu* menu = control<QPushButton>("btfield")->menu();
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    for (QAction* action : menu->actions())
        offered << action->text();
    EXPECT_EQ(
        offered, (QStringList { QStringLiteral("{姓名}"), QStringLiteral("{其他电话}"), QStringLiteral("{备注}") }));
    menu->actions().at(0)->trigger();
    EXPECT_EQ(form->messageText(), QStringLiteral("尊敬的{姓名}，您好"));

    form->appendNumbers(
        { QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003") });
    // The third number has no address book entry, so it gets this fallback text.
    control<QLineEdit>("fallbacktxt")->setText(QStringLiteral("客户"));
    dialogs.answers.enqueue(Dialogs::Answer::No);
    // The texts are made on a job: the preview comes when they are ready, and a "no" sends nothing.
    ASSERT_TRUE(send());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("个性短信预览"));
    EXPECT_EQ(dialogs.shown[0].text.toStdString(),
        QStringLiteral(
            "前 3 条短信：\n13800000001：尊敬的张三，您好（8 字，计费 1 条）\n"
            "13800000002：尊敬的李四，您好（8 字，计费 1 条）\n13800000003：尊敬的客户，您好（8 字，计费 1 条）\n"
            "\n共 3 个号码，3 种内容，共 24 字，计费 3 条，预计消费 0.3 元。\n\n确认发送吗？")
            .toStdString());
    EXPECT_TRUE(sim.requests("/sys_port/gateway/index.asp").empty());

    // Leaving out the number without a name: the preview says so, and the others go out each with
    // its own text.
    control<QCheckBox>("chkskip")->setChecked(true);
    // With skipping on, the number without a name is left out and stays in the list. The other two
    // texts differ, so they go out as two posts even though the batch size would fit both.
    ASSERT_TRUE(send());
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("13800000003：缺少字段内容，不发送")));
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("已跳过 [1] 个缺少字段内容的号码。")));
    const auto posts = sim.requests("/sys_port/gateway/index.asp");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].formValue("content"), QStringLiteral("尊敬的张三，您好").toStdString());
    EXPECT_EQ(posts[1].formValue("content"), QStringLiteral("尊敬的李四，您好").toStdString());
    EXPECT_EQ(numbers()->text().trimmed(), QStringLiteral("13800000003"));
}

TEST_F(TForm3Test, AnImportedSheetsColumnsAreFieldsWithAFallbackEach)
{
    logIn();
    // Two columns: the first number has both values, and the second has no value for the first
    // column.
    auto columns = std::make_shared<SheetColumns>(QStringList { QStringLiteral("单位"), QStringLiteral("金额") });
    columns->add(QStringLiteral("13800000001"), { QStringLiteral("一厂"), QStringLiteral("10") });
    columns->add(QStringLiteral("13800000002"), { QString(), QStringLiteral("20") });
    // As the import hands them over: the columns, then the numbers.
    hub->handSheetColumns(NumberTarget::Sms, columns);
    hub->appendNumbers(NumberTarget::Sms, { QStringLiteral("13800000001\n13800000002") });
    form->appendNumbers({ QStringLiteral("13800000003") }); // typed: no row of the sheet

    QStringList offered;
    for (QAction* action : control<QPushButton>("btfield")->menu()->actions())
        offered << action->text();
    EXPECT_EQ(offered, (QStringList { QStringLiteral("{单位}"), QStringLiteral("{金额}") }));
    // A fallback for each field: chosen in the list, typed beside it, kept when the choice moves on.
    auto* field = control<QComboBox>("fallbackfield");
    auto* fallback = control<QLineEdit>("fallbacktxt");
    // Each field keeps its own fallback: switching to 金额 shows an empty box, and switching back
    // brings back 贵单位.
    field->setCurrentText(QStringLiteral("单位"));
    fallback->setText(QStringLiteral("贵单位"));
    field->setCurrentText(QStringLiteral("金额"));
    EXPECT_TRUE(fallback->text().isEmpty());
    fallback->setText(QStringLiteral("若干"));
    field->setCurrentText(QStringLiteral("单位"));
    EXPECT_EQ(fallback->text(), QStringLiteral("贵单位"));

    form->setMessageText(QStringLiteral("{单位}应缴{金额}元"));
    // Number 1 uses both of its values, number 2 falls back for 单位 only, and the typed number 3
    // uses both fallbacks.
    ASSERT_TRUE(send());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("13800000003：贵单位应缴若干元")));
    const auto posts = sim.requests("/sys_port/gateway/index.asp");
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].formValue("content"), QStringLiteral("一厂应缴10元").toStdString());
    EXPECT_EQ(posts[1].formValue("content"), QStringLiteral("贵单位应缴20元").toStdString());
    EXPECT_EQ(posts[2].formValue("content"), QStringLiteral("贵单位应缴若干元").toStdString());

    // The list emptied is no longer the sheet's: the address book's fields are offered again.
    numbers()->clearNumbers();
    offered.clear();
    for (QAction* action : control<QPushButton>("btfield")->menu()->actions())
        offered << action->text();
    EXPECT_EQ(offered.first(), QStringLiteral("{姓名}"));
}

TEST_F(TForm3Test, TheCostIsSummarisedBeforeASendAndCancelSendsNothing)
{
    logIn();
    // Builds n distinct 11-digit numbers, "138" followed by the index padded to 8 digits, e.g.
    // 13800000005.
    auto numberList = [](int n) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
        return list;
    };
    // Worked cases at price 0.1: "你好 " is one part each, so 2 parts cost 0.2. 71 x's take 2 parts
    // times 3 numbers, 6 parts for 0.6. 28 characters to 900 numbers cost 90 and leave 10. 135 y's
    // need 3 parts at 67 per part (134 < 135), so 700 numbers take 2100 parts, 210 in all, a
    // balance of -110 marked as short.
    const struct {
        QString text;
        int numbers;
        const char* summary;
    } cases[] = {
        { QStringLiteral("你好 "), 2,
            "号码：2 个\n计费：2 条\n费用：0.2 元（单价 0.1 元）\n当前余额：100 元\n发送后余额：99.8 元\n" },
        { QString(71, QLatin1Char('x')), 3,
            "号码：3 个\n计费：6 条\n费用：0.6 元（单价 0.1 元）\n当前余额：100 元\n发送后余额：99.4 元\n" },
        { QStringLiteral("Hello from the newcomer test"), 900,
            "号码：900 个\n计费：900 条\n费用：90 元（单价 0.1 元）\n当前余额：100 元\n发送后余额：10 元\n" },
        { QString(135, QLatin1Char('y')), 700,
            "号码：700 个\n计费：2100 条\n费用：210 元（单价 0.1 元）\n当前余额：100 元\n发送后余额：-110 "
            "元（余额不足）\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numbers);
        // Both record lists are cleared at each case, so each case's summary is checked alone, and
        // after the loop only the last case's questions remain.
        dialogs.clear();
        dialogs.shownOnce.clear();
        numbers()->clearNumbers();
        form->setMessageText(c.text);
        form->appendNumbers(numberList(c.numbers));
        // Cancel without "don't ask again": nothing is posted, the list keeps its numbers and the
        // balance stays at 100.
        dialogs.onceAnswers.enqueue({ Dialogs::Answer::Cancel, false });
        ASSERT_TRUE(send());
        ASSERT_EQ(dialogs.shownOnce.size(), 1);
        EXPECT_EQ(dialogs.shownOnce[0].text.toStdString(),
            (QStringLiteral("即将发送短信：\n") + QString::fromUtf8(c.summary) + QStringLiteral("\n确定发送吗？"))
                .toStdString());
        EXPECT_EQ(dialogs.shownOnce[0].caption, QStringLiteral("费用确认"));
        EXPECT_EQ(dialogs.shownOnce[0].buttons, Dialogs::Buttons::OkCancel);
        EXPECT_FALSE(form->sending());
        EXPECT_TRUE(sim.requests("/sys_port/gateway/index.asp").empty());
        EXPECT_EQ(numbers()->count(), c.numbers);
        EXPECT_EQ(control<QLabel>("money")->text(), QStringLiteral("100"));
    }
    // The long-message question is still asked, before the summary.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("长短信提醒"));

    // 确定 with "不再提示" sends, and the next send goes without a summary.
    numbers()->clearNumbers();
    form->setMessageText(QStringLiteral("hi"));
    form->appendNumbers(numberList(1));
    dialogs.shownOnce.clear();
    // OK with "don't ask again" sends and saves costsummary as "no" in the settings.
    dialogs.onceAnswers.enqueue({ Dialogs::Answer::Ok, true });
    ASSERT_TRUE(send());
    EXPECT_EQ(dialogs.shownOnce.size(), 1);
    EXPECT_EQ(sim.requests("/sys_port/gateway/index.asp").size(), 1u);
    EXPECT_EQ(context->settings().read(QStringLiteral("config"), QStringLiteral("costsummary")), QStringLiteral("no"));
    // The send above emptied the list, so one number is added again; this send shows no summary
    // but still posts.
    form->appendNumbers(numberList(1));
    ASSERT_TRUE(send());
    EXPECT_EQ(dialogs.shownOnce.size(), 1);
    EXPECT_EQ(sim.requests("/sys_port/gateway/index.asp").size(), 2u);
}
