#pragma once
// A client against the in-process service simulator, for window and job tests: the simulator
// serving user "u1", a program folder whose settings point every host at it, recorded dialogs, a
// manual clock and the context over them. A test's windows are members of the derived fixture,
// so they are gone before the context.
#include "client/core/appcontext.h"
#include "client/store/sql.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/simsupport.h"
#include "tools/servicesim/webservicepages.h"

#include <gtest/gtest.h>
#include <memory>

namespace tandrel::test {

class SimClientTest : public ::testing::Test {
protected:
    // "u1" has the password `pwd` and the balance `money` at the simulator; the clock starts at
    // `now` (invalid: the manual clock's own start).
    explicit SimClientTest(const char* pwd = "p1", double money = 0, const QDateTime& now = QDateTime())
        : clock(now.isValid() ? now : ManualClock().now())
        , m_pwd(QString::fromUtf8(pwd))
    {
        EXPECT_TRUE(sim.start());
        servicesim::Account account;
        account.pwd = pwd;
        account.money = money;
        sim.addAccount("u1", account);
        writeServiceSettings(folder.path(), sim);
        context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
    }

    // The account state as a login of "u1" leaves it: user and password; a test adds the rest.
    AccountState& logIn()
    {
        AccountState& a = context->account();
        a.set(AccountState::Uid, QStringLiteral("u1"));
        a.set(AccountState::Pwd, m_pwd);
        return a;
    }

    // The service host and the web service's address in the account state: the simulator.
    void serveFromSimulator()
    {
        AccountState& a = context->account();
        a.set(AccountState::ServiceHost, QString::fromStdString(sim.hostPort()));
        a.set(AccountState::ServiceUrl, QString::fromStdString(sim.url("/Service.asmx")));
    }

    // Rows of a query on the test's own connection to the store.
    sql::Rows fetch(const QString& statement) { return sql::fetchAll(context->database().connection(), statement); }

    // The web service's next answer: the result `result`, or a SOAP fault where it is empty.
    void scriptWebService(const char* result)
    {
        if (*result)
            sim.webService().scriptResult(result);
        else
            sim.webService().scriptReply(servicesim::WebService::fault("boom"));
    }

    // Clicks a button that waits while its job runs, and waits until the button is back.
    template <typename Button> bool clickAndWait(Button* button)
    {
        button->click();
        return waitUntil([&] { return button->isEnabled(); });
    }

    servicesim::Simulator sim;
    TempFolder folder;
    RecordingDialogs dialogs;
    ManualClock clock;
    std::unique_ptr<AppContext> context;

private:
    QString m_pwd;
};

} // namespace tandrel::test
