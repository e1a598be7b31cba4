/*
 * Checks the voice window's dial pad, direct call, records page, task page, and task sending
 * against the service simulator. The fixture gives the account a balance of 100 and a voice price
 * of 0.2. It replaces the window's openExternally with a hook that records each URL instead of
 * opening it, then shows the window on a fake handover. Call tests press LbSpeedButton4 and read
 * vlist, while the send fixture fills two numbers and a service number and presses LbSpeedButton2.
 * A test clock is advanced by hand and Timer11Timer is called directly, so the call countdown can
 * be checked second by second.
 */
#include "client/core/appcontext.h"
#include "client/numbers/numberlistwidget.h"
#include "client/store/sql.h"
#include "client/voice/tform12.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "client/widgets/taskrecordspage.h"
#include "tests/support/controls.h"
#include "tests/support/fakehandover.h"
#include "tests/support/simclient.h"
#include "tools/servicesim/webservicepages.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tandrel;
using servicesim::Reply;

namespace {

class TForm12Test : public test::SimClientTest {
protected:
    TForm12Test()
        : SimClientTest("p1", 100)
    {
        AccountState& a = logIn();
        a.set(AccountState::Money, QStringLiteral("100"));
        a.set(AccountState::VoicePrice, QStringLiteral("0.2"));
        serveFromSimulator();
        form = std::make_unique<TForm12>(*context, handover);
        // Returning true reports the URL as opened, and the URL is kept in opened for the listen
        // test.
        form->openExternally = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        form->resize(800, 600);
        form->show();
    }

    // Clicks the call button and waits for the flow to finish.
    bool call() { return clickAndWait(control<QPushButton>("LbSpeedButton4")); }

    sql::Rows calls()
    {
        // Ordering by vid lists records in the order they were stored.
        return fetch(QStringLiteral("select snum, mode, fcount, vno, vtxt, vfile from vlist order by vid"));
    }

    // The window's control of that name (the test fails when there is none).
    template <typename T> T* control(const char* name) { return test::child<T>(form.get(), name); }
    // The window's number list.
    NumberListWidget* numbers() { return form->findChild<NumberListWidget*>(); }

    test::FakeHandOver handover;
    std::unique_ptr<TForm12> form;
    QList<QUrl> opened;
};

} // namespace

TEST_F(TForm12Test, DialPadWritesIntoTheNumberLastFocused)
{
    form->showPage(TForm12::Page::Call);
    form->activateWindow();
    // The from_tel field starts with 0086, and with no other field focused the first key goes into
    // it.
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("dial_1")), Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>("from_tel")->text(), QStringLiteral("00861"));
    control<QLineEdit>("to_tel")->setFocus();
    // The focus event is sent by hand so that to_tel counts as last focused even when the window
    // has no real focus.
    QApplication::sendEvent(control<QLineEdit>("to_tel"), new QFocusEvent(QEvent::FocusIn));
    // After to_tel takes focus, ttmc reads 2.
    EXPECT_EQ(control<QLineEdit>("ttmc")->text(), QStringLiteral("2"));
    form->findChild<QPushButton*>(QStringLiteral("dial_5"))->click();
    form->findChild<QPushButton*>(QStringLiteral("dial_#"))->click();
    // Further keys go only into to_tel; from_tel keeps its earlier digit.
    EXPECT_EQ(control<QLineEdit>("to_tel")->text(), QStringLiteral("00865#"));
    EXPECT_EQ(control<QLineEdit>("from_tel")->text(), QStringLiteral("00861"));
}

TEST_F(TForm12Test, CallNeedsTenCharactersAndABalanceOfTen)
{
    // 008613 has six characters, fewer than ten, so the call is refused before the balance is
    // checked.
    control<QLineEdit>("from_tel")->setText(QStringLiteral("008613"));
    control<QLineEdit>("to_tel")->setText(QStringLiteral("008613800138000"));
    ASSERT_TRUE(call());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("号码有误！请查阅拔号规则。"));

    control<QLineEdit>("from_tel")->setText(QStringLiteral("00862088886666"));
    // The number is now valid, but 9.99 is below the 10 needed, so no request is sent.
    context->account().set(AccountState::Money, QStringLiteral("9.99"));
    ASSERT_TRUE(call());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("抱歉！您的余额低于10元。不能使用通话功能！"));
    EXPECT_TRUE(sim.requests("/voice_service/superphone.asp").empty());

    context->account().set(AccountState::Money, QStringLiteral("10"));
    // At a balance of exactly 10 the request goes out, and the scripted -01 reply is reported with
    // its code.
    sim.script("/voice_service/superphone.asp", Reply::text("-01"));
    dialogs.clear();
    ASSERT_TRUE(call());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("呼叫失败！错误码：-01"));
    EXPECT_TRUE(calls().rows.empty());
    // A failed call stores nothing and enables the call button again.
    EXPECT_TRUE(control<QPushButton>("LbSpeedButton4")->isEnabled());
}

TEST_F(TForm12Test, PlacedCallIsRecordedAndCountsDownByTheClock)
{
    form->showPage(TForm12::Page::Call);
    // The spaces around the number are trimmed before it is sent.
    control<QLineEdit>("from_tel")->setText(QStringLiteral(" 00862088886666 "));
    control<QLineEdit>("to_tel")->setText(QStringLiteral("008613800138000"));
    ASSERT_TRUE(call());
    // A placed call shows no dialog.
    EXPECT_TRUE(dialogs.shown.isEmpty());
    const auto requests = sim.requests("/voice_service/superphone.asp");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("from_no"), "00862088886666");
    EXPECT_EQ(requests[0].param("id"), "u1");

    const sql::Rows rows = calls();
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_TRUE(rows.rows[0][0].startsWith(QLatin1Char('C')));
    // The call is stored with mode 5, a count of 1, the placeholder vno, the called number as
    // vtxt, and an empty vfile.
    EXPECT_EQ(rows.rows[0].mid(1), QStringList({ "5", "1", "无", "008613800138000", "" }));

    EXPECT_TRUE(control<QLabel>("Label11")->isVisible());
    EXPECT_TRUE(control<QTimer>("Timer11")->isActive());
    EXPECT_EQ(control<QTimer>("Timer11")->interval(), 1000);
    // Advancing the test clock and calling the tick handler by hand steps the countdown: 1 s in it
    // reads 10, and 11 s in it reads 0.
    clock.advanceMs(1000);
    form->Timer11Timer();
    EXPECT_EQ(control<QLabel>("Label11")->text(), QStringLiteral("正在呼叫，请稍侯..10"));
    clock.advanceMs(10000);
    form->Timer11Timer();
    EXPECT_EQ(control<QLabel>("Label11")->text(), QStringLiteral("正在呼叫，请稍侯..0"));
    // At 11 s, onno reads 11.
    EXPECT_EQ(control<QLineEdit>("onno")->text(), QStringLiteral("11"));
    clock.advanceMs(1000);
    form->Timer11Timer();
    // One second after reaching 0, the countdown label is hidden, the timer stops, and onno is
    // reset to 0.
    EXPECT_FALSE(control<QLabel>("Label11")->isVisible());
    EXPECT_FALSE(control<QTimer>("Timer11")->isActive());
    EXPECT_EQ(control<QLineEdit>("onno")->text(), QStringLiteral("0"));
}

TEST_F(TForm12Test, RecordsPageResetsItsDatesAndAClickOpensTheCallProgress)
{
    ASSERT_TRUE(test::seeding([&] {
        // Stores a call C9 for user u1.
        return storeCall(context->database(), QStringLiteral("u1"), QStringLiteral("C9"), QStringLiteral("0086138"));
    }));
    const QDate today = clock.now().date();
    form->showPage(TForm12::Page::Records);
    // Showing the records page sets the range to the last seven days, ending today.
    EXPECT_EQ(control<QDateEdit>("sdate")->date(), today.addDays(-7));
    EXPECT_EQ(control<QDateEdit>("edate")->date(), today);

    // "查询" keeps the chosen dates; showing the page again resets them.
    control<QDateEdit>("sdate")->setDate(today.addDays(-30));
    control<QPushButton>("btquery")->click();
    EXPECT_EQ(control<QDateEdit>("sdate")->date(), today.addDays(-30));
    form->showPage(TForm12::Page::Task);
    // Leaving the page and showing it again resets the range; the query button alone keeps it.
    form->showPage(TForm12::Page::Records);
    EXPECT_EQ(control<QDateEdit>("sdate")->date(), today.addDays(-7));

    // Rows stamped today only show when the test clock's today is the real one; list all days.
    control<QDateEdit>("sdate")->setDate(QDate(2000, 1, 1));
    control<QDateEdit>("edate")->setDate(QDate(2100, 1, 1));
    control<QPushButton>("btquery")->click();
    RecordGridModel* model = form->recordsModel();
    ASSERT_TRUE(test::waitUntil([&] { return !model->loading() && model->count() == 1; }));
    // A click in column 1 opens the call's progress too, with task C9 and a count of 1.
    control<RecordGrid>("DBGrid1")->clicked(model->index(0, 1));
    ASSERT_EQ(handover.opened.size(), 1);
    EXPECT_EQ(handover.opened[0], qMakePair(QStringLiteral("C9"), 1));
}

TEST_F(TForm12Test, TaskPageModesTextAndListButtons)
{
    // The window starts on RadioButton2 with mode 1, and the file field is hidden.
    EXPECT_TRUE(control<QRadioButton>("RadioButton2")->isChecked());
    EXPECT_EQ(control<QLineEdit>("mode")->text(), QStringLiteral("1"));
    EXPECT_FALSE(control<QLineEdit>("v_file")->isVisible());
    // RadioButton3 sets mode 3, disables the text box, and shows the file field.
    control<QRadioButton>("RadioButton3")->click();
    EXPECT_EQ(control<QLineEdit>("mode")->text(), QStringLiteral("3"));
    EXPECT_FALSE(control<QPlainTextEdit>("v_txt")->isEnabled());
    EXPECT_TRUE(control<QLineEdit>("v_file")->isVisible());

    const QString wav = folder.file(QStringLiteral("a.wav"));
    test::writeFile(wav, "RIFF");
    dialogs.files.enqueue(wav);
    control<QPushButton>("btbrowse")->click();
    EXPECT_EQ(control<QLineEdit>("v_file")->text(), wav);
    // The listen button passes the chosen file to openExternally as a local-file URL.
    control<QPushButton>("btlisten")->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(wav));
    control<QRadioButton>("RadioButton1")->click();
    EXPECT_EQ(control<QLineEdit>("mode")->text(), QStringLiteral("1"));
    EXPECT_TRUE(control<QPlainTextEdit>("v_txt")->isEnabled());

    // Line breaks are stripped from the text, and zf counts what is left: 4 characters.
    control<QPlainTextEdit>("v_txt")->setPlainText(QStringLiteral("你好\r\n世界"));
    EXPECT_EQ(control<QPlainTextEdit>("v_txt")->toPlainText(), QStringLiteral("你好世界"));
    EXPECT_EQ(control<QLineEdit>("zf")->text(), QStringLiteral("4"));

    // The 12- and 11-digit numbers are added, while the 9-character 013800138 is refused with the
    // format message.
    control<QLineEdit>("inmob")->setText(QStringLiteral("138001380001"));
    QTest::keyClick(control<QLineEdit>("inmob"), Qt::Key_Return);
    control<QLineEdit>("inmob")->setText(QStringLiteral("13800138000"));
    QTest::keyClick(control<QLineEdit>("inmob"), Qt::Key_Return);
    control<QLineEdit>("inmob")->setText(QStringLiteral("013800138"));
    QTest::keyClick(control<QLineEdit>("inmob"), Qt::Key_Return);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("号码格式有误！"));
    EXPECT_EQ(control<QPlainTextEdit>("v_no")->toPlainText(), QStringLiteral("138001380001\n13800138000"));
    // The voice input box takes at most 15 characters.
    EXPECT_EQ(control<QLineEdit>("inmob")->maxLength(), 15);

    // The import button asks the handover to show the import feature aimed at the voice list.
    control<QPushButton>("LbSpeedButton3")->click();
    EXPECT_EQ(handover.importTargets, QList<ImportTarget>({ ImportTarget::Voice }));
    EXPECT_EQ(handover.shown.last(), Feature::Import);
    handover.appendNumbers(NumberTarget::Voice, { QStringLiteral("02088886666") });
    // A number appended through the handover joins the two already listed, so hm reads 3.
    EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("3"));
    handover.replaceText(TextTarget::Voice, QStringLiteral("会议通知"));
    EXPECT_EQ(control<QPlainTextEdit>("v_txt")->toPlainText(), QStringLiteral("会议通知"));
}

namespace {

class TForm12SendTest : public TForm12Test {
protected:
    TForm12SendTest()
    {
        // Two numbers are listed and counted, and a service number is set before each send test.
        numbers()->setText(QStringLiteral("13800138000\n02088886666"));
        numbers()->finishCount();
        control<QLineEdit>("v_svrno")->setText(QStringLiteral("4008001234"));
    }

    bool send() { return clickAndWait(control<QPushButton>("LbSpeedButton2")); }

    sql::Rows tasks()
    {
        return fetch(QStringLiteral("select snum, mode, fcount, vno, tmoney, vtxt, vfile, tag from vlist"));
    }
};

} // namespace

TEST_F(TForm12SendTest, SpokenTextGoesOutAndTheTaskIsRecorded)
{
    // A two-character text is refused before anything is sent, while the three-character text
    // below is accepted.
    control<QPlainTextEdit>("v_txt")->setPlainText(QStringLiteral("你好"));
    ASSERT_TRUE(send());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("语音文字不能少于5个字符 "));
    EXPECT_TRUE(sim.webService().calls().empty());

    control<QPlainTextEdit>("v_txt")->setPlainText(QStringLiteral("你好啊"));
    dialogs.clear();
    ASSERT_TRUE(send());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("任务发送成功！任务号：V")));
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("登录提示"));
    const auto calls = sim.webService().calls();
    ASSERT_EQ(calls.size(), 1u);
    // The numbers are joined with commas, and with text mode the file bytes and start time are
    // sent empty.
    EXPECT_EQ(calls[0].param("vto"), "13800138000,02088886666");
    EXPECT_EQ(calls[0].param("vtxt"), "你好啊");
    EXPECT_EQ(calls[0].param("mode"), "1");
    EXPECT_EQ(calls[0].param("svrno"), "4008001234");
    EXPECT_EQ(calls[0].param("FileBytes"), "");
    EXPECT_EQ(calls[0].param("str_time"), "");
    // 2 numbers at 0.2 each cost 0.4, so 100 − 0.4 leaves 99.6.
    EXPECT_EQ(context->account().value(AccountState::Money), QStringLiteral("99.6"));
    // Sending clears the number list but keeps the text.
    EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("0"));
    EXPECT_EQ(control<QPlainTextEdit>("v_txt")->toPlainText(), QStringLiteral("你好啊"));
    const sql::Rows rows = tasks();
    ASSERT_EQ(rows.rows.size(), 1u);
    // The record stores mode 1, count 2, the joined numbers, a tmoney of 0, the text, no file, and
    // the success tag.
    EXPECT_EQ(rows.rows[0].mid(1), QStringList({ "1", "2", "13800138000,02088886666", "0", "你好啊", "", "成功" }));
}

TEST_F(TForm12SendTest, RecordingSendsNotxtAndKeepsTheTextInTheRecord)
{
    control<QRadioButton>("RadioButton3")->click();
    // Recording mode with no file chosen is refused with the file prompt.
    ASSERT_TRUE(send());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral(" 请选择录音文件，大小最好不要超过2M。格式是*.WAV "));

    const QString wav = folder.file(QStringLiteral("欢迎.wav"));
    test::writeFile(wav, QByteArray("RIFF....WAVE"));
    control<QLineEdit>("v_file")->setText(wav);
    control<QPlainTextEdit>("v_txt")->setPlainText(QStringLiteral("留作备注"));
    dialogs.clear();
    ASSERT_TRUE(send());
    // The first dialog is the notice about uploading one's own recording.
    EXPECT_EQ(dialogs.texts().value(0), QStringLiteral("您选择的是自有录音文件上传方式，因为网速原因,请您耐心等侯！"));
    const auto calls = sim.webService().calls();
    ASSERT_EQ(calls.size(), 1u);
    // In recording mode the service gets NOTXT in place of the text, along with the file's bytes.
    EXPECT_EQ(calls[0].param("vtxt"), "NOTXT");
    EXPECT_EQ(calls[0].param("mode"), "3");
    EXPECT_EQ(calls[0].param("FileBytes"), "RIFF....WAVE");
    const sql::Rows rows = tasks();
    ASSERT_EQ(rows.rows.size(), 1u);
    // The record still keeps the typed text and the file name without its folder.
    EXPECT_EQ(rows.rows[0][5], QStringLiteral("留作备注"));
    EXPECT_EQ(rows.rows[0][6], QStringLiteral("欢迎.wav"));
}

TEST_F(TForm12SendTest, RefusalsAndFailuresKeepTheList)
{
    control<QPlainTextEdit>("v_txt")->setPlainText(QStringLiteral("会议通知"));
    const struct {
        // An empty result makes the simulator answer with a SOAP fault.
        const char* result; // empty: a SOAP fault
        const char* message;
    } cases[] = {
        { "-02", "任务发送失败！错误码：-02" },
        { "-04", "任务发送失败！错误码：-04" },
        { "-03", "任务发送失败！账号或密码错误！请重新登录！错误码：-03" },
        { "", "未知错误！可能由网络引起，请咨询相关人员。错误码：" },
    };
    for (const auto& c : cases) {
        dialogs.clear();
        scriptWebService(c.result);
        ASSERT_TRUE(send());
        EXPECT_EQ(dialogs.texts(), QStringList({ QString::fromUtf8(c.message) })) << c.result;
        // Every refusal keeps both numbers listed.
        EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("2"));
    }
    EXPECT_TRUE(tasks().rows.empty());
    // No refusal stores a task or charges the balance.
    EXPECT_EQ(context->account().value(AccountState::Money), QStringLiteral("100"));

    // A recording that cannot be read is reported before anything is sent.
    control<QRadioButton>("RadioButton3")->click();
    control<QLineEdit>("v_file")->setText(folder.file(QStringLiteral("gone.wav")));
    dialogs.clear();
    ASSERT_TRUE(send());
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("无法读取文件：gone.wav")));
    // The missing recording is reported before any call is made, so the count stays at the 4 calls
    // from the cases above.
    EXPECT_EQ(sim.webService().calls().size(), 4u);
}
