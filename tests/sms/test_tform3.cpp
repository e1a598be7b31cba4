#include "client/core/appcontext.h"
#include "client/numbers/numberlistwidget.h"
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

SendOptions quickSend(int batchSize = 5000)
{
    SendOptions options;
    options.http = HttpOptions { 2, 2 };
    options.batchSize = batchSize;
    return options;
}

class TForm3Test : public test::SimClientTest {
protected:
    TForm3Test()
        : SimClientTest("p1", 100)
    {
        hub = std::make_unique<test::FakeHandOver>();
        form = std::make_unique<TForm3>(*context, *hub);
        form->setSendOptions(quickSend());
    }

    void logIn()
    {
        AccountState& a = SimClientTest::logIn();
        a.set(AccountState::Money, QStringLiteral("100"));
        a.set(AccountState::SmsPrice, QStringLiteral("0.1"));
        a.set(AccountState::MaxSmsLen, QStringLiteral("70"));
    }

    bool send()
    {
        control<QPushButton>("btsend")->click();
        return test::waitUntil([&] { return !form->sending() && control<QPushButton>("btsend")->isEnabled(); });
    }

    // The window's control of that name (the test fails when there is none).
    template <typename T> T* control(const char* name) { return test::child<T>(form.get(), name); }
    // The window's number list.
    NumberListWidget* numbers() { return form->findChild<NumberListWidget*>(); }

    std::unique_ptr<test::FakeHandOver> hub;
    std::unique_ptr<TForm3> form;
};

} // namespace

TEST_F(TForm3Test, TypingAndPastingKeepTheTextCleanAndMeasured)
{
    control<QPlainTextEdit>("txt")->setFocus();
    // A space typed at the end vanishes at once, so it never stands before the next word.
    QTest::keyClicks(control<QPlainTextEdit>("txt"), QStringLiteral("it's ok "));
    EXPECT_EQ(form->messageText(), QStringLiteral("it\"sok"));
    EXPECT_EQ(control<QLineEdit>("zf")->text(), QStringLiteral("6"));
    EXPECT_EQ(control<QLineEdit>("sendno")->text(), QStringLiteral("1"));

    control<QPlainTextEdit>("txt")->insertPlainText(QStringLiteral("\r\nline two\nthree"));
    EXPECT_EQ(form->messageText(), QStringLiteral("it\"sokline twothree"));
    EXPECT_EQ(control<QPlainTextEdit>("txt")->textCursor().position(), form->messageText().size());
    QTest::keyClicks(control<QPlainTextEdit>("txt"), QStringLiteral("!"));
    EXPECT_EQ(form->messageText(), QStringLiteral("it\"sokline twothree!"));

    form->setMessageText(QString());
    EXPECT_EQ(control<QLineEdit>("zf")->text(), QStringLiteral("0"));
    EXPECT_EQ(control<QLineEdit>("sendno")->text(), QStringLiteral("0"));
}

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

TEST_F(TForm3Test, ScheduledControlsFollowThePermission)
{
    EXPECT_TRUE(control<QCheckBox>("chk1")->isHidden());
    context->account().set(AccountState::TimedAllowed, QStringLiteral("true"));
    EXPECT_FALSE(control<QCheckBox>("chk1")->isHidden());
    EXPECT_FALSE(control<QDateEdit>("t_date")->isEnabled());

    control<QCheckBox>("chk1")->click();
    control<QCheckBox>("chk1")->click();
    control<QCheckBox>("chk1")->click();
    EXPECT_TRUE(control<QComboBox>("t_mm")->isEnabled());
    EXPECT_EQ(control<QComboBox>("t_mm")->count(), 60);
    EXPECT_EQ(control<QComboBox>("t_mm")->currentText(), QStringLiteral("00"));
    EXPECT_EQ(control<QComboBox>("t_hh")->currentText(), QStringLiteral("12"));
    EXPECT_EQ(control<QDateEdit>("t_date")->date(), clock.now().date());

    context->account().set(AccountState::TimedAllowed, QStringLiteral("false"));
    EXPECT_TRUE(control<QComboBox>("t_mm")->isHidden());
    EXPECT_FALSE(control<QPushButton>("btfdy")->isHidden());
    EXPECT_FALSE(form->sendInput().scheduled); // a hidden box does not schedule
}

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
    const auto rows
        = sql::fetchAll(context->database().connection(), QStringLiteral("select mobno, tag from send")).rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList { "13800000001,13800000002", QStringLiteral("成功") }));

    EXPECT_EQ(form->sendLog(), control<QPlainTextEdit>("sendlog")->toPlainText());

    control<QPushButton>("LbSpeedButton4")->click();
    EXPECT_FALSE(control<QFrame>("Panel2")->isVisibleTo(form.get()));
    EXPECT_TRUE(control<QPlainTextEdit>("sendlog")->toPlainText().isEmpty());
    EXPECT_TRUE(form->sendLog().isEmpty());
}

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
    numbers()->setBackgroundThreshold(16);
    ASSERT_TRUE(numbers()->loadTextFile(file));
    const QString whole = folder.file(QStringLiteral("many.xlsx"));
    dialogs.files.enqueue(whole);
    control<QPushButton>("LbSpeedButton8")->click();
    const test::Sheet longSheet = test::readSheet1(whole);
    EXPECT_EQ(longSheet.formattedRange(), QStringLiteral("A1:A30001"));
    EXPECT_EQ(longSheet.cells.at("A30001").text, QStringLiteral("13900029999"));
}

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

SpoolEntry waitingRecord(int n)
{
    return sms::sendRecordEntry(QStringLiteral("u1"), QStringLiteral("1380000000%1").arg(n), 1, QStringLiteral("m"),
        QStringLiteral("成功"), QStringLiteral("2026-01-05 09:00:00"));
}

constexpr int kHour = 3600 * 1000;

} // namespace

// Records a locked database refused move in as soon as it takes them again, without a restart or a
// send: the mover looks again after a wait that grows with each refusal. A store that keeps
// refusing is told once in the send window (no message box), and again when the records are in.
TEST_F(TForm3Test, WaitingRecordsMoveInOnceTheStoreTakesThemAndAStoreThatKeepsFailingIsToldOnce)
{
    Database& db = context->database();
    db.connection();
    db.setBusyTimeoutMs(10);
    Spool spool(db);
    ASSERT_TRUE(Spool(db).append({ waitingRecord(1), waitingRecord(2) }));
    auto lock = std::make_unique<test::DatabaseLock>(db.file());
    ASSERT_TRUE(lock->held());
    SpoolMover& mover = context->spoolMover();
    QSignalSpy told(&mover, &SpoolMover::noticeChanged);
    auto moveNow = [&] {
        mover.check();
        const bool started = mover.moving();
        EXPECT_TRUE(test::waitUntil([&] { return !mover.moving(); }));
        return started;
    };

    mover.start(kHour); // the ticks are the test's own calls
    ASSERT_TRUE(test::waitUntil([&] { return !mover.moving(); })); // refused once
    EXPECT_FALSE(moveNow()) << "too early";
    clock.advanceMs(SpoolMover::kFirstRetryMs);
    EXPECT_TRUE(moveNow()); // refused twice: the wait doubles
    clock.advanceMs(SpoolMover::kFirstRetryMs);
    EXPECT_FALSE(moveNow());
    EXPECT_TRUE(control<QLabel>("sendstatus")->text().isEmpty());
    clock.advanceMs(SpoolMover::kFirstRetryMs);
    EXPECT_TRUE(moveNow()); // the third refusal in a row is told
    EXPECT_EQ(control<QLabel>("sendstatus")->text(), SpoolMover::failingNotice(QStringLiteral("database is locked")));
    EXPECT_EQ(told.count(), 1);
    clock.advanceMs(4 * SpoolMover::kFirstRetryMs);
    EXPECT_TRUE(moveNow());
    EXPECT_EQ(told.count(), 1) << "told once, not at every refusal";
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(spool.pending().size(), 2u);

    lock->release();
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
    const qint64 second = QFileInfo(spool.path()).size();
    ASSERT_TRUE(spool.append({ waitingRecord(2), waitingRecord(3) }));
    QByteArray bytes = test::readFile(spool.path());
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
    Database& db = context->database();
    db.setBusyTimeoutMs(10);
    ASSERT_TRUE(QDir().mkdir(Spool(db).path())); // the spool cannot be written
    test::DatabaseLock lock(db.file());
    ASSERT_TRUE(lock.held());

    ASSERT_TRUE(send());
    EXPECT_EQ(sim.requests("/sys_port/gateway/index.asp").size(), 1u);
    EXPECT_TRUE(control<QPlainTextEdit>("sendlog")->toPlainText().endsWith(SendJob::notRecordedLine(false)));
    EXPECT_EQ(numbers()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList { QStringLiteral("13800000002"), QStringLiteral("13800000003") }));
    EXPECT_EQ(control<QLabel>("money")->text(), QStringLiteral("99.9"));
    QDir().rmdir(Spool(db).path());
}

TEST_F(TForm3Test, FieldsAreInsertedAtTheCaretAndPersonalTextsPreviewedBeforeSending)
{
    logIn();
    const QString insert
        = QStringLiteral("insert into telbook (uid, tid, mobno, tname, othertel, memo) values ('u1', 1, ?, ?, '', '')");
    AllowWindowThreadWrites seeding;
    ASSERT_TRUE(sql::execute(
        context->database().connection(), insert, { QStringLiteral("13800000001"), QStringLiteral("张三") }));
    ASSERT_TRUE(sql::execute(
        context->database().connection(), insert, { QStringLiteral("13800000002"), QStringLiteral("李四") }));

    // The menu of 插入字段 offers the address book's fields and puts one where the caret is.
    form->setMessageText(QStringLiteral("尊敬的，您好"));
    auto* text = control<QPlainTextEdit>("txt");
    QTextCursor caret = text->textCursor();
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
    control<QLineEdit>("fallbacktxt")->setText(QStringLiteral("客户"));
    dialogs.answers.enqueue(Dialogs::Answer::No);
    control<QPushButton>("btsend")->click();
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
