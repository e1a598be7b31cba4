#include "client/store/database.h"
#include "client/store/sql.h"
#include "client/tasks/progresslog.h"
#include "tests/support/simsupport.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace tandrel;
using servicesim::Reply;

namespace {

ProgressItem item(const char* number, const char* duration, const char* cost, const char* status)
{
    return { QString::fromUtf8(number), QString::fromUtf8(duration), QString::fromUtf8(cost),
        QString::fromUtf8(status) };
}

} // namespace

TEST(ProgressReply, ItemsEndWithABackslashAndCarryFieldsTwoToFive)
{
    const ProgressItem a = item("02088886666", "45", "0.3", "成功");
    const struct {
        const char* body;
        bool ignored;
        QList<ProgressItem> items;
        bool malformed;
    } cases[] = {
        { "000|F1|02088886666|45|0.3|成功\\", false, { a }, false },
        { "000|F1|02088886666|45|0.3|成功", false, {}, false }, // no complete item
        { "000|F1|02088886666|45|0.3|成功|extra\\tail", false, { a }, false },
        { "12345", true, {}, false }, // exactly 5 characters
        { "  12345 \r\n", true, {}, false }, // trimmed first
        { "", true, {}, false },
        { "x|y|0755|0|0|对方 忙 音\\", false, { item("0755", "0", "0", "对方 忙 音") }, false },
        { "000|F1|02088886666|45|0.3|成功\\000|F1|02088886666|45|0.3|成功\\", false, { a, a }, false },
        { "000|F1|02088886666|45|0.3|成功\\000|F1|0755|0|0\\000|F1|0756|1|0|ok\\", false, { a }, true },
    };
    for (const auto& c : cases) {
        const ProgressReply reply = parseProgressReply(QString::fromUtf8(c.body));
        EXPECT_EQ(reply.ignored, c.ignored) << c.body;
        EXPECT_EQ(reply.items, c.items) << c.body;
        EXPECT_EQ(reply.malformed, c.malformed) << c.body;
    }
}

TEST(ProgressReply, PageAddressCarriesTheTaskAndTheTime)
{
    const QDateTime at(QDate(2026, 1, 5), QTime(9, 3, 7));
    EXPECT_EQ(progressPageUrl(QStringLiteral("127.0.0.1:9"), faxProgressTable(), QStringLiteral(" u1 "),
                  QStringLiteral("p1 "), QStringLiteral(" F9 "), at),
        QStringLiteral("http://127.0.0.1:9/faxservice/faxlog.asp?uid=u1&pwd=p1&snum=F9&o=2026/1/5 9:03:07"));
    EXPECT_TRUE(progressPageUrl(
        QStringLiteral("h"), voiceProgressTable(), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("V1"), at)
                    .startsWith(QStringLiteral("http://h/voice_service/vlog.asp?uid=u&pwd=p&snum=V1&o=")));
}

class ProgressStore : public ::testing::Test {
protected:
    test::TempFolder folder;
    Database database { folder.file(QStringLiteral("db.db")) };
};

TEST_F(ProgressStore, FaxAndVoiceRowsOfOneTaskNumberStayApart)
{
    EXPECT_EQ(storeProgress(database, faxProgressTable(), QStringLiteral("T1"),
                  { item("0755", "45", "0.3", "成功"), item("0755", "45", "0.3", "成功") }),
        2);
    EXPECT_EQ(
        storeProgress(database, voiceProgressTable(), QStringLiteral("T1"), { item("138", "60", "0.2", "接通") }), 1);
    const sql::Rows fax = listProgress(database, faxProgressTable(), QStringLiteral(" T1 "));
    ASSERT_TRUE(fax.ok);
    ASSERT_EQ(fax.rows.size(), 2u); // the same item twice is kept twice
    EXPECT_EQ(fax.columns.mid(2, 4), QStringList({ "faxno", "flong", "tmoney", "tag" }));
    EXPECT_EQ(fax.rows[0].mid(2, 4), QStringList({ "0755", "45", "0.3", "成功" }));
    const sql::Rows voice = listProgress(database, voiceProgressTable(), QStringLiteral("T1"));
    ASSERT_EQ(voice.rows.size(), 1u);
    EXPECT_EQ(voice.rows[0].mid(2, 4), QStringList({ "138", "60", "0.2", "接通" }));
    EXPECT_TRUE(listProgress(database, faxProgressTable(), QStringLiteral("T2")).rows.empty());
}

TEST_F(ProgressStore, QuotesInReceivedFieldsAreStoredAsText)
{
    storeProgress(database, faxProgressTable(), QStringLiteral("T'1"), { item("07'55", "1", "0", "it's ok'); --") });
    const sql::Rows rows = listProgress(database, faxProgressTable(), QStringLiteral("T'1"));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][2], QStringLiteral("07'55"));
    EXPECT_EQ(rows.rows[0][5], QStringLiteral("it's ok'); --"));
}

// One poll against the simulator, run as the view runs it.
class ProgressPollTest : public ProgressStore {
protected:
    ProgressPollTest()
    {
        EXPECT_TRUE(sim.start());
        servicesim::Account account;
        account.pwd = "p1";
        sim.addAccount("u1", account);
    }

    PollResult poll(const ProgressTable& table, const QString& task)
    {
        ProgressPoll work;
        work.database = &database;
        work.table = table;
        work.taskNumber = task;
        work.url = progressPageUrl(QString::fromStdString(sim.hostPort()), table, QStringLiteral("u1"),
            QStringLiteral("p1"), task, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        work.http = HttpOptions { 2, 5 };
        std::optional<PollResult> result;
        jobs.run<PollResult>(&receiver, work, [&](const PollResult& r) { result = r; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return result.value_or(PollResult());
    }

    servicesim::Simulator sim;
    QObject receiver;
    BackgroundJobs jobs;
};

TEST_F(ProgressPollTest, ItemsArriveOverPollsAndRepeatsAreStoredAgain)
{
    sim.withState([](servicesim::ServiceState& s) {
        s.progress["F7"] = { "0755|45|0.3|成功", "0756|0|0|对方 忙音", "0755|45|0.3|成功" };
        return 0;
    });
    PollResult first = poll(faxProgressTable(), QStringLiteral("F7"));
    EXPECT_TRUE(first.relisted);
    EXPECT_EQ(first.stored, 1);
    ASSERT_EQ(first.rows.rows.size(), 1u);

    sim.withState([](servicesim::ServiceState& s) { return s.progressPerPoll = 0; }); // the rest at once
    PollResult second = poll(faxProgressTable(), QStringLiteral("F7"));
    EXPECT_EQ(second.stored, 2);
    ASSERT_EQ(second.rows.rows.size(), 3u);
    EXPECT_EQ(second.rows.rows[1][5], QStringLiteral("对方 忙音"));

    const auto requests = sim.requests("/faxservice/faxlog.asp");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].param("snum"), "F7");
    EXPECT_EQ(requests[0].param("o"), "2026/1/5 9:00:00");
    EXPECT_TRUE(sim.requests("/voice_service/vlog.asp").empty());
}

TEST_F(ProgressPollTest, ShortBodiesAndMalformedItemsEndThePollQuietly)
{
    storeProgress(database, voiceProgressTable(), QStringLiteral("V1"), { item("138", "60", "0.2", "接通") });

    sim.script("/voice_service/vlog.asp", Reply::text("-02"));
    PollResult shortBody = poll(voiceProgressTable(), QStringLiteral("V1"));
    EXPECT_FALSE(shortBody.relisted);
    EXPECT_EQ(shortBody.stored, 0);

    sim.script("/voice_service/vlog.asp", Reply::text("x", 500));
    EXPECT_FALSE(poll(voiceProgressTable(), QStringLiteral("V1")).relisted);

    sim.script("/voice_service/vlog.asp", Reply::text("000|V1|139|5|0.2|ok\\000|V1|137|5|0.2\\000|V1|136|5|0.2|ok\\"));
    PollResult malformed = poll(voiceProgressTable(), QStringLiteral("V1"));
    EXPECT_FALSE(malformed.relisted);
    EXPECT_EQ(malformed.stored, 1);

    sim.script("/voice_service/vlog.asp", Reply::text("000|V1|135|5|0.2|ok"));
    PollResult incomplete = poll(voiceProgressTable(), QStringLiteral("V1"));
    EXPECT_TRUE(incomplete.relisted); // no complete item: nothing stored, the rows read again
    EXPECT_EQ(incomplete.rows.rows.size(), 2u);
}
