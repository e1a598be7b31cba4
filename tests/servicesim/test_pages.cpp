// The simulator answers every page the client relies on, as the client reads them.
#include "client/service/reply.h"
#include "common/http.h"
#include "tests/support/simsupport.h"

#include <gtest/gtest.h>

using namespace tandrel;

namespace {
class SimulatorPages : public ::testing::Test {
protected:
    // The tests rely on loadDemo supplying the demo account with password demo123 and a balance of
    // 100.
    void SetUp() override
    {
        sim.loadDemo();
        ASSERT_TRUE(sim.start());
    }
    QString get(const std::string& pathAndQuery) { return GetPage(QString::fromStdString(sim.url(pathAndQuery))); }

    servicesim::Simulator sim;
};
} // namespace

TEST_F(SimulatorPages, AccountPages)
{
    const QStringList login
        = SplitReply(get("/webservice/public/softlogin.asp?uid=demo&pwd=demo123&proid=1&ac=zolt"), '|');
    ASSERT_GE(login.size(), 10);
    EXPECT_EQ(login[0], "000");
    EXPECT_EQ(login[2], "100");
    // The eighth login field is the web-service address, which must point back at this simulator
    // so SOAP calls reach it too.
    EXPECT_EQ(login[7], QString::fromStdString(sim.url("/Service.asmx")));
    EXPECT_EQ(login[9], "true");
    EXPECT_EQ(get("/webservice/public/softlogin.asp?uid=demo&pwd=wrong&proid=1&ac=zolt"), "-02");
    EXPECT_EQ(get("/webservice/public/softlogin.asp?uid=&pwd=&proid=1&ac=zolt"), "-04");
    // The balance page agrees with the third login field.
    EXPECT_EQ(get("/webservice/public/remoney.asp?uid=demo&pwd=demo123&proid=1"), "100");

    // A full registration whose last value ends in a space. Registering the same user id again
    // gives "-01", and another id with password 123456 gives "-07".
    EXPECT_EQ(get("/webservice/public/softreg.asp?uid=neu&pwd=abc123&proid=1&mob=13800138000&coname=c&linkman=l"
                  "&tel=t&email=e&agentcode=PELTO&add=a "),
        "000");
    EXPECT_EQ(get("/webservice/public/softreg.asp?uid=neu&pwd=abc123&proid=1&mob=13800138000"), "-01");
    EXPECT_EQ(get("/webservice/public/softreg.asp?uid=neu2&pwd=123456&proid=1&mob=13800138000"), "-07");
    EXPECT_EQ(get("/webservice/public/editpwd.asp?uid=neu&pwd=abc123&newpwd=xyz789"), "000");
    // Only the first three characters are compared, since a successful login carries further
    // fields.
    EXPECT_EQ(get("/webservice/public/softlogin.asp?uid=neu&pwd=xyz789&proid=1").left(3), "000");
}

TEST_F(SimulatorPages, NoticesVersionRepliesAndProgress)
{
    EXPECT_TRUE(get("/softnews.htm").contains("<br>"));
    // TANDREL_VERSION is joined by string-literal concatenation, so it must expand to a string
    // literal.
    EXPECT_TRUE(get("/download/belmo.txt").contains("version=" TANDREL_VERSION));

    const PostResult replies
        = PostForm(QString::fromStdString(sim.url("/sys_port/Gateway/mo.asp?id=demo&pwd=demo123")), {});
    ASSERT_TRUE(replies.ok);
    // Replies are separated by "<br>", and the first field of the first one must be 13800138000.
    const QStringList first = SplitReply(replies.body.split("<br>").first(), '|');
    EXPECT_EQ(first.value(0), "13800138000");
    EXPECT_EQ(PostForm(QString::fromStdString(sim.url("/sys_port/Gateway/mo.asp?id=demo&pwd=demo123")), {}).body, "")
        << "replies are handed out once";

    EXPECT_GE(get("/voice_service/superphone.asp?id=demo&pwd=demo123&from_no=02088886666&to_no=13800138000").size(), 4);
    const QStringList fax
        = SplitReply(get("/faxservice/faxlog.asp?uid=demo&pwd=demo123&snum=F100001&o=2026-12-01"), '\\');
    // One record ending in "\" splits into the record and the empty field after it, hence two.
    EXPECT_EQ(fax.size(), 2);
    // Items are handed out one a request, each once, and end with "\".
    EXPECT_EQ(
        get("/voice_service/vlog.asp?uid=demo&pwd=demo123&snum=V100002&o=x"), "000|V100002|13800138000|60|0.2|成功\\");
    EXPECT_EQ(get("/voice_service/vlog.asp?uid=demo&pwd=demo123&snum=V100002&o=x"), "");
}

TEST_F(SimulatorPages, GatewayChargesAndRefuses)
{
    const QString gateway = QString::fromStdString(sim.url("/sys_port/gateway/index.asp"));
    const QStringList batch
        = { "id=demo", "pwd=demo123", "to=13800138000,13900139000", "content=%C4%E3%BA%C3", "time=", "ac=lgapcw" };
    const PostResult ok = PostForm(gateway, batch);
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.body.left(3), "000");
    // Sending to two numbers took 0.2 from the balance of 100.
    EXPECT_EQ(get("/webservice/public/remoney.asp?uid=demo&pwd=demo123&proid=1"), "99.8");
    // The content was posted as percent-encoded GBK and must be decoded to these two characters.
    EXPECT_EQ(sim.requests("/sys_port/gateway/index.asp").back().formValue("content"), "你好");

    QStringList wrong = batch;
    wrong[1] = "pwd=nope";
    EXPECT_EQ(PostForm(gateway, wrong).body.left(3), "-02");
}

TEST(SimulatorLifetime, StopRightAfterStartDoesNotHang)
{
    // Twenty start/stop pairs in a row; the test finishes only if stop returns even when called
    // immediately after start.
    for (int i = 0; i < 20; ++i) {
        servicesim::Simulator sim;
        ASSERT_TRUE(sim.start());
        sim.stop();
    }
}
