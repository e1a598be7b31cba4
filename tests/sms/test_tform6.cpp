/*
 * Tests the replies feature: reading the service's answer into records, building the request
 * address, the database listings and searches, and the TForm6 window that fetches replies on a
 * timer. The parsing tests run without a fixture. The other tests use RecordsFixture, which gives
 * them a database, a context, a service simulator and recorded dialogs. TForm6Test builds a window
 * per test. queue loads replies into the simulator's account u1, and tick runs one timer fetch and
 * waits until the fetch and the relisting have both ended. The lock tests check that replies
 * fetched while writes fail are kept in the spool and moved in later.
 */
#include "client/numbers/numberlistwidget.h"
#include "client/numbers/optoutlist.h"
#include "client/sms/replies.h"
#include "client/sms/tform3.h"
#include "client/sms/tform6.h"
#include "client/store/spool.h"
#include "common/windowthread.h"
#include "tests/sms/recordsfixture.h"
#include "tests/support/controls.h"
#include "tests/support/databaselock.h"
#include "tests/support/xlsxreader.h"
#include "tools/servicesim/repliespages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using namespace tandrel;
using replies::SearchMode;

namespace {

// Fixed arrival time passed to every parse and fetch. A record whose own time cannot be read takes
// this value instead, as the "yesterday" case below expects.
const QDateTime kArrived(QDate(2026, 1, 10), QTime(12, 0, 5));

// Flattens each parsed reply to "mobno|msg|msp|intime" so a whole answer compares against one
// QStringList. The field order matches the order of the service's own records.
QStringList asText(const replies::ParsedAnswer& parsed)
{
    QStringList out;
    for (const replies::Reply& r : parsed.replies)
        out << r.mobno + "|" + r.msg + "|" + r.msp + "|" + r.intime;
    return out;
}

using RepliesTest = test::RecordsFixture;

// The fixture creates the form in its constructor but does not show it. Showing is what starts
// Timer1, so each test decides when the automatic fetch begins.
class TForm6Test : public test::RecordsFixture {
protected:
    TForm6Test()
    {
        form = std::make_unique<TForm6>(*context, *hub);
        form->resize(800, 600);
    }

    // Replaces the replies the simulator holds for u1. The service hands each reply out only once,
    // so a later fetch without a new queue finds nothing.
    void queue(std::vector<std::string> records)
    {
        sim.withState([&](servicesim::ServiceState& s) {
            s.accounts["u1"].replies = std::move(records);
            return 0;
        });
    }

    // A fetch as a tick of the automatic fetch runs it, and the listing after it.
    void tick()
    {
        // Fails if the automatic fetch is already off, because a tick only makes sense while the
        // timer would fire.
        ASSERT_TRUE(test::child<QTimer>(form.get(), "Timer1")->isActive());
        // Emitting timeout with a direct connection runs the form's slot at once on this thread,
        // without waiting the 8000 ms interval.
        QMetaObject::invokeMethod(test::child<QTimer>(form.get(), "Timer1"), "timeout", Qt::DirectConnection);
        // Waits for both the fetch and the model's relisting, because the widgets only show the
        // new rows after the listing has loaded.
        ASSERT_TRUE(test::waitUntil([&] { return !form->fetching() && !form->model()->loading(); }));
    }

    std::unique_ptr<TForm6> form;
};

} // namespace

TEST(RepliesAnswer, IsReadRecordByRecord)
{
    // Each case gives an answer string, whether the reader should report nothing, the replies it
    // should hand out and how many records it should skip.
    const struct {
        const char* name;
        QString answer;
        bool nothing;
        QStringList replies;
        int skipped;
    } cases[] = {
        { "no bar", "-02", true, {}, 0 },
        { "bar first", "|13800000001|x|1|2026-01-05 09:00:00", true, {}, 0 },
        { "two records and a final <br>",
            "13800000001|好的|106900|2026-01-05 09:00:00<br>13800000002|收到|106901|2026-01-05 09:01:00<br>", false,
            { "13800000001|好的|106900|2026-01-05 09:00:00", "13800000002|收到|106901|2026-01-05 09:01:00" }, 0 },
        { "spaces and ^", "13800000001|see you^at 9|106900|2026-01-05 09:00:00", false,
            { "13800000001|see you at 9|106900|2026-01-05 09:00:00" }, 0 },
        { "a slash in a text and an unreadable time: the walk goes on",
            "13800000001|yes/no|106900|2026-01-05 09:00:00<br>13800000002|ok|106900|yesterday<br>"
            "13800000003|fine|106900|2026-1-5 9:02:03",
            false, { "13800000002|ok|106900|2026-01-10 12:00:05", "13800000003|fine|106900|2026-01-05 09:02:03" }, 2 },
        { "a single quote and extra fields", "13800000001|it's|106900|2026-01-05 09:00:00|extra", false,
            { "13800000001|it's|106900|2026-01-05 09:00:00" }, 0 },
    };
    // In the slash case three records go in and two replies come out with skipped at 2. The
    // "yesterday" record is kept with kArrived, 2026-01-10 12:00:05, and "2026-1-5 9:02:03" comes
    // out zero-padded as 2026-01-05 09:02:03.
    for (const auto& c : cases) {
        const replies::ParsedAnswer parsed = replies::parseAnswer(c.answer, kArrived);
        EXPECT_EQ(parsed.nothing, c.nothing) << c.name;
        EXPECT_EQ(asText(parsed), c.replies) << c.name;
        EXPECT_EQ(parsed.skipped, c.skipped) << c.name;
    }
}

// The user name and password are percent-encoded into the query. For example "u&x=1" becomes
// u%26x%3D1 and "p#" becomes p%23, so these values cannot add a parameter or cut off the query.
TEST(RepliesAnswer, AccountValuesCannotChangeTheRequest)
{
    EXPECT_EQ(replies::repliesUrl("127.0.0.1:8080", "u1", "p1"),
        "http://127.0.0.1:8080/sys_port/Gateway/mo.asp?id=u1&pwd=p1");
    EXPECT_EQ(replies::repliesUrl("h", "u&x=1", "p#"), "http://h/sys_port/Gateway/mo.asp?id=u%26x%3D1&pwd=p%23");
}

// u1 has two replies and u2 has one. Three rows come back because 13800000001 matches two of u1's
// contacts, while u2's reply and u2's contact are both left out.
TEST_F(RepliesTest, ListingJoinsOnlyTheUsersOwnContacts)
{
    addReply("u1", "13800000001", "a");
    addReply("u1", "13800000002", "b");
    addReply("u2", "13800000001", "not mine");
    addContact("u1", "13800000001", "张三");
    addContact("u1", "13800000001", "老张");
    addContact("u2", "13800000002", "别人的");
    const QStringList names = list(replies::baseListing("u1"), "tname");
    const QStringList numbers = list(replies::baseListing("u1"), "mobno");
    // The later-added reply comes first. The 13800000002 row has an empty name because its only
    // contact belongs to u2.
    EXPECT_EQ(numbers, (QStringList { "13800000002", "13800000001", "13800000001" }));
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0], "");
    // The two names for 13800000001 are compared as a set because the test leaves their order
    // open.
    EXPECT_EQ((QSet<QString> { names[1], names[2] }), (QSet<QString> { "张三", "老张" }));
}

// The search text is matched as plain characters: "%" and "_" are not wildcards, and "'" does not
// break the query.
TEST_F(RepliesTest, SearchFindsTheTypedTextLiterally)
{
    addReply("u1", "13800000001", "100% 好");
    addReply("u1", "13900000002", "it's a_b");
    addReply("u1", "13700000003", "plain");
    const struct {
        SearchMode mode;
        const char* text;
        QStringList numbers;
    } cases[] = {
        { SearchMode::Number, "", { "13700000003", "13900000002", "13800000001" } },
        { SearchMode::Number, " 139 ", { "13900000002" } },
        { SearchMode::Text, "%", { "13800000001" } },
        { SearchMode::Text, "'", { "13900000002" } },
        { SearchMode::Text, "_", { "13900000002" } },
        { SearchMode::Text, "13", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(list(replies::searchListing("u1", c.mode, c.text), "mobno"), c.numbers) << c.text;
}

TEST_F(TForm6Test, ShowingListsAndStartsTheAutomaticFetch)
{
    addReply("u1", "13800000001", "old");
    // Timer1 stays off until the window is shown.
    EXPECT_FALSE(test::child<QTimer>(form.get(), "Timer1")->isActive());
    form->show();
    ASSERT_TRUE(settled(form->model()));
    EXPECT_TRUE(test::child<QTimer>(form.get(), "Timer1")->isActive());
    // Once shown, the timer fetches every 8000 ms. allmobno holds the row count, and the edits
    // hold the current row.
    EXPECT_EQ(test::child<QTimer>(form.get(), "Timer1")->interval(), 8000);
    EXPECT_EQ(test::child<QLabel>(form.get(), "allmobno")->text(), "1");
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "DBEdit1")->text(), "13800000001");
    EXPECT_EQ(test::child<QPlainTextEdit>(form.get(), "DBMemo1")->toPlainText(), "old");
}

TEST_F(TForm6Test, AFetchWithNothingKeepsTheTimerAndOneWithRepliesStopsIt)
{
    addContact("u1", "13800000002", "李四");
    form->show();
    ASSERT_TRUE(settled(form->model()));
    // A fetch that finds nothing leaves the timer running, so the automatic fetch keeps polling.
    tick(); // nothing queued
    EXPECT_TRUE(test::child<QTimer>(form.get(), "Timer1")->isActive());
    EXPECT_EQ(test::child<QLabel>(form.get(), "allmobno")->text(), "0");

    queue({ "13800000001|收到 谢谢|106900|2026-01-05 09:00:00", "13800000002|it's^fine|106900|2026-01-05 09:01:00" });
    tick();
    // A fetch that stores replies stops the timer. The newest reply, 13800000002, becomes current
    // and takes its name from the contact. The "^" in "it's^fine" is read as a space.
    EXPECT_FALSE(test::child<QTimer>(form.get(), "Timer1")->isActive());
    EXPECT_EQ(test::child<QLabel>(form.get(), "allmobno")->text(), "2");
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "DBEdit1")->text(), "13800000002");
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "DBEdit4")->text(), "李四");
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "DBEdit3")->text(), "106900");
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "DBEdit2")->text(), "2026-01-05 09:01:00");
    EXPECT_EQ(test::child<QPlainTextEdit>(form.get(), "DBMemo1")->toPlainText(), "it's fine");
    EXPECT_EQ(form->model()->value(1, "msg"), "收到 谢谢");
    // The stored row carries the owning account's uid as well as the reply fields.
    EXPECT_EQ(form->model()->value(1, "uid"), "u1");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "a fetch shows nothing";

    const auto requests = sim.requests("/sys_port/Gateway/mo.asp");
    // Two requests were made, one for each tick. Each one is a POST that carries id and pwd in the
    // query.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].query, "id=u1&pwd=p1");
}

TEST_F(TForm6Test, AFailedFetchStopsTheTimerSilently)
{
    form->show();
    ASSERT_TRUE(settled(form->model()));
    // The simulator answers the next request with status 500 and body "oops".
    sim.script("/sys_port/Gateway/mo.asp", servicesim::Reply::text("oops", 500));
    tick();
    // A failed fetch stops the timer and shows no dialog. Only hiding and showing the window again
    // turns the timer back on.
    EXPECT_FALSE(test::child<QTimer>(form.get(), "Timer1")->isActive());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    form->hide();
    form->show(); // showing again switches it on
    EXPECT_TRUE(test::child<QTimer>(form.get(), "Timer1")->isActive());
}

TEST_F(TForm6Test, RefreshButtonFetchesAtOnce)
{
    queue({ "13800000001|hi|106900|2026-01-05 09:00:00" });
    // The form was never shown, so Timer1 was never started. The button fetches at once and leaves
    // the timer off.
    test::child<QPushButton>(form.get(), "LbSpeedButton1")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !form->fetching() && form->model()->count() == 1; }));
    EXPECT_FALSE(test::child<QTimer>(form.get(), "Timer1")->isActive());
}

TEST_F(TForm6Test, DeletesTheCurrentReplyOnlyAndKeepsTheSearch)
{
    addReply("u1", "13800000001", "a");
    addReply("u1", "13800000002", "b");
    addReply("u1", "13800000003", "c");
    addReply("u1", "13900000004", "d");
    form->show();
    ASSERT_TRUE(settled(form->model()));
    // Searching numbers for "138" leaves 13800000003, 13800000002 and 13800000001, newest first,
    // and hides 13900000004.
    test::child<QLineEdit>(form.get(), "keystr")->setText("138");
    test::child<QPushButton>(form.get(), "btsch")->click();
    ASSERT_TRUE(settled(form->model()));
    ASSERT_EQ(test::child<QLabel>(form.get(), "allmobno")->text(), "3");
    // Clicking CheckBox1 marks all three listed rows, which selmobno then shows.
    test::child<QCheckBox>(form.get(), "CheckBox1")->click();
    EXPECT_EQ(test::child<QLabel>(form.get(), "selmobno")->text(), "3");
    test::child<QPushButton>(form.get(), "btnt")->click(); // current: 13800000002
    // Only the current row is deleted. The listing stays filtered: 13900000004 does not reappear.
    // The table keeps three of its four replies.
    test::child<QPushButton>(form.get(), "btde")->click();
    ASSERT_TRUE(settled(form->model()));
    EXPECT_EQ(test::child<QLabel>(form.get(), "allmobno")->text(), "2");
    EXPECT_EQ(form->model()->value(0, "mobno"), "13800000003");
    EXPECT_EQ(form->model()->value(1, "mobno"), "13800000001");
    EXPECT_EQ(sql::fetchAll(db(), "select bid from backsms").rows.size(), 3u);
}

TEST_F(TForm6Test, AnswersTheChosenRepliesInTheOrderChosen)
{
    // The send button fills this form's NumberListWidget, so it must exist before the click.
    TForm3 sms(*context, *hub);
    addReply("u1", "13800000001", "a");
    addReply("u1", "13800000002", "b");
    addReply("u1", "13800000003", "c");
    form->show();
    ASSERT_TRUE(settled(form->model()));
    test::child<QPushButton>(form.get(), "btsend")->click();
    // With nothing chosen, the send button only shows the prompt text and does nothing else.
    EXPECT_EQ(dialogs.lastText(), "请选择记录！");
    // The list is newest first, so row 2 is 13800000001 and row 0 is 13800000003. Choosing row 2
    // first puts 13800000001 first in the number list.
    form->model()->setChosen(2, true);
    form->model()->setChosen(0, true);
    test::child<QPushButton>(form.get(), "btsend")->click();
    // Completes the widget's count before its text is read.
    sms.findChild<NumberListWidget*>()->finishCount();
    EXPECT_EQ(sms.findChild<NumberListWidget*>()->text(), "13800000001\n13800000003");
}

TEST_F(TForm6Test, ExportWritesTheListingWithNames)
{
    addContact("u1", "13800000001", "张三");
    addReply("u1", "13800000001", "好的", "2026-01-05 09:00:00");
    addReply("u1", "13800000002", "收到", "2026-01-05 09:01:00");
    form->show();
    ASSERT_TRUE(settled(form->model()));
    // The recorded file dialog returns this path on its next request.
    dialogs.files.enqueue(folder.file("replies.xlsx"));
    test::child<QPushButton>(form.get(), "btexou")->click();
    ASSERT_TRUE(test::waitUntil([&] { return dialogs.lastText() == "数据导出成功!"; }));
    const test::Sheet sheet = test::readSheet1(folder.file("replies.xlsx"));
    ASSERT_TRUE(sheet.ok);
    // Row 1 holds the headers. 13800000002 fills row 2 because it is newer, and 13800000001 with
    // its contact name fills row 3. Five columns and two data rows give A1:E3.
    EXPECT_EQ(sheet.cells.at("B1").text, "名片夹姓名");
    EXPECT_EQ(sheet.cells.at("A2").text, "13800000002");
    EXPECT_EQ(sheet.cells.at("B3").text, "张三");
    EXPECT_EQ(sheet.cells.at("D3").text, "2026-01-05 09:00:00");
    EXPECT_EQ(sheet.cells.at("E3").text, "好的");
    EXPECT_EQ(sheet.formattedRange(), "A1:E3");
}

TEST_F(RepliesTest, DemoRecipientsAnswerASendAfterTheDelay)
{
    // The fetch itself, on the test's thread: no window is involved.
    const AllowWindowThreadWrites onTheTestThread;
    // Makes the simulator answer sends. The test expects three of the four recipients to reply,
    // and those replies come back in the next fetch.
    servicesim::answerSends(sim, 0);
    const PostResult sent = PostForm(QString::fromStdString(sim.url("/sys_port/Gateway/index.asp")),
        { "id=u1", "pwd=p1", "to=13800000001,13800000002,13800000003,13800000004", "content=hi" });
    ASSERT_TRUE(sent.ok);
    // The send is accepted only when the body is exactly "000".
    ASSERT_EQ(sent.body, "000");
    const replies::FetchOutcome outcome = replies::fetchReplies(
        context->database(), context->account().serviceHost(), "u1", "p1", kArrived, HttpOptions { 2, 5 });
    EXPECT_EQ(outcome.kind, replies::FetchOutcome::Kind::Stored);
    EXPECT_EQ(outcome.stored, 3);
    // The same fetch again returns Nothing, because the service gave each reply out the first
    // time.
    EXPECT_EQ(replies::fetchReplies(
                  context->database(), context->account().serviceHost(), "u1", "p1", kArrived, HttpOptions { 2, 5 })
                  .kind,
        replies::FetchOutcome::Kind::Nothing);
}

// The replies page hands each reply out once: an answer of any length is read record by record and
// every reply in it is stored; only a record beyond the per-record bound is left out.
TEST_F(RepliesTest, AnswersOfAnyLengthAreReadRecordByRecordAndStoredWhole)
{
    // The fetch itself, on the test's thread: no window is involved.
    const AllowWindowThreadWrites onTheTestThread;
    // Builds one service record. For example, record(1) is "13800000001|回复 1 好的|106900|2026-01-05
    // 09:00:00". A text argument replaces the message.
    auto record = [](int i, const std::string& text = std::string()) {
        char number[16];
        std::snprintf(number, sizeof number, "138%08d", i);
        return std::string(number) + "|" + (text.empty() ? "回复 " + std::to_string(i) + " 好的" : text)
            + "|106900|2026-01-05 09:00:00";
    };
    const struct {
        const char* name;
        std::vector<std::string> records;
        int stored;
    } cases[] = {
        { "one reply", { record(1) }, 1 },
        { "30,000 replies (1.6 MB)",
            [&] {
                std::vector<std::string> out;
                for (int i = 1; i <= 30000; ++i)
                    out.push_back(record(i));
                return out;
            }(),
            30000 },
        { "a record beyond the bound between two good ones",
            { record(1), record(2, std::string(replies::AnswerReader::kMaxRecordBytes, 'x')), record(3) }, 2 },
    };
    for (const auto& c : cases) {
        {
            const AllowWindowThreadWrites seeding;
            // Each case starts from an empty reply table so that row counts and the first and last
            // rows belong to that case alone.
            ASSERT_TRUE(sql::execute(db(), "delete from backsms"));
        }
        size_t bytes = 0;
        for (const std::string& r : c.records)
            bytes += r.size() + 4;
        if (c.records.size() == 30000) {
            ASSERT_GT(bytes, 1600000u) << "the answer is the size the service sends";
        }
        sim.withState([&](servicesim::ServiceState& s) {
            s.accounts["u1"].replies = c.records;
            return 0;
        });
        const replies::FetchOutcome outcome = replies::fetchReplies(
            context->database(), context->account().serviceHost(), "u1", "p1", kArrived, HttpOptions { 2, 30 });
        EXPECT_EQ(outcome.kind, replies::FetchOutcome::Kind::Stored) << c.name << ": " << outcome.error.toStdString();
        EXPECT_EQ(outcome.received, c.stored) << c.name;
        EXPECT_EQ(outcome.stored, c.stored) << c.name;
        // Every received reply went into the table. None is waiting in the spool or counted as
        // lost.
        EXPECT_EQ(outcome.waiting + outcome.lost, 0) << c.name;
        const auto rows = fetch("select mobno, msg from backsms where uid = 'u1' order by bid").rows;
        ASSERT_EQ(int(rows.size()), c.stored) << c.name;
        EXPECT_EQ(rows.front().at(0), "13800000001") << c.name;
        if (c.records.size() == 30000) {
            // Ordered by bid, the last row is record 30000. This shows the end of a long answer is
            // not cut off.
            EXPECT_EQ(rows.back(), (QStringList { "13800030000", QStringLiteral("回复 30000 好的") }));
        }
        EXPECT_TRUE(Spool(context->database()).pending().empty()) << c.name;
    }
}

// A reply that is one of the opt-out words puts its sender on the opt-out list with its time and
// text; any other reply, or one from a number listed already, leaves the list as it was.
TEST_F(RepliesTest, OptOutRepliesPutTheirSendersOnTheList)
{
    const AllowWindowThreadWrites onTheTestThread;
    sim.withState([&](servicesim::ServiceState& s) {
        // "ＴＤ" with spaces around it matches an opt-out word, and "退订" does too. "T D" and "好的" do
        // not match. The second "td" comes from 13800000001, which is already listed by then.
        s.accounts["u1"].replies = { "13800000001| ＴＤ |106900|2026-01-05 09:00:00",
            "13800000002|T D|106900|2026-01-05 09:01:00", "13800000003|退订|106900|2026-01-05 09:02:00",
            "13800000001|td|106900|2026-01-05 09:03:00", "13800000004|好的|106900|2026-01-05 09:04:00" };
        return 0;
    });
    const replies::FetchOutcome outcome = replies::fetchReplies(context->database(), context->account().serviceHost(),
        "u1", "p1", kArrived, HttpOptions { 2, 5 }, optout::defaultWords());
    EXPECT_EQ(outcome.stored, 5);
    // All five replies are stored, but only two senders are listed. The stored reason is the
    // trimmed reply text, and the time is the reply's own time.
    EXPECT_EQ(outcome.optedOut, 2);
    EXPECT_EQ(fetch("select uid, mobno, reason, intime from optout order by id").rows,
        std::vector<QStringList>({ { "u1", "13800000001", QStringLiteral("ＴＤ"), "2026-01-05 09:00:00" },
            { "u1", "13800000003", QStringLiteral("退订"), "2026-01-05 09:02:00" } }));
}

// The reader cuts records wherever the pieces of the answer end.
TEST(RepliesAnswer, PiecesCutAnywhereReadAsTheWhole)
{
    // The second record is quoted: a doubled quote inside it reads as one quote, and its slash is
    // kept. The third record ends in "<<br>". The whole answer still reads as three replies.
    const QByteArray answer
        = QStringLiteral("13800000001|好的 1|106900|2026-01-05 09:00:00<br>\"13800000002|引号\"\"里/的|106900|"
                         "2026-01-05 09:01:00\"<br>13800000003|x|106900|2026-01-05 09:02:00<<br>")
              .toUtf8();
    const QStringList whole = asText(replies::parseAnswer(QString::fromUtf8(answer), kArrived));
    ASSERT_EQ(whole.size(), 3) << whole.join('\n').toStdString();
    EXPECT_EQ(whole[1], QStringLiteral("13800000002|引号\"里/的|106900|2026-01-05 09:01:00"));
    // Feeds the UTF-8 bytes in slices of 1 to 7 bytes. These cuts split multi-byte characters and
    // "<br>" separators, yet every run must give exactly the whole-answer result.
    for (qsizetype step = 1; step <= 7; ++step) {
        QStringList read;
        replies::AnswerReader reader(kArrived, QString(),
            [&](replies::Reply&& r) { read << r.mobno + "|" + r.msg + "|" + r.msp + "|" + r.intime; });
        for (qsizetype at = 0; at < answer.size(); at += step)
            reader.feed(QByteArrayView(answer.constData() + at, qMin(step, answer.size() - at)));
        // finish hands out what the last piece left unfinished. Without it the final record would
        // not be read.
        reader.finish();
        EXPECT_EQ(read, whole) << "pieces of " << step;
    }
    // An answer without a bar says there is nothing, and hands out nothing, whatever a quoted record
    // with control characters in it would split into.
    int handed = 0;
    replies::AnswerReader reader(kArrived, QString(), [&](replies::Reply&&) { ++handed; });
    // The tab-separated quoted record contains no bar. The reader reports nothing and calls the
    // handler zero times.
    reader.feed("\"1\t2\t3\t2026-01-05 09:00:00\"<br>");
    reader.finish();
    EXPECT_TRUE(reader.nothing());
    EXPECT_EQ(handed, 0);
}

// Replies fetched while another program holds the database wait in the spool, the user is told,
// and the next fetch moves them in: none is lost.
TEST_F(TForm6Test, RepliesFetchedWhileTheDatabaseIsLockedAreKeptAndTold)
{
    const struct {
        const char* name;
        const char* begin;
    } cases[] = {
        { "a writer holds the file", "BEGIN IMMEDIATE" },
        { "an exclusive lock", "BEGIN EXCLUSIVE" },
    };
    // A 10 ms busy timeout makes writes under the lock fail quickly instead of waiting.
    context->database().setBusyTimeoutMs(10);
    for (const auto& c : cases) {
        // Drops this thread's connection at the start of each case, so the case begins with a
        // fresh connection.
        context->database().closeThreadConnection();
        {
            const AllowWindowThreadWrites seeding;
            ASSERT_TRUE(sql::execute(db(), "delete from backsms"));
        }
        dialogs.shown.clear();
        // Hiding and showing the window restarts Timer1, which the previous case's final fetch had
        // stopped.
        form->hide();
        form->show();
        ASSERT_TRUE(settled(form->model()));
        std::vector<std::string> records;
        for (int i = 0; i < 50; ++i)
            records.push_back(
                "139000000" + std::to_string(10 + i) + "|reply " + std::to_string(i) + "|106900|2026-01-05 09:00:00");
        queue(records);

        // Another connection holds the file in the case's transaction mode until lock is reset.
        auto lock = std::make_unique<test::DatabaseLock>(context->database().file(), QLatin1String(c.begin));
        ASSERT_TRUE(lock->held()) << c.name;
        tick();
        ASSERT_EQ(dialogs.shown.size(), 1) << c.name;
        // The single dialog gives the count of replies kept in the spool and the database's lock
        // error.
        EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("50 条回复已暂存"))) << dialogs.lastText().toStdString();
        EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("locked"))) << dialogs.lastText().toStdString();
        // The timer stays on after the spooled fetch, unlike a fetch that stores its replies.
        EXPECT_TRUE(test::child<QTimer>(form.get(), "Timer1")->isActive())
            << c.name << ": the automatic fetch goes on to move them in";
        EXPECT_EQ(Spool(context->database()).pending().size(), 50u) << c.name;
        lock.reset();

        // After the lock is released, the next tick moves the 50 spooled replies into the table,
        // stops the timer and shows no second dialog.
        tick(); // the service has nothing more; the spool goes in
        EXPECT_EQ(test::child<QLabel>(form.get(), "allmobno")->text(), "50") << c.name;
        EXPECT_FALSE(test::child<QTimer>(form.get(), "Timer1")->isActive()) << c.name;
        EXPECT_EQ(fetch("select bid from backsms").rows.size(), 50u) << c.name;
        EXPECT_TRUE(Spool(context->database()).pending().empty()) << c.name;
        EXPECT_EQ(dialogs.shown.size(), 1) << c.name << ": told once";
    }
}

TEST_F(TForm6Test, ADeleteTheDatabaseRefusesIsTold)
{
    context->database().setBusyTimeoutMs(10);
    context->database().closeThreadConnection();
    addReply("u1", "13800000001", "a");
    form->show();
    ASSERT_TRUE(settled(form->model()));
    // Holds the database in the default lock mode so that the delete fails.
    test::DatabaseLock lock(context->database().file());
    ASSERT_TRUE(lock.held());
    test::child<QPushButton>(form.get(), "btde")->click();
    ASSERT_TRUE(settled(form->model()));
    // The failure is reported in a dialog that starts with the delete-failure prefix.
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("删除失败："))) << dialogs.lastText().toStdString();
    lock.release();
    // After the lock is released, the reply is still there, so the refused delete removed nothing.
    EXPECT_EQ(fetch("select bid from backsms").rows.size(), 1u);
}
