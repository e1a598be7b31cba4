// A backup script or a database browser on db.db while the user sends: each send's record is seen
// by the other program at once, the records window lists every row, and the file stays whole.
#include "client/sms/sendrecords.h"
#include "client/sms/tform3.h"
#include "recordsfixture.h"
#include "tests/support/controls.h"

#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tandrel;

namespace {

QString outside(const QString& file, const QString& statements)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
        { QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), file, statements });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

class OutsideSendsTest : public test::RecordsFixture {
protected:
    OutsideSendsTest() { serveFromSimulator(); }

    // What a login leaves in the account state, told to a window that is already there.
    void setAllowance()
    {
        AccountState& a = context->account();
        a.set(AccountState::Money, QStringLiteral("100"));
        a.set(AccountState::SmsPrice, QStringLiteral("0.1"));
        a.set(AccountState::MaxSmsLen, QStringLiteral("70"));
    }
};

} // namespace

TEST_F(OutsideSendsTest, CountsFollowEachSendAndTheFileStaysWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 command is not installed";
    const QString file = context->database().file();
    // The window thread's connection, kept for the whole run as the login window keeps it.
    ASSERT_TRUE(context->database().connection().isOpen());
    ASSERT_EQ(outside(file,
                  QStringLiteral("insert into send (uid, mobno, num, msg, tag) values ('u1','1',1,'x','成功'),"
                                 "('u1','2',1,'x','成功'),('u1','3',1,'x','成功'),('u1','4',1,'x','成功'),"
                                 "('u1','5',1,'x','成功'); select count(*) from send;")),
        QStringLiteral("5"));

    TForm3 form(*context, *hub);
    SendOptions options;
    options.http = HttpOptions { 2, 2 };
    form.setSendOptions(options);
    setAllowance();
    QStringList counts;
    for (int i = 1; i <= 3; ++i) {
        form.setMessageText(QStringLiteral("你好 %1").arg(i));
        form.appendNumbers({ QStringLiteral("1380000000%1").arg(i) });
        test::child<QPushButton>(&form, "btsend")->click();
        ASSERT_TRUE(
            test::waitUntil([&] { return !form.sending() && test::child<QPushButton>(&form, "btsend")->isEnabled(); }));
        counts << outside(file, QStringLiteral("select count(*) from send;"));
    }
    EXPECT_EQ(counts, (QStringList { QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8") }));
    EXPECT_EQ(list(records::initialListing(QStringLiteral("u1")), QStringLiteral("mobno")).size(), 8);
    EXPECT_EQ(outside(file, QStringLiteral("pragma integrity_check;")), QStringLiteral("ok"));
}
