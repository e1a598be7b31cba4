// Registration and the maintenance window: the checks in order, the requests as built, the replies,
// the password change, the balance query and the backup.
#include "client/shell/registration.h"
#include "client/shell/tform1.h"
#include "client/shell/tform11.h"
#include "client/shell/tform2.h"
#include "client/shell/tform7.h"
#include "client/shell/weakpassword.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "tests/shell/shellfixture.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace tandrel;
using namespace tandrel::test;

namespace {

// Percent-decodes the query and converts it from GBK to UTF-8, so that a request holding Chinese
// text can be compared with the typed values.
QString decodedQuery(const servicesim::RecordedRequest& r)
{
    return QString::fromStdString(servicesim::gbkToUtf8(servicesim::percentDecode(r.query)));
}

// Sends a single key press carrying the given text straight to the widget, with no release event,
// so only the widget's key-press handling is exercised.
void type(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

} // namespace

TEST(WeakPassword, AnyPieceOfTheListIsWeak)
{
    // The list is split on commas into 16 entries. Of these, 13 are six characters long, start
    // with a digit and parse as a non-negative number.
    const QStringList entries = weakPasswordList().split(',');
    ASSERT_EQ(entries.size(), 16);
    int six = 0;
    for (const QString& e : entries)
        six += e.size() == 6 && e.toLongLong() >= 0 && e.at(0).isDigit();
    EXPECT_EQ(six, 13);

    // Weak inputs include pieces of an entry, and also "56,65". Because no entry holds a comma,
    // that match can only come from searching the joined list text. "123456789" is weak, while
    // "1234567890" and the empty string are not.
    for (const char* weak : { "123456", "2345", "56,65", "password", "sswo", "123456789" })
        EXPECT_TRUE(isWeakPassword(weak)) << weak;
    for (const char* strong : { "abc123x", "Passw0rd", "1234567890", "" })
        EXPECT_FALSE(isWeakPassword(strong)) << strong;
}

class Registration : public ShellFixture {
protected:
    // Every Registration test starts with the client running and form11 opened through the login
    // window's register button.
    void SetUp() override
    {
        ShellFixture::SetUp();
        startClient();
        child<QPushButton>(hub->form1, "LbSpeedButton1")->click();
        form = hub->form11;
    }
    // Fills the five boxes that the checks look at. Optional boxes such as coname and email are
    // left to each test.
    void fill(const QString& uid, const QString& pwd, const QString& repeat, const QString& contact, const QString& mob)
    {
        child<QLineEdit>(form, "auid")->setText(uid);
        child<QLineEdit>(form, "apwd")->setText(pwd);
        child<QLineEdit>(form, "arpwd")->setText(repeat);
        child<QLineEdit>(form, "linkman")->setText(contact);
        child<QLineEdit>(form, "mob")->setText(mob);
    }
    TForm11* form = nullptr;
};

TEST_F(Registration, ChecksInOrderWithMessageAndFocus)
{
    struct Case {
        QString uid, pwd, repeat, contact, mob, message;
        const char* focus;
    };
    // The cases follow the order of the checks. An empty password still moves the focus to the
    // user id box. "ab1c5" is five characters long, so it fails the length check. The repeat "
    // abc123x " matches once trimmed, so that case moves on to the contact check. A mobile number
    // of ten digits is rejected.
    const Case cases[] = {
        { " ", "abc123x", "abc123x", "张三", "13800138000", "账号和密码不能为空！", "auid" },
        { "newco", " ", "", "张三", "13800138000", "账号和密码不能为空！", "auid" },
        { "newco", "3456", "3456", "张三", "13800138000", "密码太简单！建议字母+数字。", "apwd" },
        { "newco", "ab1c5", "ab1c5", "张三", "13800138000", "密码建议6-12位，请重新输入！", "apwd" },
        { "newco", "abc123x", "abc123y", "张三", "13800138000", "两次密码输入不一致，请重新输入！", "arpwd" },
        { "newco", "abc123x", " abc123x ", " ", "13800138000", "联系人不能为空！", "linkman" },
        { "newco", "abc123x", "abc123x", "张三", "1380013800", "手机为空或格式不对！", "mob" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        dialogs.clear();
        fill(c.uid, c.pwd, c.repeat, c.contact, c.mob);
        child<QPushButton>(form, "LbSpeedButton1")->click();
        // The wait ends once the form is no longer busy, after the checks and any request have
        // finished.
        ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
        EXPECT_EQ(dialogs.texts(), QStringList { c.message });
        // Check failures use a plain box: the application's display name as caption and no icon.
        EXPECT_EQ(dialogs.shown[0].caption, QGuiApplication::applicationDisplayName()) << "a plain box";
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::None);
        EXPECT_EQ(form->focusWidget(), child<QLineEdit>(form, c.focus));
    }
    EXPECT_TRUE(sim.requests("/webservice/public/softreg.asp").empty()) << "nothing is sent while a check fails";
}

TEST_F(Registration, AcceptedRegistrationHandsTheAccountToTheLoginWindow)
{
    const QString pwd = "abcdefghij1234567890"; // twenty characters: no upper limit but the box's
    // The spaces around the user id are trimmed, both in the request and in the user id box of the
    // login window.
    fill(" newco ", pwd, pwd, "张三", "13800138000");
    child<QLineEdit>(form, "coname")->setText("某某 & 公司");
    child<QLineEdit>(form, "email")->setText("a@b.cn");
    child<QPushButton>(form, "LbSpeedButton1")->click();
    ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
    EXPECT_EQ(dialogs.texts(), QStringList { "恭喜！注册成功！" });
    const auto requests = sim.requests("/webservice/public/softreg.asp");
    ASSERT_EQ(requests.size(), 1u);
    // The fields are sent in a fixed order. The empty tel is still sent, agentcode is filled in,
    // and add carries a single space.
    EXPECT_EQ(decodedQuery(requests[0]),
        "uid=newco&pwd=" + pwd
            + "&proid=1&mob=13800138000&coname=某某 & 公司&linkman=张三&tel=&email=a@b.cn&agentcode=PELTO&add= ")
        << "every value trimmed, one space after the empty address";
    // On success the form hides and hands the new user id and password to the login window.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(child<QLineEdit>(hub->form1, "uid")->text(), "newco");
    EXPECT_EQ(child<QLineEdit>(hub->form1, "pwd")->text(), pwd);

    // The new account really exists: the login goes through.
    child<QPushButton>(hub->form1, "LbSpeedButton2")->click();
    waitForLogin();
    EXPECT_TRUE(hub->form2->isVisible()) << dialogs.lastText().toStdString();
}

TEST_F(Registration, RepliesOfTheService)
{
    struct Case {
        std::string reply;
        QString message;
        bool focusUid;
    };
    // -01 and -07 move the focus back to the user id box. -04 shows a message without moving the
    // focus. For -99 or an empty reply, nothing is shown. In every case the form stays open.
    const Case cases[] = {
        { "-01", "账号已被注册，请换个账号试试！", true },
        { "-07", "密码太简单,数字+字母！", true },
        { "-04", "参数不全，请重新输入！", false },
        { "-99", "", false },
        { "", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        dialogs.clear();
        fill("newco", "abc123x", "abc123x", "张三", "13800138000");
        // The focus starts on the mobile box, so a move to the user id box can be seen.
        child<QLineEdit>(form, "mob")->setFocus();
        sim.script("/webservice/public/softreg.asp", servicesim::Reply::text(c.reply));
        child<QPushButton>(form, "LbSpeedButton1")->click();
        ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.shown.isEmpty());
        } else {
            ASSERT_EQ(dialogs.shown.size(), 1);
            EXPECT_EQ(dialogs.shown[0].text, c.message);
            EXPECT_EQ(dialogs.shown[0].caption, "登录提示");
            EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Information);
        }
        EXPECT_EQ(form->focusWidget() == child<QLineEdit>(form, "auid"), c.focusUid);
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(Registration, MobileBoxTakesDigitsAndBackspaceOnly)
{
    child<QLineEdit>(form, "mob")->setFocus();
    // Letters and the minus sign are dropped. Backspace, sent with empty text, removes the last
    // digit.
    type(child<QLineEdit>(form, "mob"), Qt::Key_1, "1");
    type(child<QLineEdit>(form, "mob"), Qt::Key_A, "a");
    type(child<QLineEdit>(form, "mob"), Qt::Key_3, "3");
    type(child<QLineEdit>(form, "mob"), Qt::Key_Minus, "-");
    EXPECT_EQ(child<QLineEdit>(form, "mob")->text(), "13");
    type(child<QLineEdit>(form, "mob"), Qt::Key_Backspace, QString());
    EXPECT_EQ(child<QLineEdit>(form, "mob")->text(), "1");
}

class Maintenance : public ShellFixture {
protected:
    // Each Maintenance test starts logged in, with form7 opened from form2's Image24 button and
    // the recorder cleared of anything the login showed.
    void SetUp() override
    {
        ShellFixture::SetUp();
        startClient();
        login(" alice", "secret99");
        test::child<QToolButton>(hub->form2, "Image24")->click();
        form = hub->form7;
        dialogs.clear();
    }
    // A click on the node, as the mouse chooses it.
    void select(const QString& caption)
    {
        // The click lands on the centre of the item's rectangle in the viewport, as a user's click
        // would. The helper then waits until the form is idle.
        QTreeWidgetItem* item = form->node(caption);
        QTest::mouseClick(child<QTreeWidget>(form, "tv1")->viewport(), Qt::LeftButton, {},
            child<QTreeWidget>(form, "tv1")->visualItemRect(item).center());
        ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
    }
    void key(int k)
    {
        // Sends one key to the tree and waits until any action it started has finished.
        QTest::keyClick(child<QTreeWidget>(form, "tv1"), Qt::Key(k));
        ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
    }
    TForm7* form = nullptr;
};

TEST_F(Maintenance, ShownWithTheUserAndEveryNodeOpen)
{
    // The user id was typed with a leading space and is shown trimmed.
    EXPECT_EQ(child<QLabel>(form, "loginuser")->text(), "alice");
    EXPECT_TRUE(form->node("系统维护")->isExpanded());
    for (const char* child : { "修改密码", "余额查询", "备份数据", "在线升级" })
        EXPECT_NE(form->node(child), nullptr) << child;
}

TEST_F(Maintenance, BalanceIsQueriedOnceForTwoSelectionsInARow)
{
    select("余额查询");
    // Choosing the same node twice in a row asks the service once. Choosing another node and
    // coming back asks again.
    select("余额查询");
    ASSERT_EQ(sim.requests("/webservice/public/remoney.asp").size(), 1u);
    EXPECT_EQ(dialogs.texts(), QStringList { "您的余额是:88.5 元" });
    // The balance query sends the user id, the password and proid, and nothing else.
    EXPECT_EQ(sim.requests("/webservice/public/remoney.asp")[0].query, "uid=alice&pwd=secret99&proid=1");

    select("修改密码");
    select("余额查询");
    EXPECT_EQ(sim.requests("/webservice/public/remoney.asp").size(), 2u);
    EXPECT_EQ(context->account().value(AccountState::Money), "88.5") << "the account state is not changed";
}

TEST_F(Maintenance, TheKeyboardMovesTheSelectionWithoutActingAndEnterActs)
{
    // A backup folder with a subfolder. If it still exists afterwards, the update node was only
    // passed over and never started.
    QDir(folder.path()).mkpath("backup/old");
    child<QTreeWidget>(form, "tv1")->setFocus();
    // The walk starts at the first child node, so three presses of Down reach the last one.
    child<QTreeWidget>(form, "tv1")->setCurrentItem(form->node("修改密码"));
    for (const char* next : { "余额查询", "备份数据", "在线升级" }) {
        key(Qt::Key_Down);
        ASSERT_EQ(child<QTreeWidget>(form, "tv1")->currentItem(), form->node(next));
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "no balance box";
    EXPECT_TRUE(dialogs.fileCaptions.isEmpty()) << "no backup dialog";
    EXPECT_TRUE(sim.requests("/webservice/public/remoney.asp").empty());
    EXPECT_TRUE(QDir(folder.file("backup")).exists()) << "the updater was not started";

    // Two presses of Up return to the balance node. Return acts on it, and a later Enter on the
    // same node does not ask again.
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_EQ(dialogs.texts(), QStringList { "您的余额是:88.5 元" });
    key(Qt::Key_Enter);
    EXPECT_EQ(sim.requests("/webservice/public/remoney.asp").size(), 1u) << "the node has acted already";

    // Away and back by keyboard: Enter asks again. A click acts at once.
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_EQ(sim.requests("/webservice/public/remoney.asp").size(), 2u);
    dialogs.clear();
    select("备份数据");
    EXPECT_EQ(dialogs.fileCaptions, QStringList { "备份数据" });
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the save dialog was cancelled";
}

TEST_F(Maintenance, BackupReplacesAnExistingFile)
{
    const QString target = folder.file("copy.db");
    // An older file already sits at the target path, so the copy has to replace it.
    writeFile(target, "an older copy");
    // A record just written: it may still be in the file's log, and the copy has it all the same.
    ASSERT_TRUE(seeding([&] {
        return sql::execute(
            context->database().connection(), "insert into send (uid, msg) values (?, ?)", { "alice", "just written" });
    }));
    // The queued path is the answer the recorder gives to the save dialog.
    dialogs.files.enqueue(target);
    select("备份数据");
    EXPECT_EQ(dialogs.texts(), QStringList { "已成功备份至：" + target });
    {
        // The copy is opened as a store of its own. Its connection is closed before it goes out of
        // scope.
        Database copy(target);
        EXPECT_EQ(sql::fetchAll(copy.connection(), "select msg from send").rows,
            std::vector<QStringList>({ { "just written" } }));
        copy.closeThreadConnection();
    }

    // Cancelled: nothing happens. A folder that does not exist: the copy fails.
    dialogs.clear();
    // Another node is chosen first, so that the backup node acts again on the next click.
    select("修改密码");
    select("备份数据");
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // The target sits under folders that do not exist, so writing the copy fails.
    dialogs.files.enqueue(folder.file("missing/sub/copy.db"));
    select("修改密码");
    select("备份数据");
    EXPECT_EQ(dialogs.texts(), QStringList { "备份失败,请重来!" });
}

// The copy waits for a store another program holds on a job of its own: the window goes on
// answering meanwhile, says it is working, and tells the outcome once the copy is written.
TEST_F(Maintenance, BackupWaitsForTheStoreOnAJobWhileTheWindowStaysLive)
{
    const QString target = folder.file("copy.db");
    ASSERT_TRUE(seeding([&] {
        return sql::execute(
            context->database().connection(), "insert into send (uid, msg) values (?, ?)", { "alice", "kept" });
    }));
    // Another program holds the file so that not even a reader gets in: it may only do so while no
    // connection of ours is open on the file.
    context->database().closeThreadConnection();
    const QString lockName = "other-program";
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", lockName);
        other.setDatabaseName(folder.file("db.db"));
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        // Exclusive locking mode together with an open exclusive transaction and a write keeps the
        // lock on the file. The connection stays registered under lockName after this block.
        ASSERT_TRUE(q.exec("PRAGMA locking_mode = EXCLUSIVE"));
        ASSERT_TRUE(q.exec("BEGIN EXCLUSIVE"));
        ASSERT_TRUE(q.exec("insert into send (uid, msg) values ('other', 'holding')"));
    }
    dialogs.files.enqueue(target);
    QTreeWidgetItem* item = form->node("备份数据");
    auto* tree = child<QTreeWidget>(form, "tv1");
    // The click is sent without the select helper, because its wait for an idle form would not end
    // while the lock holds.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    EXPECT_TRUE(form->busy()) << "the copy waits for the store";
    EXPECT_EQ(form->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    bool answered = false;
    // A 50 ms timer that fires shows that the event loop keeps running while the copy waits.
    QTimer::singleShot(50, form, [&] { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; })) << "the window's events go on";
    EXPECT_TRUE(form->busy());
    EXPECT_TRUE(dialogs.shown.isEmpty());

    {
        QSqlDatabase other = QSqlDatabase::database(lockName, false);
        // Rolling back means the other program's row never reaches the file, so the copy holds
        // only the seeded row.
        QSqlQuery(other).exec("ROLLBACK");
        other.close();
    }
    // The connection is removed by name only after every QSqlDatabase handle on it has left scope.
    QSqlDatabase::removeDatabase(lockName);
    ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
    EXPECT_EQ(dialogs.texts(), QStringList { "已成功备份至：" + target });
    EXPECT_NE(form->cursor().shape(), Qt::BusyCursor);
    Database copy(target);
    EXPECT_EQ(sql::fetchAll(copy.connection(), "select msg from send").rows, std::vector<QStringList>({ { "kept" } }));
    copy.closeThreadConnection();
}

TEST_F(Maintenance, PasswordChange)
{
    struct Case {
        QString oldPwd, newPwd;
        QString message;
        bool sent;
        bool plain; // the program's title as caption and no icon, else "提示" with the information icon
    };
    // "654321" is caught by the local weak-password check and shown in a plain box. A wrong old
    // password or a blank new one is refused without sending anything. The last case has both
    // values trimmed before they are sent.
    const Case cases[] = {
        { "secret99", "654321", "密码太简单！建议字母+数字。", false, true },
        { "wrong", "n3wpass", "密码更改不成功！原因是：老密码不正确 或 新密码为空。!", false, false },
        { "secret99", "  ", "密码更改不成功！原因是：老密码不正确 或 新密码为空。!", false, false },
        { " secret99 ", " n3wpass ", "密码更改成功,请重新登录 !", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        dialogs.clear();
        sim.clearRequests();
        child<QLineEdit>(form, "oldpwd")->setText(c.oldPwd);
        child<QLineEdit>(form, "newpwd")->setText(c.newPwd);
        child<QPushButton>(form, "btnChangePassword")->click();
        ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
        EXPECT_EQ(dialogs.texts(), QStringList { c.message });
        EXPECT_EQ(dialogs.shown[0].caption, c.plain ? QGuiApplication::applicationDisplayName() : "提示");
        EXPECT_EQ(dialogs.shown[0].icon, c.plain ? Dialogs::Icon::None : Dialogs::Icon::Information);
        // A request goes out only in the last case, so each earlier refusal was decided locally.
        EXPECT_EQ(sim.requests("/webservice/public/editpwd.asp").size(), c.sent ? 1u : 0u);
    }
    ASSERT_EQ(sim.requests("/webservice/public/editpwd.asp").size(), 1u);
    EXPECT_EQ(sim.requests("/webservice/public/editpwd.asp")[0].query, "uid=alice&pwd=secret99&newpwd=n3wpass");
    // withState returns the lambda's value, here the password the simulator now holds for the
    // account.
    EXPECT_EQ(sim.withState([](servicesim::ServiceState& s) { return s.accounts["alice"].pwd; }), "n3wpass");
    EXPECT_EQ(context->account().pwd(), "secret99") << "the user logs in again; the state stays";

    // The service now refuses the old password: any reply but "000" reads the same.
    dialogs.clear();
    // The old password no longer matches at the service, so this request is refused with the
    // generic message and the "提示" caption.
    child<QLineEdit>(form, "oldpwd")->setText("secret99");
    child<QLineEdit>(form, "newpwd")->setText("an0ther");
    child<QPushButton>(form, "btnChangePassword")->click();
    ASSERT_TRUE(waitUntil([&] { return !form->busy(); }));
    EXPECT_EQ(dialogs.texts(), QStringList { "其它参数错误！" });
    EXPECT_EQ(dialogs.shown[0].caption, "提示");
}
