// A fresh install: pelto.ini as the template lays it out names no service host. The client then
// contacts nobody (no version check, no notices, no login, no registration, no host name looked
// up) and tells the user at the login where the address is set.
#include "client/shell/login.h"
#include "client/shell/startup.h"
#include "client/shell/tform1.h"
#include "client/shell/tform11.h"
#include "client/shell/tform2.h"
#include "common/http.h"
#include "tests/shell/shellfixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

namespace tandrel::test {
namespace {

// Stands in for the web proxy of the environment: with http_proxy naming it, every request the
// client makes, under any host name, arrives here before any name is looked up.
class CatchAllProxy {
public:
    CatchAllProxy()
        : m_saved(qgetenv("http_proxy"))
        , m_savedNoProxy(qgetenv("no_proxy"))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(m_server.serverPort()));
        qunsetenv("no_proxy");
    }
    ~CatchAllProxy()
    {
        restore("http_proxy", m_saved);
        restore("no_proxy", m_savedNoProxy);
    }
    // Connections taken so far; each is closed at once, so the asker reads no answer.
    int connections()
    {
        m_server.waitForNewConnection(0);
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_count;
            socket->abort();
            delete socket;
        }
        return m_count;
    }

private:
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QTcpServer m_server;
    QByteArray m_saved;
    QByteArray m_savedNoProxy;
    int m_count = 0;
};

class FreshInstall : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        QFile::remove(folder.file("pelto.ini"));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(TANDREL_SOURCE_DIR "/data/pelto.ini.template"), folder.file("pelto.ini")));
    }
};

TEST_F(FreshInstall, NothingIsContactedAndTheLoginSaysWhereTheAddressIsSet)
{
    CatchAllProxy proxy;
    context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
    prepareStoreAtStart(*context);
    hub = std::make_unique<WindowHub>(*context);
    hub->createAll();
    hub->form1->show(); // with the update check
    ASSERT_TRUE(waitUntil([&] { return context->jobs().running() == 0; }));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the template's values are all accepted";

    const QString missing = missingServiceAddressMessage(QDir::toNativeSeparators(folder.file("pelto.ini")));
    EXPECT_TRUE(missing.contains("[service]") && missing.contains("host="));
    login("alice", "secret99");
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, missing);
    EXPECT_EQ(dialogs.shown[0].caption, "登录提示");
    EXPECT_FALSE(hub->form2->isVisible());
    EXPECT_TRUE(child<QPushButton>(hub->form1, "LbSpeedButton2")->isEnabled());
    EXPECT_EQ(hub->form1->loginTries(), 1) << "no fallback either";

    // Registering has nobody to register with either.
    dialogs.clear();
    child<QPushButton>(hub->form1, "LbSpeedButton1")->click();
    TForm11* form = hub->form11;
    child<QLineEdit>(form, "auid")->setText("newco");
    child<QLineEdit>(form, "apwd")->setText("abc123x");
    child<QLineEdit>(form, "arpwd")->setText("abc123x");
    child<QLineEdit>(form, "linkman")->setText("张三");
    child<QLineEdit>(form, "mob")->setText("13800138000");
    child<QPushButton>(form, "LbSpeedButton1")->click();
    EXPECT_EQ(dialogs.texts(), QStringList { missing });
    EXPECT_FALSE(form->busy());
    form->close();

    // The demonstration login still works; the send window asks for no notices.
    dialogs.clear();
    child<QCheckBox>(hub->form1, "CheckBox2")->setChecked(true);
    child<QPushButton>(hub->form1, "LbSpeedButton2")->click();
    EXPECT_TRUE(hub->form2->isVisible());
    ASSERT_TRUE(waitUntil([&] { return context->jobs().running() == 0; }));

    EXPECT_EQ(proxy.connections(), 0);
    EXPECT_TRUE(sim.requests().empty());

    // The catcher does see a request when one is made: 127.0.0.2 is loopback all the same, but not one
    // of the hosts that always go direct, so the request goes through the proxy.
    HttpOptions quick;
    quick.connectTimeoutSec = 2;
    quick.timeoutSec = 2;
    const int port = closedPort();
    context->jobs().start(hub->form2,
        [port, quick](Job&) { GetPage(QStringLiteral("http://127.0.0.2:%1/softnews.htm").arg(port), quick); });
    EXPECT_TRUE(waitUntil([&] { return proxy.connections() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return context->jobs().running() == 0; }));
}

} // namespace
} // namespace tandrel::test
