// The MMS window offscreen against the in-process simulator: Submit from click to record, its
// refusals, a service that never answers, the records page and its export, the hand-over.
#include "client/core/appcontext.h"
#include "client/core/handover.h"
#include "client/mms/tform14.h"
#include "client/numbers/numberlistwidget.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "tests/support/controls.h"
#include "tests/support/fakehandover.h"
#include "tests/support/simclient.h"
#include "tests/support/xlsxreader.h"
#include "tools/servicesim/webservicepages.h"

#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tandrel;

namespace {

// Each test gets a window on a logged-in account whose calls go to the in-process simulator, with
// a fake hand-over and a 9-byte picture in the test folder.
class TForm14Test : public test::SimClientTest {
protected:
    TForm14Test()
        : SimClientTest("pw", 10, QDateTime::currentDateTime()) // records get the store's own time of insertion
    {
        AccountState& a = logIn();
        // The balance of 10 and the price of 0.3 give the charge checked later: four numbers at
        // 0.3 take the balance from 10 to 8.8.
        a.set(AccountState::Money, QStringLiteral("10"));
        a.set(AccountState::MmsPrice, QStringLiteral("0.3"));
        serveFromSimulator();
        // The window takes the fake hand-over, so tests can push numbers and text into it and see
        // which features it asks to show.
        form = std::make_unique<TForm14>(*context, handover);
        form->resize(780, 470);
        form->show();
        // The length 9 is passed because the bytes hold a zero, which would end the literal early
        // otherwise; the service call is later compared with the same 9 bytes.
        test::writeFile(folder.file("pic.gif"), QByteArray("GIF89a\x00\x01\xff", 9));
    }
    ~TForm14Test() override
    {
        // The window is destroyed first, and closing it abandons any call it has running (see the
        // silent-service test); only after that is the context's job pool shut down.
        form.reset();
        context->jobs().shutdown();
    }

    // Fills numbers, title, text and picture path so that a send passes every check; the default
    // is four numbers, one per line.
    void compose(const QString& numbers = QStringLiteral("13800000001\n13800000002\n13800000003\n13800000004"))
    {
        control<QPlainTextEdit>("mob")->setPlainText(numbers);
        control<QLineEdit>("mmstitle")->setText(QStringLiteral("标题"));
        control<QPlainTextEdit>("mmstxt")->setPlainText(QStringLiteral("春节快乐"));
        control<QLineEdit>("edtmmfile")->setText(folder.file("pic.gif"));
    }
    // Clicks Submit, then waits until the window is no longer sending and the button is enabled
    // again. It returns whether that happened before waitUntil gave up. A send refused before any
    // call settles at once.
    bool send()
    {
        control<QPushButton>("LbSpeedButton3")->click();
        return test::waitUntil([&] { return !form->sending() && control<QPushButton>("LbSpeedButton3")->isEnabled(); });
    }
    // Counts the rows in mms_list; a refused send adds none.
    int storedRecords() { return int(fetch(QStringLiteral("select * from mms_list")).rows.size()); }

    // The window's control of that name (the test fails when there is none).
    template <typename T> T* control(const char* name) { return test::child<T>(form.get(), name); }

    // Records the features the window asks to show, and lets a test append numbers or replace text
    // as another window would.
    test::FakeHandOver handover;
    std::unique_ptr<TForm14> form;
};

} // namespace

TEST_F(TForm14Test, APictureMessageIsSentRecordedAndTheListEmptied)
{
    compose();
    // "hm" counts the lines of the number list: four lines give "4".
    EXPECT_EQ(control<QLineEdit>("hm")->text(), "4");
    ASSERT_TRUE(send());
    EXPECT_EQ(dialogs.lastText(), "彩信的提交成功！手机收到仍需要一段时间,请您耐心等侯！");
    EXPECT_EQ(dialogs.shown.last().caption, "提示");
    // 10 − 4 × 0.3 = 8.8.
    EXPECT_EQ(context->account().value(AccountState::Money), "8.8");
    EXPECT_EQ(control<QPlainTextEdit>("mob")->toPlainText(), "");
    EXPECT_EQ(control<QLineEdit>("hm")->text(), "0");
    EXPECT_EQ(control<QLineEdit>("mmstitle")->text(), "标题"); // title, text and picture stay
    EXPECT_EQ(control<QLineEdit>("edtmmfile")->text(), folder.file("pic.gif"));
    EXPECT_EQ(storedRecords(), 1);
    // The last call carries the numbers joined by commas, the picture's raw bytes and the file's
    // bare name without its folder.
    const auto call = sim.webService().calls().back();
    EXPECT_EQ(call.param("mobno"), "13800000001,13800000002,13800000003,13800000004");
    EXPECT_EQ(call.param("Bytes"), std::string("GIF89a\x00\x01\xff", 9));
    EXPECT_EQ(call.param("mmsFileName"), "pic.gif");
    EXPECT_FALSE(control<QProgressBar>("upload")->isVisible());

    // The record shows on the records page, its numbers and text on a click.
    control<QTreeWidget>("tv1")->setCurrentItem(control<QTreeWidget>("tv1")->topLevelItem(0)->child(1));
    // Choosing the second child of the tree's first item switches the window to its records page.
    EXPECT_EQ(form->currentPage(), TForm14::Page::Records);
    // The records load in the background, hence the wait for the one row.
    ASSERT_TRUE(test::waitUntil([&] { return form->records()->count() == 1; }));
    EXPECT_EQ(form->records()->headerData(0, Qt::Horizontal).toString(), "编号");
    EXPECT_EQ(form->records()->headerData(5, Qt::Horizontal).toString(), "状态");
    // snum holds the id that the simulator's answer gave this send.
    EXPECT_EQ(form->records()->currentValue("snum"), "M100001");
    EXPECT_EQ(
        control<QPlainTextEdit>("recordNumbers")->toPlainText(), "13800000001\n13800000002\n13800000003\n13800000004");
    EXPECT_EQ(control<QPlainTextEdit>("recordText")->toPlainText(), "春节快乐");
}

TEST_F(TForm14Test, NumbersHandedOverDuringTheCallStayForTheNextSend)
{
    // The SendMMS answer is held back 300 ms, so that numbers can be handed over while the call is
    // still running.
    servicesim::Reply slow = sim.webService().result("SendMMS", "M100001");
    slow.delayMs = 300;
    sim.webService().scriptReply(slow);
    compose(QStringLiteral("13800000001\n13800000002"));
    control<QPushButton>("LbSpeedButton3")->click();
    // Waiting until the call reaches the simulator makes sure the hand-over below lands during the
    // call and not before it.
    ASSERT_TRUE(test::waitUntil([&] { return !sim.webService().calls().empty(); }));
    handover.appendNumbers(NumberTarget::Mms, { "13900000009" });
    ASSERT_TRUE(test::waitUntil([&] { return !form->sending(); }));
    EXPECT_EQ(dialogs.lastText(), "彩信的提交成功！手机收到仍需要一段时间,请您耐心等侯！");
    // Only the numbers that were sent are removed; the one handed over during the call stays, so
    // the count is 1.
    EXPECT_EQ(control<QPlainTextEdit>("mob")->toPlainText(), "13900000009");
    EXPECT_EQ(control<QLineEdit>("hm")->text(), "1");
}

TEST_F(TForm14Test, ATextMessageSendsNoBytesButTheFileName)
{
    compose(QStringLiteral("13800000001"));
    // RadioButton2 makes it a text message: the limit becomes 1000 and both picture controls are
    // disabled.
    control<QRadioButton>("RadioButton2")->click();
    EXPECT_EQ(control<QLabel>("max_txt")->text(), "1000");
    EXPECT_FALSE(control<QLineEdit>("edtmmfile")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("btAddPicture")->isEnabled());
    // Deleting the picture shows that a text send never opens it.
    QFile::remove(folder.file("pic.gif")); // not read for a text message
    ASSERT_TRUE(send());
    const auto call = sim.webService().calls().back();
    // A text message sends empty Bytes but still names the file.
    EXPECT_EQ(call.param("Bytes"), "");
    EXPECT_EQ(call.param("mmsFileName"), "pic.gif");
    EXPECT_EQ(storedRecords(), 1);
}

TEST_F(TForm14Test, AnUntouchedTitleIsRefusedAndThePictureDialogShowsEveryFormatFirst)
{
    compose();
    // With the title cleared only the hint shows, which is not a title.
    control<QLineEdit>("mmstitle")->clear();
    ASSERT_TRUE(send());
    // The refusal is the only dialog, and nothing is recorded.
    EXPECT_EQ(dialogs.texts(), QStringList { QStringLiteral("请填写好彩信标题。") });
    EXPECT_EQ(storedRecords(), 0);

    // The file dialog's answer is queued before the click that opens it.
    dialogs.files.enqueue(folder.file("sample.png"));
    control<QPushButton>("btAddPicture")->click();
    ASSERT_EQ(dialogs.fileFilters.size(), 1);
    // The filter the dialog opens with is the first: the sample folder's .png shows in it, and so
    // does every other format the service takes.
    const QString first = dialogs.fileFilters[0].section(QStringLiteral(";;"), 0, 0);
    // For a filter such as "Pictures (*.png *.gif)", the text after '(' is "*.png *.gif)", and
    // chopped(1) drops the ')'. QDir::match ignores case, so "b.JPG" checks an upper-case
    // extension.
    const QString patterns = first.section(QLatin1Char('('), 1).chopped(1);
    for (const char* name : { "sample.png", "a.gif", "b.JPG", "c.jpeg", "d.bmp" })
        EXPECT_TRUE(QDir::match(patterns.split(QLatin1Char(' ')), QLatin1String(name)))
            << name << " in " << qPrintable(first);
    EXPECT_FALSE(QDir::match(patterns.split(QLatin1Char(' ')), QStringLiteral("notes.txt")));
    EXPECT_EQ(control<QLineEdit>("edtmmfile")->text(), folder.file("sample.png"));
}

TEST_F(TForm14Test, RefusalsAndFailuresKeepEverything)
{
    compose();
    // Each scripted result code gives its own message, and none of them changes the balance, the
    // list or the records.
    for (const char* code : { "-01", "-04" }) {
        sim.webService().scriptResult(code);
        ASSERT_TRUE(send());
    }
    // A SOAP fault from the service is reported as "本地错误".
    sim.webService().scriptReply(servicesim::WebService::fault("boom"));
    ASSERT_TRUE(send());
    EXPECT_EQ(dialogs.texts(), QStringList({ "余额不足以本次操作,请重新登录再试", "参数不足", "本地错误" }));
    EXPECT_EQ(dialogs.shown.last().icon, Dialogs::Icon::None); // "本地错误" is a plain box
    EXPECT_EQ(context->account().value(AccountState::Money), "10");
    EXPECT_EQ(control<QLineEdit>("hm")->text(), "4");
    EXPECT_EQ(storedRecords(), 0);
}

// The window measures its text as it changes; the send checks that measure against the kind's limit.
TEST_F(TForm14Test, ATextOverThePictureMessagesLimitIsRefusedButGoesAsATextMessage)
{
    compose(QStringLiteral("13800000001"));
    // 501 characters are over the picture-message limit but under the 1000 of a text message; zf
    // shows the count as the text changes.
    control<QPlainTextEdit>("mmstxt")->setPlainText(QString(501, QLatin1Char('x')));
    EXPECT_EQ(control<QLineEdit>("zf")->text(), "501");
    ASSERT_TRUE(send());
    EXPECT_EQ(dialogs.lastText(), "内容超过长度。");
    // The refusal comes before any call reaches the service.
    EXPECT_TRUE(sim.webService().calls().empty());

    control<QRadioButton>("RadioButton2")->click(); // 文字彩信: up to 1000
    ASSERT_TRUE(send());
    EXPECT_EQ(sim.webService().calls().size(), 1u);
    EXPECT_EQ(storedRecords(), 1);
}

TEST_F(TForm14Test, APictureGoneBeforeSendingIsReportedAndNothingSent)
{
    compose();
    // The picture is read at Submit, so removing it after composing is caught then.
    QFile::remove(folder.file("pic.gif"));
    ASSERT_TRUE(send());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("无法读取彩信图片文件：") + folder.file("pic.gif"));
    EXPECT_TRUE(sim.webService().calls().empty());
    // After the refusal the button is enabled again for another try.
    EXPECT_TRUE(control<QPushButton>("LbSpeedButton3")->isEnabled());
    EXPECT_EQ(storedRecords(), 0);
}

TEST_F(TForm14Test, ASilentServiceLeavesTheWindowLiveAndClosingEndsTheCall)
{
    servicesim::Reply silent = sim.webService().result("SendMMS", "M1");
    // A delay of 120000 ms is far longer than anything else in the test waits.
    silent.delayMs = 120000;
    sim.webService().scriptReply(silent);
    compose();
    control<QPushButton>("LbSpeedButton3")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !sim.webService().calls().empty(); }));
    EXPECT_TRUE(form->sending());
    EXPECT_FALSE(control<QPushButton>("LbSpeedButton3")->isEnabled());
    EXPECT_TRUE(control<QProgressBar>("upload")->isVisible());
    // The whole request went out; the window says so while it waits for the answer.
    ASSERT_TRUE(test::waitUntil([&] { return control<QProgressBar>("upload")->value() == 100; }));
    EXPECT_TRUE(control<QLabel>("status")->text().endsWith(QStringLiteral(" KB")));
    // The event loop keeps running: a timer fires and typing reaches the title.
    bool fired = false;
    // A zero-delay timer firing shows that the pending call does not block the event loop.
    QTimer::singleShot(0, [&] { fired = true; });
    ASSERT_TRUE(test::waitUntil([&] { return fired; }));
    control<QLineEdit>("mmstitle")->setFocus();
    QTest::keyClicks(control<QLineEdit>("mmstitle"), "x");
    EXPECT_EQ(control<QLineEdit>("mmstitle")->text(), "标题x");
    // The button is still disabled, so this click starts no second call.
    control<QPushButton>("LbSpeedButton3")->click(); // disabled: no second call
    EXPECT_EQ(sim.webService().calls().size(), 1u);

    // Destroying the window abandons the call. The wait below allows 10000 ms, far short of the
    // 120000 ms reply delay.
    form.reset(); // closing abandons the call at once, far before any time limit
    EXPECT_TRUE(test::waitUntil([&] { return context->jobs().running() == 0; }, 10000));
    // The whole request went out and no answer came: the service may have taken and charged it,
    // so its record says that the outcome is unknown.
    const sql::Rows rows = fetch(QStringLiteral("select snum, tag from mms_list"));
    ASSERT_EQ(rows.rows.size(), 1u);
    // snum is empty because no answer brought an id.
    EXPECT_EQ(rows.rows[0], QStringList({ "", QStringLiteral("结果未知") }));
    // The window is gone, so nothing is reported to the user.
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(TForm14Test, TextTitleAndHandOver)
{
    control<QPlainTextEdit>("mmstxt")->setFocus();
    QTest::keyClicks(control<QPlainTextEdit>("mmstxt"), "ab");
    // Return does not start a new line: "ab", Return, "c" gives "abc", which zf counts as 3.
    QTest::keyClick(control<QPlainTextEdit>("mmstxt"), Qt::Key_Return);
    QTest::keyClicks(control<QPlainTextEdit>("mmstxt"), "c");
    EXPECT_EQ(control<QPlainTextEdit>("mmstxt")->toPlainText(), "abc");
    EXPECT_EQ(control<QLineEdit>("zf")->text(), "3");

    // The hint shows in an empty title and is never sent as one.
    EXPECT_EQ(control<QLineEdit>("mmstitle")->text(), "");
    // The hint is the placeholder, not the text, so an untouched title reads as empty.
    EXPECT_EQ(control<QLineEdit>("mmstitle")->placeholderText(), QString::fromUtf8(kMmsTitleHint));
    control<QLineEdit>("mmstitle")->setText(QStringLiteral("张三"));
    // A click in the title empties it, here dropping "张三".
    QTest::mouseClick(control<QLineEdit>("mmstitle"), Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>("mmstitle")->text(), "");

    control<QPlainTextEdit>("mob")->setFocus();
    // The comma and the letter are dropped as they are typed: "138,a0" leaves "1380".
    QTest::keyClicks(control<QPlainTextEdit>("mob"), "138,a0");
    EXPECT_EQ(control<QPlainTextEdit>("mob")->toPlainText(), "1380");

    handover.appendNumbers(NumberTarget::Mms, { "13900000001", "13900000002" });
    // The handed-over numbers each go on a new line after the partial "1380", which makes three
    // lines.
    EXPECT_EQ(control<QPlainTextEdit>("mob")->toPlainText(), "1380\n13900000001\n13900000002");
    EXPECT_EQ(control<QLineEdit>("hm")->text(), "3");
    handover.replaceText(TextTarget::Mms, QStringLiteral("短语\r\n一"));
    // The "\r\n" is dropped from replaced text, so "短语\r\n一" becomes three characters.
    EXPECT_EQ(control<QPlainTextEdit>("mmstxt")->toPlainText(), "短语一");
    EXPECT_EQ(control<QLineEdit>("zf")->text(), "3");
    // btfdy asks the hand-over to show the phrases feature.
    control<QPushButton>("btfdy")->click();
    EXPECT_EQ(handover.shown, QList<Feature>({ Feature::Phrases }));
}

TEST_F(TForm14Test, TheRecordExportIsReadBack)
{
    compose(QStringLiteral("13800000001\n13800000002"));
    ASSERT_TRUE(send());
    // The <, & and > check that the title comes back intact from the workbook's XML.
    control<QLineEdit>("mmstitle")->setText(QStringLiteral("第二条 <&>"));
    control<QPlainTextEdit>("mob")->setPlainText(QStringLiteral("13800000003"));
    ASSERT_TRUE(send());
    form->showRecords();
    ASSERT_TRUE(test::waitUntil([&] { return form->records()->count() == 2; }));

    const QString file = folder.file("mms.xlsx");
    // The save dialog's answer is queued, and the old dialogs are cleared so the wait below sees
    // only the export's message.
    dialogs.files.enqueue(file);
    dialogs.clear();
    control<QPushButton>("btExportRecords")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs.shown.isEmpty(); }));
    EXPECT_EQ(dialogs.lastText(), "数据导出成功!");
    const test::Sheet sheet = test::readSheet1(file);
    ASSERT_TRUE(sheet.ok);
    const QStringList titles = { "编号", "数量", "标题", "彩信接收号码", "彩信内容", "彩信文件", "发送时间", "状态" };
    const QString columns = QStringLiteral("ABCDEFGH");
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(sheet.cells.at(columns[c] + QStringLiteral("1")).text, titles[c]);
    // The second send, M100002, is on row 2, and the first send is on row 3.
    EXPECT_EQ(sheet.cells.at("A2").text, "M100002"); // newest first
    EXPECT_EQ(sheet.cells.at("C2").text, "第二条 <&>");
    EXPECT_EQ(sheet.cells.at("D3").text, "13800000001,13800000002");
    EXPECT_EQ(sheet.cells.at("H3").text, "成功");
    // A header row and two records across eight columns give A1:H3.
    EXPECT_EQ(sheet.formattedRange(), "A1:H3");
    EXPECT_EQ(form->records()->count(), 0); // the listing is closed until the next query
}

TEST_F(TForm14Test, ShowingSetsTheDatesAndTheNewTaskPageComesFirst)
{
    // The date is changed while the window is hidden, to show that showing it again resets the
    // range to the last 7 days.
    form->hide();
    control<QDateEdit>("sdate")->setDate(QDate(2000, 1, 1));
    form->show();
    const QDate today = clock.now().date();
    EXPECT_EQ(control<QDateEdit>("sdate")->date(), today.addDays(-7));
    EXPECT_EQ(control<QDateEdit>("edate")->date(), today);
    EXPECT_EQ(form->currentPage(), TForm14::Page::NewTask);
    EXPECT_TRUE(control<QTreeWidget>("tv1")->topLevelItem(0)->isExpanded());
}
