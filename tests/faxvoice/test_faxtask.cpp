/*
 * Table-driven tests of the fax helpers: the order in which checkFax reports a bad submission and
 * where it sends the focus, how judgeFaxReply tells a task number from an error code, the cost,
 * number-string and file-name formats, storing a record and listing it by date, and writing a
 * number list to a file. Only the record and list tests touch a temporary folder.
 */
#include "client/core/accountstate.h"
#include "client/fax/faxtask.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

using namespace tandrel;

// An empty number list is reported first, even with a cost above the balance and no document
// chosen. A cost equal to the balance is not short, so 10 against 10 passes.
TEST(FaxTask, ChecksComeInOrder)
{
    const QString doc = QStringLiteral("/tmp/a.pdf");
    const struct {
        const char* list;
        int count;
        const char* cost;
        double balance;
        QString document;
        const char* message;
        FaxCheck::Focus focus;
    } cases[] = {
        { "", 0, "0", 10, doc, "接收传真号码为空。", FaxCheck::Focus::List },
        { "", 0, "99", 10, QString(), "接收传真号码为空。", FaxCheck::Focus::List },
        { "0755", 1, "10.01", 10, doc, "您余额不足以本次操作,为了不影响您的工作请充值或减少发送量。再重新发送。",
            FaxCheck::Focus::None },
        { "0755", 1, "10", 10, QString(), "请先选择文件。支持Word、excel、PDF、图片、PPT", FaxCheck::Focus::Document },
        { "0755", 1, "10", 10, doc, "", FaxCheck::Focus::None }, // a cost equal to the balance passes
    };
    for (const auto& c : cases) {
        const FaxCheck check
            = checkFax(QString::fromUtf8(c.list), c.count, QString::fromUtf8(c.cost), c.balance, c.document);
        EXPECT_EQ(check.message, QString::fromUtf8(c.message)) << c.list << c.cost;
        EXPECT_EQ(check.focus, c.focus) << c.list << c.cost;
    }
}

// The reply is trimmed before its length is judged, so " -099 " becomes the four-character task
// "-099". Error codes are matched untrimmed: " -01" trims to three characters, so it is no task,
// and it matches no code, so it gives no message.
TEST(FaxTask, RepliesLongerThanThreeCharactersAreTaskNumbers)
{
    const struct {
        const char* reply;
        bool accepted;
        const char* task;
        const char* message;
    } cases[] = {
        { "F123", true, "F123", "" }, // four characters, whatever they say
        { " -099 ", true, "-099", "" },
        { "-01", false, "", "余额不足以本次操作,请重新登录再试" },
        { "-02", false, "", "很抱歉！您尚未开通传真服务，如需开通请与我们联系！祝您工作愉快！" },
        { "-03", false, "", "发送失败!密码验证失败，请重新登录 -03" },
        { "-09", false, "", "系统维护中..请稍侯再试！ -9" },
        { "-04", false, "", "" }, // not reported
        { " -01", false, "", "" }, // compared as received
        { "", false, "", "" },
    };
    for (const auto& c : cases) {
        const FaxReply reply = judgeFaxReply(QString::fromUtf8(c.reply));
        EXPECT_EQ(reply.accepted, c.accepted) << c.reply;
        EXPECT_EQ(reply.taskNumber, QString::fromUtf8(c.task)) << c.reply;
        EXPECT_EQ(reply.message, QString::fromUtf8(c.message)) << c.reply;
    }
}

TEST(FaxTask, CostNumberStringAndBalance)
{
    // 3 × 0.3 must print as "0.9" without a floating-point tail, and the balance left, 10 − 0.9,
    // as "9.1".
    EXPECT_EQ(estimatedFaxCost(3, 0.3), QStringLiteral("0.9"));
    EXPECT_EQ(estimatedFaxCost(0, 0.3), QStringLiteral("0"));
    EXPECT_EQ(AccountState::shortDecimal(10 - estimatedFaxCost(3, 0.3).toDouble()), QStringLiteral("9.1"));
    // Spaces are dropped, each CRLF or LF becomes a comma, and empty lines vanish, which joins the
    // two lines into one comma list.
    EXPECT_EQ(
        faxNumberString(QStringLiteral(" 0755 1234,88\r\n02088886666\n\n")), QStringLiteral("07551234,88,02088886666"));
    // Month, day and hour have no leading zero while minutes and seconds keep two digits, so
    // 09:03:07 gives "90307".
    EXPECT_EQ(faxListFileName(QDateTime(QDate(2026, 1, 5), QTime(9, 3, 7))),
        QStringLiteral("待发传真号码2026-1-5 90307.TXT"));
}

TEST(FaxTask, RecordKeepsTheFirstFiftyCharactersAndListsByDate)
{
    test::TempFolder folder;
    Database database(folder.file(QStringLiteral("db.db")));
    // Twelve characters six times make 72, so the stored number string must be cut to its first
    // 50.
    const QString numbers = QStringLiteral("02088886666,").repeated(6); // 72 characters
    FaxRecord record { QStringLiteral(" u1 "), QStringLiteral("F100"), QStringLiteral("6"), numbers,
        QStringLiteral("张's"), QStringLiteral("报价"), QStringLiteral("a.pdf") };
    // The same record is stored for " u1 " and for u2. Listing u1 must return exactly one row, so
    // the padded uid matches u1 and the other user's row stays out.
    ASSERT_TRUE(storeFaxTask(database, record));
    record.uid = QStringLiteral("u2");
    ASSERT_TRUE(storeFaxTask(database, record));

    const QDate today = QDate::currentDate();
    const DatedListing listing = faxRecords(QStringLiteral("u1"), today.addDays(-7), today);
    const sql::Rows rows = sql::fetchAll(database.connection(), listing.statement, listing.values);
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    ASSERT_EQ(rows.rows.size(), 1u);
    const auto field = [&](const char* name) { return rows.rows[0].value(rows.columns.indexOf(QLatin1String(name))); };
    EXPECT_EQ(field("faxno"), numbers.left(50));
    EXPECT_EQ(field("fcount"), QStringLiteral("6"));
    EXPECT_EQ(field("linkman"), QStringLiteral("张's"));
    EXPECT_EQ(field("faxfile"), QStringLiteral("a.pdf"));
    for (const QString& name : faxRecordFields())
        EXPECT_TRUE(rows.columns.contains(name)) << name.toStdString();
    // A range that starts tomorrow holds no record stored today.
    EXPECT_TRUE(sql::fetchAll(database.connection(),
        faxRecords(QStringLiteral("u1"), today.addDays(1), today.addDays(2)).statement,
        faxRecords(QStringLiteral("u1"), today.addDays(1), today.addDays(2)).values)
                    .rows.empty());
}

TEST(FaxTask, SavedListHasOneNumberALine)
{
    test::TempFolder folder;
    const QString path = folder.file(QStringLiteral("list.txt"));
    // Each line is written with CRLF, and a comma inside a line stays. A path into a folder that
    // does not exist fails and fills the error text.
    ASSERT_TRUE(saveFaxList(path, QStringLiteral("0755,12\n02088886666\n")));
    EXPECT_EQ(test::readFile(path), QByteArray("0755,12\r\n02088886666\r\n"));
    QString error;
    EXPECT_FALSE(saveFaxList(folder.file(QStringLiteral("none/list.txt")), QStringLiteral("1"), &error));
    EXPECT_FALSE(error.isEmpty());
}
