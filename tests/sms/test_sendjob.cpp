#include "client/numbers/numberlist.h"
#include "client/numbers/optoutlist.h"
#include "client/sheets/sheetcolumns.h"
#include "client/sms/sendjob.h"
#include "client/sms/smsfeature.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "common/backgroundjob.h"
#include "common/clock.h"
#include "tests/support/databaselock.h"
#include "tests/support/simsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace tandrel;
using servicesim::Reply;

namespace {

const char* const kGateway = "/sys_port/gateway/index.asp";

struct RecordingSink : SendSink {
    void log(const QString& line) override
    {
        lines << line;
        if (onLog)
            onLog(line);
    }
    void setBalance(const QString& b) override { balances << b; }
    void clearNumbers() override { ++cleared; }
    void keepNumbers(const QString& numbers) override { kept << numbers; }

    QStringList lines;
    QStringList balances;
    int cleared = 0;
    QStringList kept; // what the list was left with, each time the job stopped early
    std::function<void(const QString&)> onLog;
};

// count numbers of 11 digits, one a line
QString numberLines(int count, qint64 first = 13800000001)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << QString::number(first + i);
    return out.join(QLatin1Char('\n'));
}

// The records a move would take from the spool: rows, and the rows that settle intents.
size_t waitingRecords(const Spool& spool)
{
    size_t n = 0;
    for (const SpoolEntry& entry : spool.pending())
        n += entry.kind == sms::SendRecordKind
            || (entry.kind == SpoolEntry::Kind::Settled && !entry.values.value(1).isNull());
    return n;
}

class SendJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start());
        servicesim::Account account;
        account.pwd = "p1";
        account.money = 1e6;
        sim.addAccount("u1", account);
        options.http = HttpOptions { 2, 2 };
    }

    SendInput input(const QString& numbers, const QString& message = QStringLiteral("hello")) const
    {
        SendInput in;
        in.numbers = numbers;
        in.message = message;
        in.count = QString::number(countEntries(numbers));
        in.parts = QStringLiteral("1");
        in.balance = QStringLiteral("100");
        in.price = QStringLiteral("0.1");
        in.uid = QStringLiteral(" u1 ");
        in.pwd = QStringLiteral("p1");
        in.serviceHost = QString::fromStdString(sim.hostPort());
        return in;
    }

    SendResult run(const SendInput& in)
    {
        SendJob job(in, db, clock, sink, options);
        return job.run();
    }

    std::vector<QStringList> records()
    {
        return sql::fetchAll(db.connection(), QStringLiteral("select uid, mobno, num, msg, tag from send order by sid"))
            .rows;
    }
    std::vector<servicesim::RecordedRequest> posts() const { return sim.requests(kGateway); }

    servicesim::Simulator sim;
    test::TempFolder folder;
    Database db { folder.file(QStringLiteral("db.db")) };
    ManualClock clock;
    RecordingSink sink;
    SendOptions options;
};

} // namespace

TEST_F(SendJobTest, OneBatchIsPostedInOrderRecordedAndCharged)
{
    SendInput in = input(QStringLiteral("13800000001\n13800000002\n"), QStringLiteral("你好 a&b+c=d%"));
    in.parts = QStringLiteral("2");
    const SendResult result = run(in);

    EXPECT_EQ(result.end, SendResult::End::Completed);
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].method, "POST");
    EXPECT_EQ(posts()[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(posts()[0].body,
        "id=u1&pwd=p1&to=13800000001%2C13800000002&content=%C4%E3%BA%C3%20a%26b%2Bc%3Dd%25&time=&ac=lgapcw&");
    EXPECT_EQ(sink.lines,
        (QStringList { QStringLiteral("正在始初化.."), QStringLiteral("正在发送...请勿退出软件..."),
            QStringLiteral("第[ 1 ]次..[ 4 ]条。提交成功!"), QStringLiteral("成功发送 [4] 条  消费 [0.4] 元。"),
            QStringLiteral("任务完成。") }));
    EXPECT_EQ(sink.balances, QStringList { QStringLiteral("99.6") });
    EXPECT_EQ(sink.cleared, 1);
    EXPECT_EQ(clock.sleptMs(), 1000);
    const auto rows = records();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0],
        (QStringList {
            "u1", "13800000001,13800000002", "2", QStringLiteral("你好 a&b+c=d%"), QStringLiteral("成功") }));
    // Stamped by the job's clock when the answer came, before the pause after the batch.
    EXPECT_EQ(sql::fetchAll(db.connection(), QStringLiteral("select intime from send")).rows[0].value(0),
        QStringLiteral("2026-01-05 09:00:00"));
}

TEST_F(SendJobTest, NumbersGoOutInBatchesOf5000)
{
    for (int n : { 5000, 5001 }) {
        sim.clearRequests();
        SendInput in = input(numberLines(n));
        in.balance = QStringLiteral("1000");
        sink = RecordingSink();
        run(in);
        const auto sent = posts();
        ASSERT_EQ(sent.size(), n == 5000 ? 1u : 2u) << n;
        EXPECT_EQ(QString::fromStdString(sent[0].formValue("to")).count(QLatin1Char(',')), 4999) << n;
        if (n == 5001) {
            EXPECT_EQ(sent[1].formValue("to"), "13800005001");
        }
        EXPECT_EQ(sink.lines.at(sink.lines.size() - 2),
            QStringLiteral("成功发送 [%1] 条  消费 [%2] 元。").arg(n).arg(n / 10.0));
    }
    EXPECT_EQ(records().size(), 3u);
}

TEST_F(SendJobTest, LargeJobsAskForPatience)
{
    const QString patience = QStringLiteral("  由于本次任务号码较多，请耐心等侯。请勿中途退出。");
    const struct {
        const char* count;
        const char* parts;
        bool asked;
    } cases[] = { { "4999", "1", false }, { "5000", "1", true }, { "2500", "2", true }, { "2499", "2", false } };
    for (const auto& c : cases) {
        sink = RecordingSink();
        SendInput in = input(QStringLiteral("13800000001"));
        in.count = QLatin1String(c.count);
        in.parts = QLatin1String(c.parts);
        in.balance = QStringLiteral("1000");
        run(in);
        EXPECT_EQ(sink.lines.contains(patience), c.asked) << c.count << "x" << c.parts;
    }
}

TEST_F(SendJobTest, ShortAndOddEntriesAreLeftOutButCountedForTheCost)
{
    // Equal balance passes: the cost check uses the two entries shown, the request carries one.
    SendInput in = input(QStringLiteral("13800000001\n123456789"));
    in.balance = QStringLiteral("0.2");
    EXPECT_EQ(run(in).end, SendResult::End::Completed);
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].formValue("to"), "13800000001");
    EXPECT_EQ(records()[0].at(2), QStringLiteral("1"));
    EXPECT_EQ(sink.balances, QStringList { QStringLiteral("0.1") });

    // Quotes, tabs, semicolons and text: counted and filtered, never a crash.
    sim.clearRequests();
    run(input(QStringLiteral("'13800000001'\t\"13800000002\"\n张三13800000003;13800000004\n\n 0755 1234 5678 ")));
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].formValue("to"), "13800000001,13800000002,075512345678");
}

// Numbers on the user's opt-out list are left out before the cost is checked and the batches go
// out, and the job says how many; a number taken off the list is sent to again.
TEST_F(SendJobTest, NumbersOnTheOptOutListAreLeftOutAndTold)
{
    ASSERT_EQ(optout::add(db.connection(), "u1", { "13800000002" }, "TD", "2026-01-05 09:00:00"), 1);
    ASSERT_EQ(optout::add(db.connection(), "u2", { "13800000003" }, "TD", "2026-01-05 09:00:00"), 1);
    SendInput in = input(QStringLiteral("13800000001\n13800000002\n13800000003"));
    in.balance = QStringLiteral("0.2"); // enough for the two numbers that are sent
    SendResult result = run(in);
    EXPECT_EQ(result.end, SendResult::End::Completed);
    EXPECT_EQ(result.leftOut, 1);
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].formValue("to"), "13800000001,13800000003");
    EXPECT_TRUE(sink.lines.contains(QStringLiteral("已略过退订名单中的 1 个号码。")))
        << sink.lines.join('\n').toStdString();
    EXPECT_EQ(sink.balances, QStringList { QStringLiteral("0") });
    EXPECT_EQ(records()[0].at(1), "13800000001,13800000003");

    // Every number listed: nothing goes out.
    sim.clearRequests();
    EXPECT_EQ(run(input(QStringLiteral("13800000002"))).end, SendResult::End::EmptyInput);
    EXPECT_TRUE(posts().empty());

    ASSERT_EQ(optout::remove(db.connection(), "u1", "13800000002"), 1);
    sim.clearRequests();
    result = run(input(QStringLiteral("13800000001\n13800000002")));
    EXPECT_EQ(result.leftOut, 0);
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].formValue("to"), "13800000001,13800000002");
}

TEST_F(SendJobTest, ChecksBeforeTheFirstRequestSendNothing)
{
    const QString empty = QStringLiteral("发送失败：手机号码和短内容不能为空!");
    const QString low = QStringLiteral("发送失败：您的余额不足以支付本次发送任务！");
    const struct {
        const char* numbers;
        const char* message;
        const char* balance;
        SendResult::End end;
        const QString& line;
    } cases[] = {
        { "", "hello", "100", SendResult::End::EmptyInput, empty },
        { "13800000001", "", "100", SendResult::End::EmptyInput, empty },
        { "13800000001\n13800000002", "hello", "0.19", SendResult::End::LowBalance, low },
        { "13800000001", "hello", "abc", SendResult::End::Error, QStringLiteral("正在始初化..") },
        { "", "hello", "abc", SendResult::End::Error, QStringLiteral("正在始初化..") }, // read before any check
    };
    for (const auto& c : cases) {
        sink = RecordingSink();
        SendInput in = input(QString::fromUtf8(c.numbers), QString::fromUtf8(c.message));
        in.balance = QLatin1String(c.balance);
        EXPECT_EQ(run(in).end, c.end) << c.numbers << c.balance;
        EXPECT_EQ(sink.lines.last(), c.line);
        EXPECT_TRUE(sink.balances.isEmpty());
        EXPECT_EQ(sink.cleared, 0);
    }
    SendInput notANumber = input(QStringLiteral("13800000001"));
    notANumber.count = QStringLiteral("x");
    EXPECT_EQ(run(notANumber).end, SendResult::End::Error);
    EXPECT_TRUE(posts().empty());
    EXPECT_TRUE(records().empty());
}

TEST_F(SendJobTest, BlankListCompletesWithNothingSent)
{
    run(input(QStringLiteral("\n\n")));
    EXPECT_TRUE(posts().empty());
    EXPECT_EQ(sink.lines.mid(sink.lines.size() - 2),
        (QStringList { QStringLiteral("成功发送 [0] 条  消费 [0] 元。"), QStringLiteral("任务完成。") }));
    EXPECT_EQ(sink.balances, QStringList { QStringLiteral("100") });
    EXPECT_EQ(sink.cleared, 1);
}

TEST_F(SendJobTest, UndeliveredBatchIsRecordedAndTheJobGoesOn)
{
    options.batchSize = 2;
    options.http = HttpOptions { 1, 1 };
    Reply drop = Reply::text("000");
    drop.cut = Reply::Cut::Drop;
    Reply silent = Reply::text("000");
    silent.delayMs = 2500;
    for (const Reply& failure : { drop, Reply::text("000", 500), silent }) {
        sim.clearRequests();
        sink = RecordingSink();
        sim.script(kGateway, failure);
        EXPECT_EQ(run(input(numberLines(3))).end, SendResult::End::Completed);
        EXPECT_EQ(posts().size(), 2u);
        EXPECT_EQ(sink.lines.at(2), QStringLiteral("第[ 1 ]次..[ 2 ]条。发送失败。请检查网络!"));
        EXPECT_EQ(sink.lines.at(3), QStringLiteral("第[ 2 ]次..[ 1 ]条。提交成功!"));
        EXPECT_EQ(sink.lines.at(4), QStringLiteral("成功发送 [1] 条  消费 [0.1] 元。"));
        EXPECT_EQ(sink.balances, QStringList { QStringLiteral("99.9") });
        EXPECT_EQ(sink.cleared, 1);
    }
    const auto rows = records();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].mid(1), (QStringList { "13800000001,13800000002", "2", "hello", QStringLiteral("失败") }));
    EXPECT_EQ(rows[1].mid(1), (QStringList { "13800000003", "1", "hello", QStringLiteral("成功") }));
    EXPECT_EQ(clock.sleptMs(), 6000);
}

TEST_F(SendJobTest, RefusalStopsTheJobAndTheBalanceFollowsAcceptedBatches)
{
    options.batchSize = 2;
    sim.script(kGateway, Reply::text("000"));
    sim.script(kGateway, Reply::text("-07"));
    EXPECT_EQ(run(input(numberLines(5))).end, SendResult::End::Refused);
    EXPECT_EQ(posts().size(), 2u);
    EXPECT_EQ(sink.lines.last(), QStringLiteral("发送失败：短信内容里包含违规关键字，请检查！错误码：-07"));
    EXPECT_FALSE(sink.lines.contains(QStringLiteral("任务完成。")));
    // The first batch was charged by the service, so the shown balance drops by it.
    EXPECT_EQ(sink.balances, QStringList { QStringLiteral("99.8") });
    EXPECT_EQ(sink.cleared, 0);
    const auto rows = records();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].last(), QStringLiteral("成功"));

    // Refused at once: nothing charged, the balance is left alone.
    sink = RecordingSink();
    sim.script(kGateway, Reply::text(""));
    run(input(numberLines(1)));
    EXPECT_EQ(sink.lines.last(), QStringLiteral("发送失败：未知错误！请检查下号码和内容，错误码："));
    EXPECT_TRUE(sink.balances.isEmpty());
}

TEST_F(SendJobTest, EveryResultCodeHasItsLine)
{
    const struct {
        const char* reply;
        const char* line;
    } cases[] = {
        { "-01", "发送失败：余额不足以支付本次发送！错误码：-01！" },
        { "-02", "发送失败：未知用户请尝试重新登录！错误码：-02或-03！" },
        { "-03|x", "发送失败：未知用户请尝试重新登录！错误码：-02或-03！" },
        { "-04", "发送失败：请检查号码或内容格式存在问题！错误码：-04！" },
        { "-07", "发送失败：短信内容里包含违规关键字，请检查！错误码：-07" },
        { "-99|a long reason", "发送失败：未知错误！请检查下号码和内容，错误码：-99|a long" },
        { "", "发送失败：未知错误！请检查下号码和内容，错误码：" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendJob::refusalLine(QString::fromUtf8(c.reply)), QString::fromUtf8(c.line)) << c.reply;
}

TEST_F(SendJobTest, ScheduledTimeIsEncoded)
{
    SendInput in = input(QStringLiteral("13800000001"));
    in.scheduled = true;
    in.date = QDate(2009, 7, 23);
    in.hour = QStringLiteral("12");
    in.minute = QStringLiteral("05");
    run(in);
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_NE(posts()[0].body.find("&time=2009-7-23%2012%3A05%3A00&ac=lgapcw&"), std::string::npos) << posts()[0].body;
}

TEST_F(SendJobTest, LongAndUnencodableTextsAreSentWholeAndRecordedAsWritten)
{
    const QString longText = QString(300, QChar(0x77ED)); // 短
    run(input(QStringLiteral("13800000001"), longText));
    EXPECT_EQ(QString::fromStdString(posts()[0].formValue("content")), longText);
    EXPECT_EQ(records()[0].at(3), longText.left(255));

    sim.clearRequests();
    run(input(QStringLiteral("13800000001"), QStringLiteral("hi😀")));
    EXPECT_NE(posts()[0].body.find("content=hi%3F&"), std::string::npos) << posts()[0].body;
    EXPECT_EQ(records()[1].at(3), QStringLiteral("hi😀"));
}

TEST_F(SendJobTest, BalanceIsWrittenInItsShortestForm)
{
    const struct {
        const char* balance;
        const char* price;
        int numbers;
        const char* after;
    } cases[] = { { "100.5", "0.5", 1, "100" }, { "100", "0.5", 1, "99.5" }, { "0.3", "0.1", 2, "0.1" },
        { "000000.00", "0", 1, "0" } };
    for (const auto& c : cases) {
        sink = RecordingSink();
        SendInput in = input(numberLines(c.numbers));
        in.balance = QLatin1String(c.balance);
        in.price = QLatin1String(c.price);
        run(in);
        EXPECT_EQ(sink.balances, QStringList { QLatin1String(c.after) }) << c.balance;
    }
}

TEST_F(SendJobTest, StopEndsAfterTheBatchInFlightWhichStaysRecorded)
{
    options.batchSize = 1;
    SendJob job(input(numberLines(3)), db, clock, sink, options);
    sink.onLog = [&](const QString& line) {
        if (line.contains(QStringLiteral("提交成功")))
            job.requestStop();
    };
    EXPECT_EQ(job.run().end, SendResult::End::Stopped);
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(sink.cleared, 0);
}

// Charged batches whose records the database cannot take (locked by another program, a full disk,
// a damaged file) are kept in the spool and go in later; when even the spool cannot be written a
// record is lost, and then the job stops before the next batch, tells the user, and the list keeps
// only the numbers not posted.
TEST_F(SendJobTest, ChargedBatchesAreKeptWhenTheDatabaseCannotTakeTheirRecords)
{
    const QString spoolPath = Spool::besideDatabase(db.file());
    const struct {
        const char* name;
        std::function<std::function<void()>()> block; // returns the release
        bool spoolWritable;
    } cases[] = {
        { "locked by another program",
            [&] {
                auto lock = std::make_shared<test::DatabaseLock>(db.file());
                EXPECT_TRUE(lock->held());
                return [lock] { lock->release(); };
            },
            true },
        { "a full disk",
            [&] {
                QSqlQuery q(db.connection());
                EXPECT_TRUE(q.exec(QStringLiteral("VACUUM"))); // no free page left to reuse
                q.exec(QStringLiteral("PRAGMA page_count"));
                q.next();
                const int pages = q.value(0).toInt();
                q.finish();
                EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
                return
                    [this] { QSqlQuery(db.connection()).exec(QStringLiteral("PRAGMA max_page_count = 1073741823")); };
            },
            true },
        { "the table is gone",
            [&] {
                EXPECT_TRUE(sql::execute(db.connection(), QStringLiteral("drop table send")));
                return [this] {
                    QSqlDatabase c = db.connection();
                    EXPECT_TRUE(Database::createSchema(c));
                };
            },
            true },
        { "locked, and the spool cannot be written",
            [&] {
                auto lock = std::make_shared<test::DatabaseLock>(db.file());
                EXPECT_TRUE(lock->held());
                return [lock] { lock->release(); };
            },
            false },
    };
    db.setBusyTimeoutMs(10);
    // Records of 1000 numbers each: every one needs pages of its own.
    options.batchSize = 1000;
    for (const auto& c : cases) {
        db.closeThreadConnection();
        QDir(spoolPath).removeRecursively();
        QFile::remove(spoolPath);
        ASSERT_TRUE(sql::execute(db.connection(), QStringLiteral("delete from send")));
        if (!c.spoolWritable) {
            ASSERT_TRUE(QDir().mkdir(spoolPath)); // a folder in the spool's place
        }
        sink = RecordingSink();
        sim.clearRequests();
        const std::function<void()> release = c.block();

        SendInput in = input(numberLines(3000));
        in.balance = QStringLiteral("1000");
        const SendResult result = run(in);
        const QString log = sink.lines.join('\n');
        if (c.spoolWritable) {
            EXPECT_EQ(result.end, SendResult::End::Completed) << c.name;
            EXPECT_EQ(result.accepted, 3000) << c.name;
            EXPECT_EQ(sink.balances, QStringList { QStringLiteral("700") }) << c.name << ": the charge is still shown";
            for (int b = 1; b <= 3; ++b) {
                const QString kept = QStringLiteral("第[ %1 ]次..[ 1000 ]条。记录已暂存，稍后写入数据库").arg(b);
                EXPECT_TRUE(sink.lines.contains(kept)) << c.name << "\n" << log.toStdString();
            }
            EXPECT_EQ(sink.cleared, 1) << c.name << ": every record is kept";
            EXPECT_EQ(waitingRecords(Spool(spoolPath)), 3u) << c.name;
            EXPECT_TRUE(log.contains(QStringLiteral("发送记录暂时无法写入数据库，记录已暂存，数据库可用后自动写入。")))
                << c.name;
            EXPECT_FALSE(log.contains(QStringLiteral("database"))) << c.name << ": the store's words are for the log";
        } else {
            // The first record is kept nowhere: no second batch goes out.
            EXPECT_EQ(result.end, SendResult::End::NotRecorded) << c.name;
            EXPECT_EQ(posts().size(), 1u) << c.name;
            EXPECT_EQ(sink.balances, QStringList { QStringLiteral("900") }) << c.name;
            EXPECT_TRUE(sink.lines.contains(QStringLiteral("第[ 1 ]次..[ 1000 ]条。记录保存失败"))) << c.name;
            EXPECT_EQ(sink.lines.last(), QStringLiteral("发送记录无法保存，发送已停止。未发送的号码已保留在列表中。"))
                << c.name;
            EXPECT_EQ(sink.cleared, 0) << c.name;
            EXPECT_EQ(sink.kept, QStringList { numberLines(2000, 13800001001) }) << c.name;
        }

        release();
        const Spool::Moved moved = Spool::moveIn(db);
        EXPECT_TRUE(moved.ok) << c.name << ": " << moved.error.toStdString();
        auto rows = records();
        ASSERT_EQ(rows.size(), c.spoolWritable ? 3u : 0u) << c.name;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(rows[i][1].startsWith(QString::number(13800000001 + 1000 * qint64(i)) + ",")) << c.name;
            EXPECT_EQ(rows[i][1].count(QLatin1Char(',')), 999) << c.name;
            rows[i].removeAt(1);
            EXPECT_EQ(rows[i], (QStringList { "u1", "1000", "hello", QStringLiteral("成功") })) << c.name;
        }
    }
    QDir(spoolPath).removeRecursively();
}

// The job's records reach the database as they are made when nothing is in the way.
TEST_F(SendJobTest, RecordsGoStraightInAndLeaveNothingInTheSpool)
{
    options.batchSize = 1;
    run(input(numberLines(2)));
    EXPECT_EQ(records().size(), 2u);
    EXPECT_TRUE(Spool(db).pending().empty());
    EXPECT_FALSE(sink.lines.join('\n').contains(QStringLiteral("暂存")));
}

// Without a pause between batches each record is in the spool, synced, before the next batch goes
// out, and the spool moves into the database once a second and at the end.
TEST_F(SendJobTest, WithoutPausesRecordsWaitInTheSpoolAndMoveInOnceASecond)
{
    options.batchSize = 1;
    options.pauseMs = 0;
    std::vector<std::pair<size_t, size_t>> seen; // (spooled, stored) as each batch goes out
    options.post = [&](const QString& url, const QStringList& fields, const HttpOptions& http) {
        seen.emplace_back(waitingRecords(Spool(db)), records().size());
        if (seen.size() == 3)
            clock.advanceMs(1000);
        return PostForm(url, fields, http);
    };
    const SendResult result = run(input(numberLines(5)));
    EXPECT_EQ(result.end, SendResult::End::Completed);
    EXPECT_EQ(seen, (std::vector<std::pair<size_t, size_t>> { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 3 }, { 1, 3 } }));
    EXPECT_EQ(records().size(), 5u);
    EXPECT_TRUE(Spool(db).pending().empty());
    EXPECT_EQ(sink.cleared, 1);
    EXPECT_FALSE(sink.lines.join('\n').contains(QStringLiteral("暂存")));
}

// On a background job: a stop ends the pause after a batch (here ten minutes on the real clock)
// at once, and the job ends without another batch.
TEST_F(SendJobTest, AsABackgroundJobAStopEndsThePauseAndNoFurtherBatchGoesOut)
{
    options.batchSize = 1;
    options.pauseMs = 600000;
    const SendInput in = input(numberLines(3));
    BackgroundJobs jobs;
    QObject receiver;
    std::atomic<int> end { -1 };
    JobHandle handle = jobs.start(&receiver, [&](Job& job) {
        ThreadConnection connection(db);
        SendJob send(in, db, Clock::system(), sink, options);
        end = int(send.run(job).end);
    });
    ASSERT_TRUE(test::waitUntil([&] { return records().size() == 1; }));
    handle.cancel();
    jobs.shutdown(-1);
    EXPECT_EQ(end, int(SendResult::End::Stopped));
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_EQ(records().size(), 1u);
}

// Each batch is announced in the spool (synced) before it goes out, with the record it leaves when
// its answer never comes; the answer settles it: a record of the answer, or none for a refusal.
TEST_F(SendJobTest, EveryBatchIsAnnouncedBeforeItGoesOut)
{
    options.batchSize = 2;
    std::vector<QStringList> announced; // the open intent's row as each batch goes out
    options.post = [&](const QString& url, const QStringList& fields, const HttpOptions& http) {
        for (const SpoolEntry& entry : Spool(db).pending()) {
            if (entry.kind == SpoolEntry::Kind::Intent) {
                QStringList row;
                for (const QVariant& v : entry.values.mid(3, 3)) // mobno, num, msg
                    row << v.toString();
                row << entry.values.value(6).toString(); // tag
                announced.push_back(row);
            }
        }
        return PostForm(url, fields, http);
    };
    sim.script(kGateway, Reply::text("000"));
    sim.script(kGateway, Reply::text("-04"));
    EXPECT_EQ(run(input(numberLines(4))).end, SendResult::End::Refused);
    EXPECT_EQ(announced,
        (std::vector<QStringList> { { "13800000001,13800000002", "2", "hello", QStringLiteral("结果未知") },
            { "13800000003,13800000004", "2", "hello", QStringLiteral("结果未知") } }));
    // The accepted batch has its record; the refused one none, and nothing waits.
    const auto rows = records();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mid(1), (QStringList { "13800000001,13800000002", "2", "hello", QStringLiteral("成功") }));
    EXPECT_EQ(Spool::moveIn(db).moved, 0);
    EXPECT_TRUE(Spool(db).pending().empty());
}

namespace {

// Files of this process cannot grow past `bytes` (a write past it fails with EFBIG), until undone.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { release(); }
    bool set() const { return m_set; }
    void release()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_before);
        m_set = false;
    }

private:
    rlimit m_before {};
    bool m_set = false;
};

// A manual clock that runs a hook in each pause.
class PausingClock : public ManualClock {
public:
    void sleepMs(int ms) override
    {
        ManualClock::sleepMs(ms);
        if (onPause)
            onPause();
    }
    std::function<void()> onPause;
};

} // namespace

// A disk that fills during a job: the database and the spool refuse to grow. The job stops before
// the next batch instead of posting charged batches it cannot record, says that the disk is full,
// and leaves in the list only the numbers it has not posted. Once the disk has room again the
// records that did reach the spool go in; a batch out when the disk filled is recorded with its
// outcome unknown.
TEST_F(SendJobTest, AFullDiskStopsTheJobBeforeTheNextBatch)
{
    const struct {
        const char* name;
        bool whileOut; // the disk fills while batch 3 is out (else in the pause after batch 2)
        size_t posted;
        std::vector<QString> tags; // of the records once the disk has room
    } cases[] = {
        { "while batch 3 is out", true, 3,
            { QStringLiteral("成功"), QStringLiteral("成功"), QStringLiteral("结果未知") } },
        { "before batch 3", false, 2, { QStringLiteral("成功"), QStringLiteral("成功") } },
    };
    options.batchSize = 1000; // each record needs pages of its own
    for (const auto& c : cases) {
        ASSERT_TRUE(sql::execute(db.connection(), QStringLiteral("delete from send")));
        sim.clearRequests();
        sink = RecordingSink();
        std::unique_ptr<FileSizeLimit> limit;
        auto fill = [&] {
            QSqlQuery q(db.connection());
            EXPECT_TRUE(q.exec(QStringLiteral("VACUUM"))); // no free page left to reuse
            q.exec(QStringLiteral("PRAGMA page_count"));
            q.next();
            const int pages = q.value(0).toInt();
            q.finish();
            EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
            limit = std::make_unique<FileSizeLimit>(rlim_t(QFileInfo(Spool(db).path()).size()));
            EXPECT_TRUE(limit->set());
        };
        PausingClock pausing;
        int pauses = 0;
        pausing.onPause = [&] {
            if (!c.whileOut && ++pauses == 2)
                fill();
        };
        options.post = [&](const QString& url, const QStringList& fields, const HttpOptions& http) {
            if (c.whileOut && posts().size() == 2)
                fill();
            return PostForm(url, fields, http);
        };
        SendInput in = input(numberLines(10000));
        in.balance = QStringLiteral("10000");
        const SendResult result = SendJob(in, db, pausing, sink, options).run();
        limit.reset();
        QSqlQuery(db.connection()).exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));

        EXPECT_EQ(result.end, SendResult::End::NotRecorded) << c.name;
        EXPECT_EQ(posts().size(), c.posted) << c.name;
        EXPECT_EQ(sink.lines.last(),
            QStringLiteral("磁盘已满，发送记录无法保存，发送已停止。未发送的号码已保留在列表中，请清理磁盘后再发送。"))
            << c.name << "\n"
            << sink.lines.join('\n').toStdString();
        EXPECT_FALSE(sink.lines.join('\n').contains(QStringLiteral("未知错误"))) << c.name;
        EXPECT_EQ(sink.balances, QStringList { QString::number(10000 - 100 * int(c.posted)) }) << c.name;
        EXPECT_EQ(sink.cleared, 0) << c.name;
        EXPECT_EQ(
            sink.kept, QStringList { numberLines(10000 - 1000 * int(c.posted), 13800000001 + 1000 * qint64(c.posted)) })
            << c.name;

        // Room again: what reached the spool goes in.
        EXPECT_TRUE(Spool::moveIn(db).ok) << c.name;
        const auto rows = records();
        std::vector<QString> tags;
        for (const QStringList& row : rows)
            tags.push_back(row.last());
        EXPECT_EQ(tags, c.tags) << c.name;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_TRUE(rows[i][1].startsWith(QString::number(13800000001 + 1000 * qint64(i)) + ",")) << c.name;
    }
}

TEST_F(SendJobTest, PersonalTextsGoOutPerGroupAndAreRecordedAsSent)
{
    const QString insert
        = QStringLiteral("insert into telbook (uid, tid, mobno, tname, othertel, memo) values (?, 1, ?, ?, '', '')");
    const QString longName = QString(70, QChar(0x957f)); // makes its text two billed parts
    for (const auto& [number, name] :
        std::vector<std::pair<QString, QString>> { { QStringLiteral("13800000001"), QStringLiteral("张三") },
            { QStringLiteral("13800000002"), longName }, { QStringLiteral("13800000003"), QStringLiteral("张三") },
            { QStringLiteral("13800000004"), QString() } }) {
        ASSERT_TRUE(sql::execute(db.connection(), insert, { QStringLiteral("u1"), number, name }));
    }
    // Another user's book is not read.
    ASSERT_TRUE(sql::execute(
        db.connection(), insert, { QStringLiteral("u2"), QStringLiteral("13900000009"), QStringLiteral("别人") }));
    SendInput in = input(QStringLiteral("13800000001\n13800000002\n13900000009\n13800000003\n13800000004\n"),
        QStringLiteral("尊敬的{姓名}，您好"));
    in.personal.enabled = true;
    in.personal.render.missing = MissingField::Skip;
    options.batchSize = 1;
    const SendResult result = run(in);

    EXPECT_EQ(result.end, SendResult::End::Completed);
    const QString zhang = QStringLiteral("尊敬的张三，您好");
    const QString other = QStringLiteral("尊敬的") + longName + QStringLiteral("，您好");
    const std::vector<std::pair<QString, QString>> expected { { QStringLiteral("13800000001"), zhang },
        { QStringLiteral("13800000003"), zhang }, { QStringLiteral("13800000002"), other } };
    const auto sent = posts();
    ASSERT_EQ(sent.size(), expected.size());
    std::vector<QStringList> rows = records();
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sent[i].formValue("to"), expected[i].first.toStdString());
        EXPECT_EQ(sent[i].formValue("content"), expected[i].second.toStdString());
        EXPECT_EQ(rows[i], (QStringList { "u1", expected[i].first, "1", expected[i].second, QStringLiteral("成功") }));
    }
    // Every message counted: 1 + 1 + 2 parts.
    EXPECT_TRUE(sink.lines.contains(QStringLiteral("已跳过 [2] 个缺少字段内容的号码。")));
    EXPECT_TRUE(sink.lines.contains(QStringLiteral("个性短信：[3] 个号码，[2] 种内容，共 [%1] 字，计费 [4] 条。")
                                        .arg(8 + 8 + characterCount(other))));
    EXPECT_TRUE(sink.lines.contains(QStringLiteral("第[ 3 ]次..[ 2 ]条。提交成功!")));
    EXPECT_EQ(sink.lines.at(sink.lines.size() - 2), QStringLiteral("成功发送 [4] 条  消费 [0.4] 元。"));
    EXPECT_EQ(sink.balances, QStringList { QStringLiteral("99.6") });
    // The skipped numbers stay in the list; the sent ones leave it.
    EXPECT_EQ(sink.cleared, 0);
    EXPECT_EQ(sink.kept, QStringList { QStringLiteral("13900000009\n13800000004") });
}

TEST_F(SendJobTest, PersonalSendWithoutFieldsPostsAsBefore)
{
    // A text naming no field, or a personal text when the option is off, is the one text for all.
    for (const bool enabled : { true, false }) {
        sim.clearRequests();
        SendInput in = input(QStringLiteral("13800000001\n13800000002\n"),
            enabled ? QStringLiteral("你好 a&b+c=d%") : QStringLiteral("{姓名}"));
        in.personal.enabled = enabled;
        run(in);
        ASSERT_EQ(posts().size(), 1u);
        EXPECT_EQ(posts()[0].body,
            enabled
                ? "id=u1&pwd=p1&to=13800000001%2C13800000002&content=%C4%E3%BA%C3%20a%26b%2Bc%3Dd%25&time=&ac=lgapcw&"
                : "id=u1&pwd=p1&to=13800000001%2C13800000002&content=%7B%D0%D5%C3%FB%7D&time=&ac=lgapcw&");
    }
}

TEST_F(SendJobTest, PersonalBalanceCheckCountsEveryRenderedPart)
{
    const QString insert
        = QStringLiteral("insert into telbook (uid, tid, mobno, tname, othertel, memo) values ('u1', 1, ?, ?, '', '')");
    ASSERT_TRUE(sql::execute(db.connection(), insert, { QStringLiteral("13800000001"), QString(70, QChar(0x957f)) }));
    SendInput in = input(QStringLiteral("13800000001\n13800000002\n"), QStringLiteral("{姓名}好"));
    in.personal.enabled = true;
    in.balance = QStringLiteral("0.25"); // enough for two one-part messages, not for 2 + 1 parts
    EXPECT_EQ(run(in).end, SendResult::End::LowBalance);
    EXPECT_TRUE(posts().empty());
}

TEST_F(SendJobTest, APersonalSendStoppedUnrecordedKeepsEveryNumberNotSent)
{
    // Numbers from a sheet: no store read before the first batch, whose record is kept nowhere.
    const QString spoolPath = Spool::besideDatabase(db.file());
    ASSERT_TRUE(QDir().mkdir(spoolPath)); // a folder in the spool's place
    auto sheet = std::make_shared<FieldTable>(QStringList { QStringLiteral("单位") });
    sheet->add(QStringLiteral("13800000001"), { QStringLiteral("一厂") });
    sheet->add(QStringLiteral("13800000002"), { QStringLiteral("二厂") });
    sheet->add(QStringLiteral("13800000003"), { QStringLiteral("一厂") });
    SendInput in
        = input(QStringLiteral("13800000001\n13800000002\n13800000003\n13800000004\n"), QStringLiteral("{单位}您好"));
    in.personal.enabled = true;
    in.personal.render.missing = MissingField::Skip;
    in.personal.sheet = sheet;
    options.batchSize = 1;
    db.setBusyTimeoutMs(10);
    test::DatabaseLock lock(db.file());
    ASSERT_TRUE(lock.held());
    const SendResult result = run(in);
    lock.release();

    EXPECT_EQ(result.end, SendResult::End::NotRecorded);
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].formValue("content"), QStringLiteral("一厂您好").toStdString());
    EXPECT_EQ(sink.kept, QStringList { QStringLiteral("13800000003\n13800000002\n13800000004") });
    QDir(spoolPath).removeRecursively();
}

TEST_F(SendJobTest, SheetColumnsFillEachPostAndABatchOfSeveralTextsIsRecordedAsWritten)
{
    auto columns = std::make_shared<SheetColumns>(QStringList { QStringLiteral("单位"), QStringLiteral("金额") });
    columns->add(QStringLiteral("13800000001"), { QStringLiteral("一厂"), QStringLiteral("10") });
    columns->add(QStringLiteral("13800000002"), { QStringLiteral("二厂"), QStringLiteral("20") });
    columns->add(QStringLiteral("13800000003"), { QStringLiteral("一厂"), QStringLiteral("10") });
    columns->add(QStringLiteral("13800000004"), { QStringLiteral("三厂"), QString() }); // no amount
    columns->add(QStringLiteral("13800000005"), { QStringLiteral("四厂"), QStringLiteral("5") });
    const QString written = QStringLiteral("{单位}应缴{金额}元");
    SendInput in = input(
        QStringLiteral("13800000001\n13800000002\n13800000003\n13800000004\n13800000005\n13900000009\n"), written);
    in.personal.enabled = true;
    in.personal.render.missing = MissingField::Skip;
    in.personal.sheet = std::make_shared<FieldTable>(columns);
    options.batchSize = 2;
    // The batch of two texts: the first post goes through, the second does not arrive.
    sim.script(kGateway, Reply::text("000"));
    sim.script(kGateway, Reply::text("000"));
    sim.script(kGateway, Reply::text("000", 500));
    const SendResult result = run(in);

    EXPECT_EQ(result.end, SendResult::End::Completed);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(result.accepted, 3);
    const std::vector<std::pair<std::string, QString>> expected { { "13800000001,13800000003",
                                                                      QStringLiteral("一厂应缴10元") },
        { "13800000002", QStringLiteral("二厂应缴20元") }, { "13800000005", QStringLiteral("四厂应缴5元") } };
    const auto sent = posts();
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sent[i].formValue("to"), expected[i].first);
        EXPECT_EQ(sent[i].formValue("content"), expected[i].second.toStdString());
    }
    // A batch of one text keeps it; the batch of two keeps the text as written, its failed number
    // in a record of its own.
    EXPECT_EQ(records(),
        (std::vector<QStringList> {
            { "u1", "13800000001,13800000003", "2", QStringLiteral("一厂应缴10元"), QStringLiteral("成功") },
            { "u1", "13800000002", "1", written, QStringLiteral("成功") },
            { "u1", "13800000005", "1", written, QStringLiteral("失败") } }));
    EXPECT_TRUE(sink.lines.contains(SendJob::skippedLine(2)));
    EXPECT_TRUE(sink.lines.contains(QStringLiteral("第[ 2 ]次..[ 1 ]条。提交成功!")));
    EXPECT_TRUE(sink.lines.contains(QStringLiteral("第[ 2 ]次..[ 1 ]条。发送失败。请检查网络!")));
    EXPECT_EQ(sink.lines.at(sink.lines.size() - 2), QStringLiteral("成功发送 [3] 条  消费 [0.3] 元。"));
    // The gateway's pace holds for every post, also within a batch.
    EXPECT_EQ(clock.sleptMs(), 3000);
    EXPECT_EQ(sink.kept, QStringList { QStringLiteral("13800000004\n13900000009") });

    // Every number without a value: nothing is posted, and the job says why.
    sim.clearRequests();
    sink = RecordingSink();
    in.numbers = QStringLiteral("13800000004\n13900000009");
    EXPECT_EQ(run(in).end, SendResult::End::EmptyInput);
    EXPECT_TRUE(posts().empty());
    EXPECT_EQ(sink.lines.last(), QStringLiteral("发送失败：所有号码都缺少字段内容，没有可发送的短信。"));
}

TEST_F(SendJobTest, APersonalPostCarriesTheBytesOfItsTextSentAlone)
{
    // Each text's post is the post of a plain send of that text to that number: what the form
    // encodes, pairs of surrogates and halves of them, characters GBK lacks, quotes and blanks;
    // texts longer, shorter and the same length as the one before, sharing its start, its end or
    // neither.
    const QStringList values { QStringLiteral("张三"), QStringLiteral("张三丰"), QStringLiteral("张"),
        QStringLiteral("a b&c+d=e%f"), QStringLiteral("😀"), QString(QChar(0xD83D)) + QStringLiteral("x"),
        QStringLiteral("y") + QChar(0xDE00), QStringLiteral("ก€"), QStringLiteral("'q' -._~!*"), QStringLiteral("Ｔ１"),
        QString(), QStringLiteral("aaaa"), QStringLiteral("aaa"), QStringLiteral("aaaaa"),
        QStringLiteral("李四李四李四李四李四"), QStringLiteral("李四"), QStringLiteral("王五") };
    auto sheet = std::make_shared<FieldTable>(QStringList { QStringLiteral("名") });
    QStringList numbers;
    for (int i = 0; i < int(values.size()); ++i) {
        numbers << QString::number(13800000001LL + i);
        sheet->add(numbers.last(), { values[i] });
    }
    for (const QString& written : { QStringLiteral("尊敬的{名}，您好 ok"), QStringLiteral("{名}!") }) {
        SCOPED_TRACE(written.toStdString());
        sim.clearRequests();
        SendInput in = input(numbers.join(QLatin1Char('\n')), written);
        in.personal.enabled = true;
        in.personal.sheet = sheet;
        ASSERT_EQ(run(in).end, SendResult::End::Completed);

        const Rendering expected = renderMessages(written, numbers, *sheet, RenderOptions());
        const auto sent = posts();
        ASSERT_EQ(sent.size(), expected.groups.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            SendInput alone = in;
            alone.message = expected.groups[i].text;
            const QStringList fields = SendJob::formFields(alone, expected.groups[i].numbers.join(','), QString());
            EXPECT_EQ(sent[i].body, formBody(fields).toStdString()) << i;
        }
    }
}
