/*
 * Supplies the shared setup for the shell tests. SetUp starts the simulator, adds the account
 * alice and writes settings in the temporary folder that point the client at the simulator.
 * startClient then builds the context, the password store and the windows from those settings.
 * TearDown removes the client before the simulator stops. setting and setSetting read and write
 * the same pelto.ini that the client reads.
 */
#include "tests/shell/shellfixture.h"

#include "client/shell/startup.h"
#include "client/shell/tform1.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

namespace tandrel::test {

void ShellFixture::SetUp()
{
    ASSERT_TRUE(sim.start());
    servicesim::Account alice;
    alice.pwd = "secret99";
    alice.money = 88.5;
    alice.dj = ".08";
    alice.cdj = ".25";
    alice.vdj = ".15";
    alice.fdj = ".3";
    alice.smslen = "64";
    alice.timed = true;
    sim.addAccount("alice", alice);
    writeServiceSettings(folder.path(), sim);
}

void ShellFixture::TearDown()
{
    // The client goes first, so no window is still using the simulator when it stops.
    stopClient();
    sim.stop();
}

void ShellFixture::startClient()
{
    context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
    // Forwards to the fixture's passwords member, so remembered passwords outlast stopClient and a
    // later startClient.
    context->setPasswordStore(std::make_unique<SharedPasswordStore>(passwords));
    // Run before any window is made, in the same order as the start-up code.
    prepareStoreAtStart(*context);
    hub = std::make_unique<WindowHub>(*context);
    hub->createAll();
    hub->form1->setUpdateCheckEnabled(false);
    hub->form1->show();
}

void ShellFixture::stopClient()
{
    // The hub was built on *context, so it is destroyed first.
    hub.reset();
    context.reset();
}

void ShellFixture::login(const QString& uid, const QString& pwd, bool remember)
{
    hub->form1->fillLogin(uid, pwd);
    child<QCheckBox>(hub->form1, "CheckBox1")->setChecked(remember);
    child<QPushButton>(hub->form1, "LbSpeedButton2")->click();
    waitForLogin();
}

void ShellFixture::waitForLogin()
{
    ASSERT_TRUE(waitUntil([this] { return !hub->form1->busy(); }));
}

int ShellFixture::closedPort()
{
    // Listening on port 0 lets the system choose a free port; the server is closed at once, so
    // nothing answers there.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

QString ShellFixture::setting(const QString& section, const QString& key) const
{
    // Each call opens the file anew, so values the client wrote are seen.
    return Settings(folder.file("pelto.ini")).read(section, key);
}

void ShellFixture::setSetting(const QString& section, const QString& key, const QString& value)
{
    Settings(folder.file("pelto.ini")).write(section, key, value);
}

} // namespace tandrel::test
