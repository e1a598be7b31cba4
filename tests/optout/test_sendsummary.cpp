// The cost summary ("费用确认") before each send that leaves the opt-out list's numbers out: it counts
// the numbers, billed messages and cost of what goes out and tells how many it leaves out, and a
// send whose every number is listed says so with nothing to confirm. The send windows run offscreen
// against the simulator's user "u1".
#include "client/core/appcontext.h"
#include "client/core/costsummary.h"
#include "client/fax/tf_fax.h"
#include "client/mms/tform14.h"
#include "client/numbers/numberlistwidget.h"
#include "client/numbers/optoutlist.h"
#include "client/sms/tform3.h"
#include "client/store/dialect.h"
#include "client/voice/tform12.h"
#include "common/windowthread.h"
#include "tests/store/storeengines.h"
#include "tests/support/controls.h"
#include "tests/support/fakehandover.h"
#include "tests/support/simclient.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tandrel;

namespace {

// The five send windows the cases run through; Sms and PersonalSms both open a TForm3 and differ
// only in the message text that open gives it, which changes how many parts each number is billed.
enum class Kind { Sms, PersonalSms, Mms, Voice, Fax };

// A send window filled with numbers and everything else it needs to send.
struct SendWindow {
    // Owns the open form, and open resets it for each case, so the previous case's window is
    // destroyed before the next one is made.
    std::unique_ptr<QWidget> window;
    QPushButton* button = nullptr;
    // Reports the form's sending() so that clickSend, and the test with the summary turned off,
    // can tell when a send has finished.
    std::function<bool()> busy;
    // The numbers the service got, as it got them (one string a post or call).
    std::function<QStringList()> posted;
};

// Every test logs in to the simulator's user "u1" and serves the window from the simulator; the
// server-store test then builds a second AppContext over it and repeats both steps for that new
// context.
class SendSummaryTest : public test::SimClientTest {
protected:
    SendSummaryTest()
        : SimClientTest("p1", 100)
    {
        logIn();
        serveFromSimulator();
        // The MMS case points its attachment field at pic.gif, and the fax case picks quote.pdf
        // through the file dialog it queues, so both files must exist before any window opens.
        test::writeFile(folder.file("pic.gif"), QByteArray("GIF89a\x00\x01\xff", 9));
        test::writeFile(folder.file("quote.pdf"), QByteArray("%PDF-1.4 quote"));
    }
    // The window goes first, then the job runner is shut down; after a server-store test the
    // thread connection, context and server are dropped in that order, and the engine is set back
    // to Sqlite so the next test does not start on the server engine.
    ~SendSummaryTest() override
    {
        send.window.reset();
        context->jobs().shutdown();
        if (server) {
            context->database().closeThreadConnection();
            context.reset();
            server.reset();
            sql::useEngine(sql::Engine::Sqlite);
        }
    }

    // The store on a database of its own on the scratch PostgreSQL server: a statement on the
    // window thread fails the test there. False (the reason in `unavailable`) without a server.
    bool useServerStore(QString* unavailable)
    {
        server = std::make_unique<test::ScratchServerDatabase>();
        // A non-empty `unavailable` means there is no server to use, so the caller may skip; an
        // `error` on a server that is present is a test failure instead.
        if (!server->unavailable.isEmpty()) {
            *unavailable = server->unavailable;
            return false;
        }
        EXPECT_TRUE(server->error.isEmpty()) << server->error.toStdString();
        // The [store] section points the new AppContext at the scratch database; logIn and
        // serveFromSimulator only affected the old context, so they run again after it is
        // replaced.
        test::writeServiceSettings(folder.path(), sim,
            QStringLiteral("[store]\r\nengine=postgres\r\nhost=%1\r\nport=%2\r\ndatabase=%3\r\nuser=tandrel\r\n"
                           "sslmode=disable\r\n")
                .arg(server->settings.host)
                .arg(server->settings.port)
                .arg(server->settings.database));
        context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
        logIn();
        serveFromSimulator();
        // The tables are made on the test's thread, before any window.
        const AllowWindowThreadWrites seeding;
        // Returns true only when the connection really uses the QPSQL driver; a false return with
        // `unavailable` left empty makes the test fail rather than skip.
        return context->database().connection().driverName() == QLatin1String("QPSQL");
    }

    void putOnList(const QStringList& numbers)
    {
        AllowWindowThreadWrites seeding;
        // The assert requires add to report every given number as added, so each number passed
        // here must not already be on u1's list.
        ASSERT_EQ(optout::add(context->database().connection(), QStringLiteral("u1"), numbers, optout::manualReason(),
                      QStringLiteral("2026-01-05 09:00:00")),
            numbers.size());
    }

    // Fills one kind of window with the numbers, wires up its button, busy check and posted
    // reader, then sets prices and balance on the account and shows the window.
    void open(Kind kind, const QStringList& numbers)
    {
        const QString list = numbers.join(QLatin1Char('\n'));
        // For SMS, posted reads the "to" form value of each gateway post; for the other kinds,
        // calls reads one named parameter of each web-service call: "mobno" for MMS, "vto" for
        // voice, "faxno" for fax.
        auto posts = [this] {
            QStringList to;
            for (const auto& post : sim.requests("/sys_port/gateway/index.asp"))
                to << QString::fromStdString(post.formValue("to"));
            return to;
        };
        auto calls = [this](const char* param) {
            return [this, param] {
                QStringList to;
                for (const auto& call : sim.webService().calls())
                    to << QString::fromStdString(call.param(param));
                return to;
            };
        };
        switch (kind) {
        case Kind::Sms:
        case Kind::PersonalSms: {
            auto* form = new TForm3(*context, hub);
            send.window.reset(form);
            SendOptions options;
            options.http = HttpOptions { 2, 2 };
            form->setSendOptions(options);
            // Two billed parts a number; the personal text one part with the name's fallback.
            form->setMessageText(
                kind == Kind::Sms ? QString(71, QLatin1Char('x')) : QStringLiteral("尊敬的{姓名}，您好"));
            form->appendNumbers(numbers);
            send.button = control<QPushButton>("btsend");
            send.busy = [form] { return form->sending(); };
            send.posted = posts;
            break;
        }
        case Kind::Mms: {
            auto* form = new TForm14(*context, hub);
            send.window.reset(form);
            // MMS takes its numbers typed into the "mob" field as one newline-separated list.
            control<QPlainTextEdit>("mob")->setPlainText(list);
            control<QLineEdit>("mmstitle")->setText(QStringLiteral("标题"));
            control<QPlainTextEdit>("mmstxt")->setPlainText(QStringLiteral("春节快乐"));
            control<QLineEdit>("edtmmfile")->setText(folder.file("pic.gif"));
            send.button = control<QPushButton>("LbSpeedButton3");
            send.busy = [form] { return form->sending(); };
            send.posted = calls("mobno");
            break;
        }
        case Kind::Voice: {
            auto* form = new TForm12(*context, hub);
            send.window.reset(form);
            control<QPlainTextEdit>("v_txt")->setPlainText(QStringLiteral("明天上午九点开会"));
            control<QLineEdit>("v_svrno")->setText(QStringLiteral("4008001234"));
            send.button = control<QPushButton>("LbSpeedButton2");
            send.busy = [form] { return form->sending(); };
            send.posted = calls("vto");
            break;
        }
        case Kind::Fax: {
            auto* form = new Tf_fax(*context, hub);
            send.window.reset(form);
            // The file dialog's answer is queued before the attach button is clicked, so the click
            // picks quote.pdf without a real dialog.
            dialogs.files.enqueue(folder.file("quote.pdf"));
            control<QPushButton>("LbSpeedButton1")->click();
            control<QLineEdit>("men")->setText(QStringLiteral("张经理"));
            control<QLineEdit>("subjects")->setText(QStringLiteral("报价"));
            send.button = control<QPushButton>("LbSpeedButton3");
            send.busy = [form] { return form->sending(); };
            send.posted = calls("faxno");
            break;
        }
        }
        // Voice and fax get their numbers through the window's NumberListWidget rather than
        // through a field set in the switch above.
        if (kind == Kind::Voice || kind == Kind::Fax) {
            NumberListWidget* list = send.window->findChild<NumberListWidget*>();
            list->setText(numbers.join(QLatin1Char('\n')));
            list->finishCount();
        }
        // The account as a login leaves it, told to the window that shows it.
        AccountState& a = context->account();
        // The balance of 100 less each case's cost gives the "发送后余额" line, e.g. for MMS: 100 − 2 ×
        // 0.3 = 99.4.
        a.set(AccountState::Money, QStringLiteral("100"));
        a.set(AccountState::SmsPrice, QStringLiteral("0.1"));
        a.set(AccountState::MaxSmsLen, QStringLiteral("70"));
        a.set(AccountState::MmsPrice, QStringLiteral("0.3"));
        a.set(AccountState::VoicePrice, QStringLiteral("0.2"));
        a.set(AccountState::FaxPrice, QStringLiteral("0.3"));
        send.window->resize(800, 600);
        send.window->show();
    }

    // Clicks the send button and waits until the window is back at rest.
    bool clickSend()
    {
        send.button->click();
        // Returns waitUntil's result, so it is false if the window never gets back to rest,
        // meaning not sending and its button enabled again.
        return test::waitUntil([&] { return !send.busy() && send.button->isEnabled(); });
    }

    template <typename T> T* control(const char* name) { return test::child<T>(send.window.get(), name); }

    std::unique_ptr<test::ScratchServerDatabase> server;
    test::FakeHandOver hub;
    SendWindow send;
};

// The second entry of each list is the one the first test puts on the opt-out list, so it is the
// one each send leaves out.
const QStringList kMobiles { QStringLiteral("13800000001"), QStringLiteral("13800000002"),
    QStringLiteral("13800000003") };
const QStringList kFaxes { QStringLiteral("02088886666"), QStringLiteral("02088887777"),
    QStringLiteral("075512345678") };

} // namespace

TEST_F(SendSummaryTest, TheSummaryCountsWhatGoesOutAndTellsTheListedNumbersLeftOut)
{
    // One number from each set is listed, so every case, mobile or fax, leaves out exactly one of
    // its three numbers.
    putOnList({ QStringLiteral("13800000002"), QStringLiteral("02088887777") });
    const struct {
        const char* name;
        Kind kind;
        const QStringList& numbers;
        const char* summary; // between "即将发送…：" and the question
        const char* posted;
    } cases[] = {
        { "sms", Kind::Sms, kMobiles,
            "即将发送短信：\n号码：2 个\n已略过退订名单中的 1 个号码。\n计费：4 条\n费用：0.4 元（单价 0.1 "
            "元）\n当前余额：100 元\n发送后余额：99.6 元\n",
            "13800000001,13800000003" },
        { "personal sms", Kind::PersonalSms, kMobiles,
            "即将发送短信：\n号码：2 个\n已略过退订名单中的 1 个号码。\n计费：2 条\n费用：0.2 元（单价 0.1 "
            "元）\n当前余额：100 元\n发送后余额：99.8 元\n",
            "13800000001,13800000003" },
        { "mms", Kind::Mms, kMobiles,
            "即将发送彩信：\n号码：2 个\n已略过退订名单中的 1 个号码。\n计费：2 条\n费用：0.6 元（单价 0.3 "
            "元）\n当前余额：100 元\n发送后余额：99.4 元\n",
            "13800000001,13800000003" },
        { "voice", Kind::Voice, kMobiles,
            "即将发送语音短信：\n号码：2 个\n已略过退订名单中的 1 个号码。\n计费：2 条\n费用：0.4 元（单价 0.2 "
            "元）\n当前余额：100 元\n发送后余额：99.6 元\n",
            "13800000001,13800000003" },
        { "fax", Kind::Fax, kFaxes,
            "即将发送传真：\n号码：2 个\n已略过退订名单中的 1 个号码。\n计费：2 条\n费用：0.6 元（单价 0.3 "
            "元）\n当前余额：100 元\n发送后余额：99.4 元\n",
            "02088886666,075512345678" },
    };
    // Requests, web-service calls and dialogs are cleared at the start of each case, so posted and
    // shownOnce count only that case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        sim.webService().clearCalls();
        dialogs.clear();
        dialogs.shownOnce.clear();
        open(c.kind, c.numbers);
        // Cancelled: nothing goes out.
        dialogs.onceAnswers.enqueue({ Dialogs::Answer::Cancel, false });
        ASSERT_TRUE(clickSend());
        ASSERT_EQ(dialogs.shownOnce.size(), 1);
        EXPECT_EQ(dialogs.shownOnce[0].text.toStdString(),
            (QString::fromUtf8(c.summary) + QStringLiteral("\n确定发送吗？")).toStdString());
        EXPECT_EQ(dialogs.shownOnce[0].caption, QStringLiteral("费用确认"));
        EXPECT_TRUE(send.posted().isEmpty());
        // Confirmed: what the summary counted is what goes out.
        ASSERT_TRUE(clickSend());
        ASSERT_EQ(dialogs.shownOnce.size(), 2);
        EXPECT_EQ(dialogs.shownOnce[1].text, dialogs.shownOnce[0].text);
        const QStringList posted = send.posted();
        EXPECT_EQ(posted.join(QLatin1Char(',')), QString::fromUtf8(c.posted));
        // Only the personal SMS shows a preview dialog before the summary, and it must already
        // leave out the listed number.
        if (c.kind == Kind::PersonalSms) {
            // The preview before the summary counts the same numbers.
            ASSERT_FALSE(dialogs.shown.isEmpty());
            EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("个性短信预览"));
            EXPECT_FALSE(dialogs.shown[0].text.contains(QStringLiteral("13800000002")));
            EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("共 2 个号码")));
            EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("已略过退订名单中的 1 个号码。")));
        }
    }
}

TEST_F(SendSummaryTest, EveryNumberListedIsToldWithNothingToConfirmAndNothingSent)
{
    // All six numbers are listed, so every kind of send has nothing left to send.
    putOnList(kMobiles + kFaxes);
    const struct {
        const char* name;
        Kind kind;
        const QStringList& numbers;
        const char* told;
    } cases[] = {
        { "sms", Kind::Sms, kMobiles, "接收号码都在退订名单中，短信未发送。" },
        { "personal sms", Kind::PersonalSms, kMobiles, "接收号码都在退订名单中，短信未发送。" },
        { "mms", Kind::Mms, kMobiles, "接收号码都在退订名单中，彩信未发送。" },
        { "voice", Kind::Voice, kMobiles, "接收号码都在退订名单中，语音短信未发送。" },
        { "fax", Kind::Fax, kFaxes, "接收号码都在退订名单中，传真未发送。" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        dialogs.shownOnce.clear();
        open(c.kind, c.numbers);
        ASSERT_TRUE(clickSend());
        EXPECT_TRUE(dialogs.shownOnce.isEmpty()) << "no summary to confirm";
        // (The long text's own question about its parts comes first.)
        EXPECT_EQ(dialogs.lastText(), QString::fromUtf8(c.told));
        EXPECT_TRUE(send.posted().isEmpty());
        // The "hm" field still counts all the numbers given, so the window's list is not cut down
        // to the numbers that would have gone out.
        EXPECT_EQ(control<QLineEdit>("hm")->text(), QString::number(c.numbers.size())) << "the list stays";
        EXPECT_EQ(context->account().value(AccountState::Money), QStringLiteral("100"));
    }
}

TEST_F(SendSummaryTest, WithTheSummaryTurnedOffTheSendLeavesTheListedNumbersOutAsBefore)
{
    putOnList({ QStringLiteral("13800000002") });
    // Returns whether the setting was written; with it off, no summary dialog is expected at all.
    ASSERT_TRUE(setCostSummaryEnabled(context->settings(), false));
    open(Kind::Mms, kMobiles);
    // Nothing is counted before the send: it starts at the click.
    send.button->click();
    // Without a summary, the click starts sending at once, so the window is already busy right
    // after it.
    EXPECT_TRUE(send.busy());
    ASSERT_TRUE(test::waitUntil([&] { return !send.busy() && send.button->isEnabled(); }));
    EXPECT_TRUE(dialogs.shownOnce.isEmpty());
    EXPECT_EQ(send.posted(), QStringList { QStringLiteral("13800000001,13800000003") });
    EXPECT_TRUE(dialogs.lastText().endsWith(QStringLiteral("已略过退订名单中的 1 个号码。")));
}

TEST_F(SendSummaryTest, OnAServerStoreTheListedNumbersAreCountedOffTheWindowThread)
{
    QString unavailable;
    if (!useServerStore(&unavailable)) {
        // Fails when TANDREL_REQUIRE_POSTGRES is 1, or when a server was there but the store did
        // not use QPSQL; otherwise a missing server only skips the test.
        if (qEnvironmentVariableIntValue("TANDREL_REQUIRE_POSTGRES") == 1 || unavailable.isEmpty())
            FAIL() << (unavailable.isEmpty() ? "the store is not on the server" : unavailable.toStdString());
        GTEST_SKIP() << unavailable.toStdString();
    }
    putOnList({ QStringLiteral("13800000002"), QStringLiteral("02088887777") });
    // The seeding above ran on the test thread; its connection is closed before the windows open,
    // so the counting done for each send uses a connection of its own.
    context->database().closeThreadConnection();
    const struct {
        const char* name;
        Kind kind;
        const QStringList& numbers;
    } cases[] = {
        { "sms", Kind::Sms, kMobiles },
        { "personal sms", Kind::PersonalSms, kMobiles },
        { "mms", Kind::Mms, kMobiles },
        { "voice", Kind::Voice, kMobiles },
        { "fax", Kind::Fax, kFaxes },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shownOnce.clear();
        open(c.kind, c.numbers);
        dialogs.onceAnswers.enqueue({ Dialogs::Answer::Cancel, false });
        ASSERT_TRUE(clickSend());
        ASSERT_EQ(dialogs.shownOnce.size(), 1);
        EXPECT_TRUE(dialogs.shownOnce[0].text.contains(QStringLiteral("号码：2 个\n已略过退订名单中的 1 个号码。")))
            << dialogs.shownOnce[0].text.toStdString();
    }
}
