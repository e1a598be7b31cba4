// A service that never answers: the windows that wait on it keep painting and take input, and
// closing them ends the wait at once.
#include "client/shell/tform1.h"
#include "client/shell/tform2.h"
#include "client/shell/tform7.h"
#include "tests/shell/shellfixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace tandrel::test {
namespace {

// Whether the event loop takes a timer's turn (a window waiting in a blocking call would not).
bool loopTurns()
{
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();
    return waitUntil([&] { return turns >= 3; });
}

servicesim::Reply silence()
{
    servicesim::Reply reply = servicesim::Reply::text("000");
    reply.delayMs = 600000;
    return reply;
}

class SilentService : public ShellFixture {
protected:
    // Waits for the request to reach the service, watches the loop, then closes `window`: the job
    // reads as ended long before the service's answer, which would come after ten minutes.
    void expectResponsiveAndClosable(const std::string& path, QWidget* window, const std::function<bool()>& busy)
    {
        ASSERT_TRUE(waitUntil([&] { return !sim.requests(path).empty(); }));
        EXPECT_TRUE(busy());
        EXPECT_TRUE(loopTurns()) << "the window kept handling events while it waited";
        EXPECT_TRUE(busy());
        window->close();
        EXPECT_FALSE(busy()) << "closing abandons the call";
        ASSERT_TRUE(waitUntil([&] { return context->jobs().running() == 0; }, 5000)) << "the request ends at once";
        EXPECT_TRUE(dialogs.shown.isEmpty()) << "an abandoned call says nothing";
    }
};

TEST_F(SilentService, Login)
{
    startClient();
    for (int i = 0; i < 3; ++i)
        sim.script("/webservice/public/softlogin.asp", silence());
    child<QLineEdit>(hub->form1, "uid")->setText("alice");
    child<QLineEdit>(hub->form1, "pwd")->setText("secret99");
    child<QPushButton>(hub->form1, "LbSpeedButton2")->click();
    EXPECT_FALSE(child<QPushButton>(hub->form1, "LbSpeedButton2")->isEnabled()) << "one login at a time";
    expectResponsiveAndClosable("/webservice/public/softlogin.asp", hub->form1, [&] { return hub->form1->busy(); });
    EXPECT_FALSE(hub->form2->isVisible());
}

TEST_F(SilentService, BalanceQueryAndPasswordChange)
{
    startClient();
    login("alice", "secret99");
    test::child<QToolButton>(hub->form2, "Image24")->click();
    TForm7* form = hub->form7;
    dialogs.clear();

    sim.script("/webservice/public/remoney.asp", silence());
    child<QTreeWidget>(form, "tv1")->setCurrentItem(form->node("余额查询"));
    QTest::keyClick(child<QTreeWidget>(form, "tv1"), Qt::Key_Return);
    expectResponsiveAndClosable("/webservice/public/remoney.asp", form, [&] { return form->busy(); });

    form->show();
    child<QLineEdit>(form, "oldpwd")->setText("secret99");
    child<QLineEdit>(form, "newpwd")->setText("n3wpass");
    sim.script("/webservice/public/editpwd.asp", silence());
    child<QPushButton>(form, "btnChangePassword")->click();
    expectResponsiveAndClosable("/webservice/public/editpwd.asp", form, [&] { return form->busy(); });
    EXPECT_EQ(sim.withState([](servicesim::ServiceState& s) { return s.accounts["alice"].pwd; }), "secret99");
}

} // namespace
} // namespace tandrel::test
