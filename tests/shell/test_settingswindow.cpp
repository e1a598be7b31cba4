// The settings window: pelto.ini written in GBK with the rest of the file kept, values refused as the
// start-up refuses them, and the first start that asks for the service address; the message boxes
// centred over their window.
#include "client/shell/settingswindow.h"
#include "client/shell/tform1.h"
#include "client/shell/tform2.h"
#include "client/shell/tform7.h"
#include "client/store/storesettings.h"
#include "common/qtdialogs.h"
#include "common/text.h"
#include "tests/shell/shellfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace tandrel::test {
namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty bytes, so a missing file simply compares as
    // empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate replaces the whole file, so no bytes from a previous test remain.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class SettingsWindowTest : public ShellFixture {
protected:
    SettingsWindow* open()
    {
        // The window comes from the login window. A null result fails the check but is still
        // returned to the caller.
        SettingsWindow* window = hub->form1->openSettings();
        EXPECT_TRUE(window && window->isVisible());
        return window;
    }
    template <typename T> T* field(SettingsWindow* window, const char* name) { return child<T>(window, name); }
};

TEST_F(SettingsWindowTest, WritesTheChangedValuesInGbkKeepingTheRestOfTheFile)
{
    const QString host = QString::fromStdString(sim.hostPort());
    // The file has comments, an unknown key, a second section and CRLF line ends, all of which
    // must survive a save.
    const QString before = QStringLiteral(
        "; 客户端设置\r\n[service]\r\nhost=%1\r\n; 超时以秒计\r\nconnect_timeout=2\r\nextra=保留\r\n\r\n"
        "[config]\r\ncop=服务热线：400\r\n")
                               .arg(host);
    writeBytes(folder.file("pelto.ini"), toGbk(before));
    startClient();
    SettingsWindow* window = open();
    EXPECT_EQ(field<QLineEdit>(window, "host")->text(), host);
    EXPECT_EQ(field<QSpinBox>(window, "connect_timeout")->value(), 2);
    // The spin box shows 60 when the file has no timeout key.
    EXPECT_EQ(field<QSpinBox>(window, "timeout")->value(), 60) << "the limit the client uses without the key";
    EXPECT_TRUE(field<QRadioButton>(window, "storeFile")->isChecked());
    // The database fields stay disabled until server storage is chosen.
    EXPECT_FALSE(field<QLineEdit>(window, "pgHost")->isEnabled());

    field<QSpinBox>(window, "connect_timeout")->setValue(7);
    // The spaces are trimmed before writing, as the expected file shows.
    field<QLineEdit>(window, "fallback")->setText(QStringLiteral(" 127.0.0.1:9 "));
    field<QRadioButton>(window, "storeServer")->setChecked(true);
    EXPECT_TRUE(field<QLineEdit>(window, "pgHost")->isEnabled());
    field<QLineEdit>(window, "pgHost")->setText(QStringLiteral("127.0.0.1"));
    field<QLineEdit>(window, "pgDatabase")->setText(QStringLiteral("团队库"));
    field<QComboBox>(window, "pgSslMode")->setCurrentText(QStringLiteral("require"));
    child<QPushButton>(window, "btsave")->click();

    // Only what was changed is written; the comments, the unknown key and the other section stay.
    const QString after = QStringLiteral("; 客户端设置\r\n[service]\r\nhost=%1\r\n; 超时以秒计\r\nconnect_timeout=7\r\n"
                                         "extra=保留\r\nfallback=127.0.0.1:9\r\n\r\n[config]\r\ncop=服务热线：400\r\n"
                                         "[store]\r\nengine=postgres\r\nhost=127.0.0.1\r\ndatabase=团队库\r\n"
                                         "sslmode=require\r\n")
                              .arg(host);
    // The file is compared first as decoded text, for a readable diff, then as raw bytes, to prove
    // it was written in GBK.
    EXPECT_EQ(fromGbk(readBytes(folder.file("pelto.ini"))).toStdString(), after.toStdString());
    EXPECT_EQ(readBytes(folder.file("pelto.ini")), toGbk(after));
    // Changing the storage only brings a note that it applies after a restart.
    EXPECT_EQ(dialogs.texts(), QStringList { "数据存储的设置在重新启动软件后生效。" });
    // The window deletes itself on close, so it is checked here as no longer visible.
    EXPECT_FALSE(window->isVisible()); // deleted once closed

    // The start-up reads back what the window wrote, and so does the window.
    const StoreSettings store = StoreSettings::fromFile(folder.file("pelto.ini"));
    EXPECT_TRUE(store.isServer());
    EXPECT_EQ(store.database, QStringLiteral("团队库"));
    EXPECT_TRUE(store.problems.isEmpty()) << store.problems.join('\n').toStdString();
    // The new timeout and fallback take effect in the running context without a restart.
    EXPECT_EQ(context->endpoints().http.connectTimeoutSec, 7) << "in effect at once";
    EXPECT_EQ(context->endpoints().fallback, QStringLiteral("127.0.0.1:9"));
    window = open();
    EXPECT_TRUE(field<QRadioButton>(window, "storeServer")->isChecked());
    EXPECT_EQ(field<QLineEdit>(window, "pgDatabase")->text(), QStringLiteral("团队库"));
    EXPECT_EQ(field<QComboBox>(window, "pgSslMode")->currentText(), QStringLiteral("require"));

    // Saved unchanged, the file stays byte for byte.
    dialogs.clear();
    child<QPushButton>(window, "btsave")->click();
    // Saving again with nothing changed leaves the bytes identical and shows no message.
    EXPECT_EQ(readBytes(folder.file("pelto.ini")), toGbk(after));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(SettingsWindowTest, RefusesWhatTheStartUpWouldRefuseAndWritesNothing)
{
    startClient();
    // The file is read before any case, so each refusal can be shown to leave it untouched.
    const QByteArray before = readBytes(folder.file("pelto.ini"));
    const struct {
        const char* field;
        const char* value;
        bool server;
        const char* refusal;
    } cases[] = {
        { "host", "", false, "请填写服务地址" },
        { "host", "bad host", false, "pelto.ini 中 [service] 的 host 值无效：bad host" },
        { "host", "user@127.0.0.1", false, "host 值无效" },
        { "url", "ftp://127.0.0.1/Service.asmx", false, "[service] 的 url 值无效" },
        { "pgHost", "", true, "请填写数据库服务器" },
        { "pgPort", "70000", true, "端口的值无效：70000" },
        { "pgSslMode", "maybe", true, "加密方式的值无效：maybe" },
        { "pgService", "a b", true, "服务名的值无效：a b" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        dialogs.clear();
        SettingsWindow* window = open();
        field<QRadioButton>(window, c.server ? "storeServer" : "storeFile")->setChecked(true);
        // For server cases pgHost is filled in, except in the case that tests pgHost itself, so
        // only the tested field is wrong.
        if (c.server && qstrcmp(c.field, "pgHost") != 0)
            field<QLineEdit>(window, "pgHost")->setText(QStringLiteral("127.0.0.1"));
        // Combo boxes and line edits are set differently, so the field is looked up as a combo box
        // first.
        if (auto* combo = window->findChild<QComboBox*>(c.field))
            combo->setCurrentText(QString::fromUtf8(c.value));
        else
            field<QLineEdit>(window, c.field)->setText(QString::fromUtf8(c.value));
        // save() returns false on a refusal and shows exactly one warning.
        EXPECT_FALSE(window->save());
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].text.contains(QString::fromUtf8(c.refusal)))
            << dialogs.shown[0].text.toStdString();
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("系统设置"));
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Warning);
        EXPECT_TRUE(window->isVisible()) << "the window stays for the value to be mended";
        EXPECT_EQ(readBytes(folder.file("pelto.ini")), before);
        // Each window is closed, so the next case opens a fresh one.
        window->close();
    }
}

TEST_F(SettingsWindowTest, AFirstStartAsksForTheAddressAndThenLogsIn)
{
    const QString host = QString::fromStdString(sim.hostPort());
    QFile::remove(folder.file("pelto.ini"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TANDREL_SOURCE_DIR "/data/pelto.ini.template"), folder.file("pelto.ini")));
    // The copied template is made writable by its owner, so the save can write to it.
    QFile(folder.file("pelto.ini")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    startClient();
    // With no service address set, a modal settings window is opened and returned.
    SettingsWindow* window = hub->form1->openSettingsWhenUnset();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isModal());
    // Within the frame the window gets once shown, which nobody knows before.
    EXPECT_LE((window->frameGeometry().center() - hub->form1->frameGeometry().center()).manhattanLength(), 4);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(window->frameGeometry()))
        << "whole on an 800x600 screen";
    field<QLineEdit>(window, "host")->setText(host);
    child<QPushButton>(window, "btsave")->click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText().toStdString();
    EXPECT_EQ(setting("service", "host"), host);

    login("alice", "secret99");
    EXPECT_TRUE(hub->form2->isVisible()) << dialogs.lastText().toStdString();

    // With an address set, no window opens by itself; the maintenance window reaches it.
    EXPECT_EQ(hub->form1->openSettingsWhenUnset(), nullptr);
    TForm7* maintenance = hub->form7;
    maintenance->show();
    // The maintenance window is moved, so the check below shows the new window centring on this
    // window and not on the login window.
    maintenance->move(150, 150);
    auto* tree = child<QTreeWidget>(maintenance, "tv1");
    tree->setCurrentItem(maintenance->node("系统设置"));
    // The signal is emitted by hand, just as a click on the 系统设置 node would emit it.
    emit tree->itemClicked(maintenance->node("系统设置"), 0);
    // The opened settings window is looked up among the login window's children.
    auto* opened = hub->form1->findChild<SettingsWindow*>();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_LE((opened->frameGeometry().center() - maintenance->frameGeometry().center()).manhattanLength(), 4);
}

// A box shows over the window it belongs to, also while that window is being shown (not active
// yet), and over the middle of the screen when there is no window.
TEST(MessageBoxPlacement, CentredOverItsWindow)
{
    QtDialogs dialogs;
    QRect boxGeometry;
    // message() blocks in the box's own event loop. The zero-delay timer therefore fires inside
    // that loop, records the box's frame and accepts it.
    auto answerNextBox = [&boxGeometry] {
        QTimer::singleShot(0, [&boxGeometry] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            boxGeometry = box->frameGeometry();
            box->accept();
        });
    };

    class AskingWindow : public QWidget {
    public:
        std::function<void()> onShow;

    protected:
        // onShow runs from showEvent, so the box is asked for while the window is being shown and
        // before it is active.
        void showEvent(QShowEvent* event) override
        {
            QWidget::showEvent(event);
            if (onShow)
                onShow();
        }
    };
    AskingWindow window;
    window.setGeometry(40, 50, 460, 380);
    window.onShow = [&] {
        answerNextBox();
        dialogs.message(QStringLiteral("无法加载背景图片：x.bmp"), QStringLiteral("Tandrel"), Dialogs::Icon::Error,
            Dialogs::Buttons::Ok);
    };
    window.show();
    EXPECT_LE((boxGeometry.center() - window.frameGeometry().center()).manhattanLength(), 1)
        << "box at " << boxGeometry.x() << "," << boxGeometry.y();

    // onShow is cleared so that later shows do not ask again.
    window.onShow = nullptr;
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.move(120, 90);
    answerNextBox();
    dialogs.message(QStringLiteral("登录提示"), QString(), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    EXPECT_LE((boxGeometry.center() - window.frameGeometry().center()).manhattanLength(), 1);

    // With the window hidden, the box centres on the primary screen's available area.
    window.hide();
    answerNextBox();
    dialogs.message(QStringLiteral("没有窗口"), QString(), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    EXPECT_LE(
        (boxGeometry.center() - QGuiApplication::primaryScreen()->availableGeometry().center()).manhattanLength(), 1);
}

} // namespace
} // namespace tandrel::test
