// The login window against the simulator: the exchange and its outcomes, the fallback retry, the
// demonstration login, remembered passwords and the balance refresh.
#include "client/core/keychainpasswordstore.h"
#include "client/shell/login.h"
#include "client/shell/startup.h"
#include "client/shell/tform1.h"
#include "client/shell/tform11.h"
#include "client/shell/tform2.h"
#include "client/shell/trayicon.h"
#include "client/sms/messagetext.h"
#include "client/sms/tform3.h"
#include "common/text.h"
#include "tests/shell/shellfixture.h"
#include "tests/support/controls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace tandrel;
using namespace tandrel::test;

namespace {

// Percent-decodes the recorded query and then converts its GBK bytes to UTF-8, so a test can
// compare a query holding Chinese text or punctuation with the text as it was typed.
QString decodedQuery(const servicesim::RecordedRequest& r)
{
    return QString::fromStdString(servicesim::gbkToUtf8(servicesim::percentDecode(r.query)));
}

} // namespace

// Adds nothing of its own: every Login test works through ShellFixture's simulator, dialog
// recorder, settings folder and client windows.
class Login : public ShellFixture { };

TEST_F(Login, AcceptedLoginFillsTheAccountAndOpensTheMainWindow)
{
    startClient();
    // The spaces around both values are trimmed before sending, as the recorded query below shows
    // the bare values.
    login(" alice ", "secret99 ");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText().toStdString();

    const auto requests = sim.requests("/webservice/public/softlogin.asp");
    // Exactly one request means the login neither retried on another address nor refreshed the
    // balance afterwards.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "uid=alice&pwd=secret99&proid=1&ac=zolt");

    // These values come from the simulator's reply for this account. For example, MaxSmsTxt is
    // stored as the text "64", and maxSmsLen() reads it back as the integer 64.
    AccountState& a = context->account();
    EXPECT_EQ(a.value(AccountState::Uid), "alice");
    EXPECT_EQ(a.value(AccountState::Money), "88.5");
    EXPECT_EQ(a.value(AccountState::SmsPrice), "0.08");
    EXPECT_EQ(a.value(AccountState::MmsPrice), "0.25");
    EXPECT_EQ(a.value(AccountState::VoicePrice), "0.15");
    EXPECT_EQ(a.value(AccountState::FaxPrice), "0.3");
    EXPECT_EQ(a.value(AccountState::MaxSmsTxt), "64");
    EXPECT_EQ(a.maxSmsLen(), 64);
    // The service URL arrives in the reply and points back at the simulator, and the service_url
    // box on the login window shows that same value.
    EXPECT_EQ(a.value(AccountState::ServiceUrl), QString::fromStdString(sim.url("/Service.asmx")));
    EXPECT_EQ(child<QLineEdit>(hub->form1, "service_url")->text(), a.value(AccountState::ServiceUrl));
    EXPECT_TRUE(a.timedAllowed());

    // On success the login window hides, and form2 opens with the TForm3 panel as its current
    // feature.
    EXPECT_TRUE(hub->form1->isHidden());
    EXPECT_TRUE(hub->form2->isVisible());
    EXPECT_EQ(hub->form2->currentFeature(), hub->find<TForm3>()) << "the send window opens in the panel";
    EXPECT_EQ(setting("login", "uid"), "alice");
    EXPECT_EQ(setting("login", "pwd"), "") << "the password never goes into the settings file";
}

TEST_F(Login, RefusalsAndBadRepliesLeaveTheLoginWindowUsable)
{
    // Each case gives the reply scripted for the login path, the one message it must produce, and
    // whether the password box ends up selected and focused.
    struct Case {
        std::string reply;
        QString message;
        bool wrongPassword = false; // the password is selected, so that typing replaces it
    };
    // Codes -02 and -03 share one message. An unlisted code such as -77 has its number copied into
    // the message. A "000" reply with eight fields, where the accepted reply in
    // ReplyFieldsAsTheAccountReadsThem has ten, is not taken as a login.
    const Case cases[] = {
        { "-02", "账号或密码错误！", true },
        { "-03", "账号或密码错误！", true },
        { "-04", "用户名和密码不能为空！" },
        { "-09", "系统维护中请稍侯登录！" },
        { "-77|x", "登录失败：请联系软件厂商。错误码：-77" },
        { "000|alice|9|.1|70|.2|.3|http://127.0.0.1/S.asmx",
            "程序运行有错误!\r\n  登录返回参数有问题。请与软件开发商" },
    };
    startClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The recorder is cleared on each pass, so the size check counts only this attempt's box.
        dialogs.clear();
        sim.script("/webservice/public/softlogin.asp", servicesim::Reply::text(c.reply));
        login("alice", "secret99");
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, c.message);
        EXPECT_EQ(dialogs.shown[0].caption, "登录提示");
        EXPECT_TRUE(hub->form1->isVisible());
        EXPECT_FALSE(hub->form2->isVisible());
        // Money keeps its starting value of "0", so neither a refusal nor a malformed reply has
        // written any field.
        EXPECT_EQ(context->account().value(AccountState::Money), "0") << "nothing of a failed reply is kept";
        // LbSpeedButton2 is the login button. It has to be enabled again after each failure, or
        // the next case could not log in.
        EXPECT_TRUE(child<QPushButton>(hub->form1, "LbSpeedButton2")->isEnabled());
        EXPECT_EQ(child<QLineEdit>(hub->form1, "pwd")->selectedText(), c.wrongPassword ? "secret99" : "");
        if (c.wrongPassword) {
            EXPECT_EQ(hub->form1->focusWidget(), child<QLineEdit>(hub->form1, "pwd"));
        }
        // Deselecting gives the next case a clean start, so its selectedText check only sees what
        // its own reply selected.
        child<QLineEdit>(hub->form1, "pwd")->deselect();
    }
    // loginTries stays at 1 through all six cases. Every reply counted as an answer, so the
    // fallback address was never tried.
    EXPECT_EQ(hub->form1->loginTries(), 1) << "an answer, even a refusal, is no reason for the fallback";

    // Empty boxes: nothing is sent, the user id box gets the focus.
    sim.clearRequests();
    dialogs.clear();
    // A user id made only of spaces counts as empty once trimmed. The check runs before any
    // request is built.
    login("  ", "secret99");
    EXPECT_EQ(dialogs.lastText(), "用户名和密码不能为空！");
    EXPECT_EQ(hub->form1->focusWidget(), child<QLineEdit>(hub->form1, "uid"));
    EXPECT_TRUE(sim.requests("/webservice/public/softlogin.asp").empty());
}

TEST_F(Login, ReplyFieldsAsTheAccountReadsThem)
{
    struct Case {
        // These are the fields at positions 3, 4 and 9 of the "|"-split reply, next to the account
        // values they should become.
        std::string field3, field4, field9;
        QString dj, maxsmstxt;
        bool timed;
    };
    // The price gets a "0" put in front of it without any check: ".1" becomes "0.1", "1.5" becomes
    // "01.5" and "abc" becomes "0abc". An empty length falls back to "60". Timed sending is on
    // only for "true" after trimming, so " true " counts but "TRUE" does not.
    const Case cases[] = {
        { ".1", "", "true", "0.1", "60", true },
        { "1.5", "70", " true ", "01.5", "70", true },
        { ".05", "67", "TRUE", "0.05", "67", false },
        { "abc", "70", "false", "0abc", "70", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field9 + "/" + c.field4);
        // A fresh AccountState per case, pointed at the simulator through ServiceHost, so that no
        // earlier case's values carry over.
        AccountState account;
        account.set(AccountState::ServiceHost, QString::fromStdString(sim.hostPort()));
        sim.script("/webservice/public/softlogin.asp",
            servicesim::Reply::text(
                "000|u|12.5|" + c.field3 + "|" + c.field4 + "|.2|.3|http://x/S.asmx|.3|" + c.field9));
        // LoginSession is driven directly on the account here, with no window involved, so only
        // the parsing of the reply is under test.
        LoginSession session(account, QStringLiteral("127.0.0.1:1"));
        ASSERT_TRUE(session.login("u", "p").ok());
        EXPECT_EQ(account.value(AccountState::SmsPrice), c.dj);
        EXPECT_EQ(account.value(AccountState::MaxSmsTxt), c.maxsmstxt);
        // MaxSmsLen is filled with the same text as MaxSmsTxt, including the fallback value "60".
        EXPECT_EQ(account.value(AccountState::MaxSmsLen), c.maxsmstxt);
        EXPECT_EQ(account.timedAllowed(), c.timed);
    }
    // A price that is not a number never breaks the arithmetic of the sending windows.
    AccountState account;
    account.set(AccountState::SmsPrice, "0abc");
    // decimal() turns the non-numeric "0abc" into 0.0 instead of failing.
    EXPECT_EQ(account.decimal(AccountState::SmsPrice), 0.0);
}

TEST_F(Login, NoAnswerRetriesOnceOnTheFallbackAddress)
{
    // closedPort() gives a port that nothing listens on, so the configured host never answers and
    // the simulator has to serve as the fallback.
    setSetting("service", "host", QStringLiteral("127.0.0.1:%1").arg(closedPort()));
    startClient();
    login("alice", "secret99");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText().toStdString();
    // There are two tries, the configured host and then the fallback, and the second succeeds
    // without showing any message.
    EXPECT_EQ(hub->form1->loginTries(), 2);
    EXPECT_EQ(context->account().serviceHost(), QString::fromStdString(sim.hostPort()))
        << "every later request goes to the fallback address";
    EXPECT_TRUE(hub->form2->isVisible());
}

TEST_F(Login, AfterTheRetryAFailedLoginShowsTheNetworkMessageAtOnce)
{
    const QString refusing = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    const QString fallback = QString::fromStdString(sim.hostPort());
    setSetting("service", "host", refusing);
    // The fallback answers with an error page: an empty reply, as if nobody answered.
    sim.script("/webservice/public/softlogin.asp", servicesim::Reply::text("oops", 500));
    sim.script("/webservice/public/softlogin.asp", servicesim::Reply::text("oops", 500));
    startClient();
    // The advice as it stands, then the addresses that were tried.
    const QString network = "请检查网络连接，再试一次!\r\n  或者dns改为8.8.8.8 再试。\r\n  服务地址：";

    login("alice", "secret99");
    // The first message lists the refused host and then the fallback, joined by the separator.
    // Only one request is recorded, because the closed port records nothing.
    EXPECT_EQ(dialogs.texts(), QStringList { network + refusing + "、" + fallback });
    EXPECT_EQ(sim.requests("/webservice/public/softlogin.asp").size(), 1u);

    dialogs.clear();
    // The second login goes only to the fallback, which the message then names on its own, and no
    // further retry follows.
    login("alice", "secret99");
    EXPECT_EQ(dialogs.texts(), QStringList { network + fallback });
    EXPECT_EQ(sim.requests("/webservice/public/softlogin.asp").size(), 2u) << "no second retry in the same run";
    EXPECT_TRUE(hub->form1->isVisible());
}

TEST_F(Login, DemonstrationLoginContactsNothing)
{
    startClient();
    // The settings file's bytes are kept here, to show at the end that the guest login wrote
    // nothing to it.
    const QByteArray settingsBefore = readFile(folder.file("pelto.ini"));
    // A value set beforehand, to show that the guest login leaves alone the fields it does not
    // fill.
    context->account().set(AccountState::VoicePrice, "0.2");

    // Ticking CheckBox2 fills both boxes with the guest values and disables them. Unticking it
    // clears the user id and enables the boxes again.
    child<QCheckBox>(hub->form1, "CheckBox2")->setChecked(true);
    EXPECT_EQ(child<QLineEdit>(hub->form1, "uid")->text(), "guest");
    EXPECT_EQ(child<QLineEdit>(hub->form1, "pwd")->text(), "guest");
    EXPECT_FALSE(child<QLineEdit>(hub->form1, "uid")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(hub->form1, "pwd")->isEnabled());
    child<QCheckBox>(hub->form1, "CheckBox2")->setChecked(false);
    EXPECT_EQ(child<QLineEdit>(hub->form1, "uid")->text(), "");
    EXPECT_TRUE(child<QLineEdit>(hub->form1, "pwd")->isEnabled());

    child<QCheckBox>(hub->form1, "CheckBox2")->setChecked(true);
    child<QPushButton>(hub->form1, "LbSpeedButton2")->click();
    waitForLogin();
    // No request was recorded, so the guest account is filled locally.
    EXPECT_TRUE(sim.requests("/webservice/public/softlogin.asp").empty());
    const AccountState& a = context->account();
    EXPECT_EQ(a.uid(), "guest");
    EXPECT_EQ(a.value(AccountState::Money), "0");
    EXPECT_EQ(a.value(AccountState::SmsPrice), "0.1");
    EXPECT_EQ(a.value(AccountState::MmsPrice), "0.3");
    EXPECT_EQ(a.value(AccountState::MaxSmsTxt), "70");
    EXPECT_EQ(a.value(AccountState::VoicePrice), "0.2") << "kept what it had";
    // The account box shows what was set, also where the state already held that value.
    EXPECT_EQ(test::child<QLabel>(hub->find<TForm3>(), "uid")->text(), "guest");
    EXPECT_EQ(test::child<QLabel>(hub->find<TForm3>(), "money")->text(), "0");
    EXPECT_EQ(test::child<QLabel>(hub->find<TForm3>(), "dj")->text(), "0.1");
    EXPECT_EQ(test::child<QLabel>(hub->find<TForm3>(), "cdj")->text(), "0.3");
    EXPECT_EQ(test::child<QLabel>(hub->find<TForm3>(), "maxsmstxt")->text(), "70");
    // Exactly one box appears: the guest notice, shown with its own caption.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, "您使用的是来宾账号.此账号仅用于演示,大部分功能将不能使用！");
    EXPECT_EQ(dialogs.shown[0].caption, "提示");
    EXPECT_TRUE(hub->form2->isVisible());
    EXPECT_EQ(readFile(folder.file("pelto.ini")), settingsBefore);
}

TEST_F(Login, PasswordIsRememberedInTheStoreOnlyWhenAsked)
{
    startClient();
    // The third argument ticks the remember box. The password then goes into the password store,
    // while the settings keep an empty password.
    login("alice", "secret99", true);
    EXPECT_EQ(passwords.load("alice").value_or(""), "secret99");
    EXPECT_EQ(setting("login", "pwd"), "");

    stopClient();
    // After a restart, the login window refills the user id from the settings and the password
    // from the store, with CheckBox1 ticked.
    startClient();
    EXPECT_EQ(child<QLineEdit>(hub->form1, "uid")->text(), "alice");
    EXPECT_EQ(child<QLineEdit>(hub->form1, "pwd")->text(), "secret99");
    EXPECT_TRUE(child<QCheckBox>(hub->form1, "CheckBox1")->isChecked());

    // Logging in with the box unticked deletes the stored entry, so the next start shows an empty
    // password and an unticked box.
    login("alice", "secret99", false);
    EXPECT_FALSE(passwords.load("alice").has_value()) << "unticking forgets it";
    stopClient();
    startClient();
    EXPECT_EQ(child<QLineEdit>(hub->form1, "pwd")->text(), "");
    EXPECT_FALSE(child<QCheckBox>(hub->form1, "CheckBox1")->isChecked());
}

TEST_F(Login, WithoutAPasswordStoreNothingIsRemembered)
{
    // The context here gets only the folder, the dialogs and the clock, with no password store
    // passed in.
    context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
    prepareStoreAtStart(*context);
    hub = std::make_unique<WindowHub>(*context);
    hub->createAll();
    // The update check is switched off, so the login below is the only exchange in this test.
    hub->form1->setUpdateCheckEnabled(false);
    hub->form1->show();
    // Asking to remember still lets the login succeed, and the password ends up neither in a store
    // nor in the settings.
    login("alice", "secret99", true);
    EXPECT_TRUE(hub->form2->isVisible());
    EXPECT_EQ(setting("login", "pwd"), "");
}

TEST_F(Login, UnusualUserIdsReachTheServiceAsTypedAndKeepTheSettingsIntact)
{
    // The user id mixes Chinese, spaces, quotes, '#', '=', brackets and ';', characters that a
    // query string or a settings line could split on.
    const std::string uid = "王 \"小#明'=[x];";
    servicesim::Account odd;
    odd.pwd = "p w#\"1";
    // The account is registered with the simulator under that exact id and password, so the login
    // can only succeed if both arrive unchanged.
    sim.addAccount(uid, odd);
    // A Chinese setting is stored beforehand, to check that writing the odd user id leaves the
    // other entries readable.
    setSetting("config", "cop", "横幅");
    startClient();
    login(QString::fromStdString(uid), "p w#\"1");
    const auto requests = sim.requests("/webservice/public/softlogin.asp");
    ASSERT_EQ(requests.size(), 1u);
    // The decoded query matches the typed text character for character, so each value went through
    // encoding and decoding intact.
    EXPECT_EQ(decodedQuery(requests[0]), QString::fromStdString("uid=" + uid + "&pwd=p w#\"1&proid=1&ac=zolt"));
    EXPECT_TRUE(hub->form2->isVisible()) << dialogs.lastText().toStdString();
    EXPECT_EQ(setting("login", "uid"), QString::fromStdString(uid));
    EXPECT_EQ(setting("config", "cop"), "横幅");
    EXPECT_EQ(setting("service", "host"), QString::fromStdString(sim.hostPort()));

    // An "&" in a value is encoded: the service's page reads the whole value, not up to it.
    stopClient();
    startClient();
    sim.clearRequests();
    sim.script("/webservice/public/softlogin.asp", servicesim::Reply::text("-02"));
    login("bob", "x&y");
    ASSERT_EQ(sim.requests("/webservice/public/softlogin.asp").size(), 1u);
    // The raw query carries the "&" as %26, and param() decodes it back, so the password is not
    // cut short at that point.
    EXPECT_EQ(sim.requests("/webservice/public/softlogin.asp")[0].query, "uid=bob&pwd=x%26y&proid=1&ac=zolt");
    EXPECT_EQ(sim.requests("/webservice/public/softlogin.asp")[0].param("pwd"), "x&y");
}

TEST_F(Login, LastTextIsRestoredIntoTheSendWindow)
{
    setSetting("config", "lasttxt", "  明天上午九点开会,请准时  ");
    startClient();
    login("alice", "secret99");
    // The stored last text appears in the send window with its surrounding spaces trimmed.
    EXPECT_EQ(hub->find<TForm3>()->messageText(), "明天上午九点开会,请准时");
    // Each line break, whether \r\n, \r or \n, becomes a comma, and the ends are trimmed. Storage
    // handles \r\n and \n the same way.
    EXPECT_EQ(lastTextForDisplay(" a\r\nb\rc\n "), "a,b,c");
    EXPECT_EQ(lastTextForStorage(" a\r\nb\nc "), "a,b,c");
}

TEST_F(Login, BalanceRefresh)
{
    startClient();
    login("alice", "secret99");
    // This changes the simulator's account directly. withState hands back the lambda's result,
    // which is unused here.
    sim.withState([](servicesim::ServiceState& s) {
        s.accounts["alice"].money = 42;
        s.accounts["alice"].dj = ".07";
        return 0;
    });
    // Reshmoney starts the refresh, and waitForLogin waits until the reply has been handled.
    hub->form1->Reshmoney();
    waitForLogin();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(context->account().value(AccountState::Money), "42");
    // The price ".07" becomes "0.07" through the same zero prefix the login uses.
    EXPECT_EQ(context->account().value(AccountState::SmsPrice), "0.07");
    const auto requests = sim.requests("/webservice/public/softlogin.asp");
    // The refresh sends the same user id and password as the login did, but without the ac part of
    // the query.
    EXPECT_EQ(requests.back().query, "uid=alice&pwd=secret99&proid=1");

    // Refused, and no answer at all: the figures stay, the user is told.
    for (const servicesim::Reply& reply : { servicesim::Reply::text("-02"), servicesim::Reply::text("x", 500) }) {
        dialogs.clear();
        sim.script("/webservice/public/softlogin.asp", reply);
        hub->form1->Reshmoney();
        waitForLogin();
        EXPECT_EQ(dialogs.texts(), QStringList { "刷新余额失败，请退出，重新登录！" });
        EXPECT_EQ(context->account().value(AccountState::Money), "42");
    }
}

TEST_F(Login, SettingsReadOnFirstShow)
{
    struct Case {
        QString reg;
        bool registerShown;
    };
    // The register button LbSpeedButton1 is hidden only when reg, after trimming, is exactly
    // "yes". "YES" and "no" both leave it visible.
    for (const Case& c : { Case { " yes ", false }, Case { "YES", true }, Case { "no", true } }) {
        SCOPED_TRACE(c.reg.toStdString());
        setSetting("config", "reg", c.reg);
        startClient();
        EXPECT_EQ(child<QPushButton>(hub->form1, "LbSpeedButton1")->isVisible(), c.registerShown);
        // The client is stopped on each pass, so the next start reads the changed setting when the
        // window is first shown.
        stopClient();
    }
    setSetting("config", "cop", "某某短信  热线");
    startClient();
    // The cop setting appears unchanged in form2's softname label, including its double space.
    EXPECT_EQ(child<QLabel>(hub->form2, "softname")->text(), "某某短信  热线");
    EXPECT_EQ(hub->form1->agentcode(), "PELTO");

    // The register button opens form11 as an application-modal window, carrying the same agent
    // code as the login window.
    child<QPushButton>(hub->form1, "LbSpeedButton1")->click();
    EXPECT_TRUE(hub->form11->isVisible());
    EXPECT_EQ(hub->form11->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(child<QLabel>(hub->form11, "agentcode")->text(), "PELTO");
    // Over the login window, not half beside it.
    EXPECT_LE((hub->form11->frameGeometry().center() - hub->form1->frameGeometry().center()).manhattanLength(), 4);
}

TEST_F(Login, EnterMovesFromUserIdToPasswordAndLogsIn)
{
    startClient();
    child<QLineEdit>(hub->form1, "uid")->setText("alice");
    child<QLineEdit>(hub->form1, "pwd")->setText("secret99");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter in the user id box only moves the focus to the password box, and nothing is sent yet.
    QApplication::sendEvent(child<QLineEdit>(hub->form1, "uid"), &enter);
    EXPECT_EQ(hub->form1->focusWidget(), child<QLineEdit>(hub->form1, "pwd"));
    EXPECT_TRUE(sim.requests("/webservice/public/softlogin.asp").empty());
    // The same event object is reused. Enter in the password box starts the login.
    QApplication::sendEvent(child<QLineEdit>(hub->form1, "pwd"), &enter);
    waitForLogin();
    EXPECT_EQ(sim.requests("/webservice/public/softlogin.asp").size(), 1u);
    EXPECT_TRUE(hub->form2->isVisible());
}

TEST_F(Login, TrayIconMenuAndHint)
{
    setSetting("config", "cop", "某某短信平台");
    startClient();
    TrayIcon* tray = child<TrayIcon>(hub->form1, "TrayIcon1");
    EXPECT_EQ(tray->hint(), "某某短信平台");
    QStringList entries;
    // Separators are written as "-", so the expected list shows the menu's order and where its
    // separator sits.
    for (QAction* a : tray->menu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, (QStringList { "显示/隐藏(&G)", "检查更新", "-", "退出(&X)" }));

    EXPECT_FALSE(tray->animating()) << "the icon stands still while nothing needs attention";

    login("alice", "secret99");
    EXPECT_FALSE(tray->animating());
    // Once logged in, the toggle entry acts on form2 rather than on the hidden login window.
    tray->toggleAction->trigger();
    EXPECT_TRUE(hub->form2->isMinimized()) << "after login the main window is the one shown and hidden";
    // A notification while the window is away: the icon moves until the window is back.
    tray->notify(QStringLiteral("发送短信"), QStringLiteral("短信发送已结束"));
    EXPECT_TRUE(tray->animating());
    // nextFrame moves the animation forward by one picture, so the frame is no longer 0.
    tray->nextFrame();
    EXPECT_NE(tray->frame(), 0);
    // Bringing the window back restores it from minimised, stops the animation and resets the
    // frame.
    tray->toggleAction->trigger();
    EXPECT_TRUE(hub->form2->isVisible());
    EXPECT_FALSE(hub->form2->isMinimized());
    EXPECT_FALSE(tray->animating());
    EXPECT_EQ(tray->frame(), 0) << "back on its first picture";

    stopClient();
    startClient();
    ASSERT_TRUE(hub->form1->isVisible());
    // After a fresh start the exit entry is triggered while the login window is still the visible
    // one.
    child<TrayIcon>(hub->form1, "TrayIcon1")->exitAction->trigger();
    EXPECT_FALSE(hub->form1->isVisible()) << "the exit entry closes the login window, which ends the program";
}

TEST(TrayToggle, AWindowTakenOffTheScreenComesBackAsItWasOnTheFirstClick)
{
    QWidget window;
    // The window starts maximised, so the restore can be checked for keeping that state.
    window.showMaximized();
    // Where a tray can bring it back it is hidden, never left iconified.
    TrayIcon::toggleWindow(&window, true);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    TrayIcon::toggleWindow(&window, true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized()) << "restored as it was";

    // Minimised some other way (the window manager's button): one click restores it.
    window.showMinimized();
    TrayIcon::toggleWindow(&window, true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    // Hidden while minimised (an earlier run of the old toggle): one click too.
    window.setWindowState(Qt::WindowMinimized);
    window.hide();
    TrayIcon::toggleWindow(&window, true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());

    // Without a tray the window goes to the task bar instead.
    TrayIcon::toggleWindow(&window, false);
    EXPECT_TRUE(window.isMinimized());
    TrayIcon::toggleWindow(&window, false);
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(Login, BackgroundPictureFromTheSettings)
{
    // No picture beside the program: the drawn background, and nothing to report.
    startClient();
    // With no loginbg setting, the label still holds a pixmap, and no dialog is shown.
    EXPECT_FALSE(child<QLabel>(hub->form1, "bglogin")->pixmap().isNull());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    stopClient();

    // A solid red picture saved beside the program. If the pixel at (5, 5) of the label reads red,
    // the label shows this file.
    QPixmap picture(360, 225);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder.file("bg.png")));
    setSetting("ui", "loginbg", folder.file("bg.png"));
    startClient();
    EXPECT_EQ(child<QLabel>(hub->form1, "bglogin")->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
    stopClient();

    // A picture asked for that cannot be loaded is reported; the window stays usable.
    setSetting("ui", "loginbg", folder.file("missing.bmp"));
    startClient();
    // The missing file produces exactly one box, with the error icon.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Error);
    // Even after that error the login still works and opens form2.
    login("alice", "secret99");
    EXPECT_TRUE(hub->form2->isVisible());
}

#ifdef TANDREL_HAVE_KEYCHAIN
TEST(KeychainStore, WithoutASecretStoreNothingIsRememberedAndNothingWaits)
{
    // No session bus at all: no secret store answers.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tandrel-test-bus");
    KeychainPasswordStore store(QStringLiteral("TandrelTest"));
    QObject receiver;
    std::optional<bool> saved;
    // The outer optional records whether the load callback ran. The inner one records whether a
    // password came back.
    std::optional<std::optional<QString>> loaded;
    // Nothing blocks: the calls return before any answer, which comes on a later turn of the loop.
    store.save("alice", "secret99", &receiver, [&](bool ok) { saved = ok; });
    store.load("alice", &receiver, [&](const std::optional<QString>& password) { loaded = password; });
    // remove takes no callback. The test only relies on it returning without waiting.
    store.remove("alice");
    // The test waits until both callbacks have run. Saving then reports failure, and loading
    // returns no password.
    ASSERT_TRUE(test::waitUntil([&] { return saved && loaded; }));
    EXPECT_FALSE(*saved);
    EXPECT_FALSE(loaded->has_value());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}
#endif
