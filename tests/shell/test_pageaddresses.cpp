// The account server's pages carry the user's values in their addresses: every character of them
// reaches the service as typed, and values without a character that needs encoding go out in the
// same bytes as ever.
#include "client/core/accountstate.h"
#include "client/shell/login.h"
#include "client/shell/maintenance.h"
#include "client/shell/registration.h"
#include "tools/servicesim/simulator.h"

#include <gtest/gtest.h>

using namespace tandrel;

// Five account calls are made with the typed values, and the simulator's decoded parameters must
// equal them exactly.
TEST(PageAddresses, TypedValuesReachTheServiceAsTyped)
{
    servicesim::Simulator sim;
    ASSERT_TRUE(sim.start());
    const QString host = QString::fromStdString(sim.hostPort());
    const HttpOptions http { 2, 5 };
    // The first case is plain ASCII and compares the raw query bytes too. The second case is full
    // of &, =, %, +, #, spaces and non-ASCII, and compares only the decoded values.
    const struct {
        const char* uid;
        const char* pwd;
        const char* newPwd;
        RegistrationForm form; // pwd and repeat: pwd
        // The raw queries of login, balance, balance query, password change and registration;
        // empty: not compared.
        std::vector<std::string> raw;
    } cases[] = {
        { "u1", "p1", "p2", { "r1", "", "", "co", "lm", "021", "13800000001", "addr", "a@b.cn", "A1" },
            { "uid=u1&pwd=p1&proid=1&ac=zolt", "uid=u1&pwd=p1&proid=1", "uid=u1&pwd=p1&proid=1",
                "uid=u1&pwd=p1&newpwd=p2",
                "uid=r1&pwd=p1&proid=1&mob=13800000001&coname=co&linkman=lm&tel=021&email=a@b.cn&agentcode=A1&add="
                "addr%20" } },
        { "用户 1", "a&b=c%d+e f密码1", "n&1=2%3+4 5新x",
            { "注册&=1", "", "", "公司 & 号=", "联 系+人", "021%20", "13800000002", "上海 路#1+", "a+b@c.cn", "A&1=%" },
            {} },
    };
    for (const auto& c : cases) {
        const QString uid = QString::fromUtf8(c.uid);
        const QString pwd = QString::fromUtf8(c.pwd);
        const QString newPwd = QString::fromUtf8(c.newPwd);
        // The account is created with the case's password and a balance of 12.5, which the balance
        // text below must show.
        servicesim::Account account;
        account.pwd = c.pwd;
        account.money = 12.5;
        sim.addAccount(c.uid, account);
        // The requests are cleared so that the list holds exactly this case's five requests, in
        // call order.
        sim.clearRequests();

        // "000" in the first field is the answer each call is expected to give.
        EXPECT_EQ(exchangeLogin({ uid, pwd, host, QString(), http }).fields.value(0), "000") << c.pwd;
        EXPECT_EQ(fetchBalance(host, uid, pwd, http).value(0), "000") << c.pwd;
        const Credentials credentials { host, uid, pwd };
        EXPECT_EQ(queryBalanceText(credentials, http), QStringLiteral("您的余额是:12.5 元")) << c.pwd;
        // The password change runs before registration, so it is at index 3 and registration at
        // index 4.
        EXPECT_EQ(changePassword(credentials, pwd, newPwd, http).status, PasswordChange::Status::Changed) << c.pwd;
        RegistrationForm form = c.form;
        form.pwd = form.repeat = pwd;
        EXPECT_TRUE(sendRegistration(host, form, http).registered) << c.pwd;

        const std::vector<servicesim::RecordedRequest> requests = sim.requests();
        ASSERT_EQ(requests.size(), 5u) << c.pwd;
        for (const servicesim::RecordedRequest& r : requests) {
            EXPECT_EQ(r.param("pwd"), c.pwd) << r.path;
            // Registration sends the form's own uid, not the logged-in user's, so its uid is
            // checked separately below.
            if (r.path != "/webservice/public/softreg.asp") {
                EXPECT_EQ(r.param("uid"), c.uid) << r.path;
            }
        }
        EXPECT_EQ(requests[3].param("newpwd"), c.newPwd);
        const servicesim::RecordedRequest& reg = requests[4];
        // The registration's fields are compared as decoded text, including the trailing space the
        // page adds to the address.
        const std::pair<const char*, QString> typed[]
            = { { "uid", form.uid }, { "mob", form.mobile }, { "coname", form.company }, { "linkman", form.contact },
                  { "tel", form.tel }, { "email", form.email }, { "agentcode", form.agentcode },
                  { "add", form.address + QLatin1Char(' ') } }; // the page's address ends with a space
        for (const auto& [name, value] : typed)
            EXPECT_EQ(QString::fromStdString(reg.param(name)), value) << name;
        // An empty raw list skips the byte-for-byte comparison.
        for (size_t i = 0; i < c.raw.size(); ++i)
            EXPECT_EQ(requests[i].query, c.raw[i]) << requests[i].path;
    }
}
