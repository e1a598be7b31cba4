// The statistics: days folded into weeks and months, and the totals of a store with known rows,
// the same on the SQLite file and on a PostgreSQL server.
#include "client/sms/messagetext.h"
#include "client/stats/replyrates.h"
#include "client/stats/statistics.h"
#include "tests/stats/statsfixture.h"
#include "tests/store/storeengines.h"

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

using stats::Bucket;
using stats::Figures;

// A Monday to a Sunday, both included: 14 day rows and two Monday weeks, with the fixture's rows
// at 00:00:00 on the 2nd and 23:59:59 on the 15th inside.
const QDate kFrom(2026, 3, 2);
const QDate kTo(2026, 3, 15);

// Builds one bucket's expected Figures; each array holds the channels in the order SMS, MMS,
// voice, fax.
Figures figures(std::array<qint64, 4> messages, std::array<qint64, 4> parts, std::array<double, 4> spending,
    qint64 replies, qint64 optouts = 0)
{
    Figures f;
    f.messages = messages;
    f.parts = parts;
    f.spending = spending;
    f.replies = replies;
    f.optouts = optouts;
    return f;
}

// Formats Figures as messages/parts/spending per channel, then replies and opt-outs, so a failed
// comparison shows the values; SMS with 5 messages, 8 parts and 0.8 shows as 5/8/0.8.
std::string shown(const Figures& f)
{
    QStringList cells;
    for (int i = 0; i < stats::kChannels; ++i)
        cells << QStringLiteral("%1/%2/%3").arg(f.messages[i]).arg(f.parts[i]).arg(f.spending[i]);
    cells << QString::number(f.replies) << QString::number(f.optouts);
    return cells.join(QLatin1Char(' ')).toStdString();
}

// Weeks start on Monday and take the week's own year in the label, so 2 January 2021, a Saturday,
// folds to 28 December and is week 53 of 2020.
TEST(StatisticsBuckets, DaysFoldIntoMondayWeeksAndMonthsWithEmptyBucketsKept)
{
    const struct {
        QDate day;
        Bucket bucket;
        QDate start;
        const char* label;
    } cases[] = {
        { QDate(2026, 3, 2), Bucket::Day, QDate(2026, 3, 2), "2026-03-02" },
        { QDate(2026, 3, 8), Bucket::Week, QDate(2026, 3, 2), "2026年第10周" }, // a Sunday
        { QDate(2026, 3, 9), Bucket::Week, QDate(2026, 3, 9), "2026年第11周" },
        { QDate(2021, 1, 2), Bucket::Week, QDate(2020, 12, 28), "2020年第53周" }, // the week's year
        { QDate(2026, 2, 28), Bucket::Month, QDate(2026, 2, 1), "2026年02月" },
        { QDate(2024, 12, 31), Bucket::Month, QDate(2024, 12, 1), "2024年12月" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(stats::bucketStart(c.day, c.bucket), c.start);
        EXPECT_EQ(stats::bucketLabel(c.start, c.bucket), QString::fromUtf8(c.label));
    }

    // Each day's replies are a different power of two, so a bucket's sum shows which days went
    // into it.
    std::map<QDate, Figures> days;
    days[QDate(2026, 2, 27)].replies = 100; // before the period
    days[QDate(2026, 3, 1)].replies = 1; // a Sunday: the week of 23 February
    days[QDate(2026, 3, 2)].replies = 2;
    days[QDate(2026, 3, 31)].replies = 4;
    days[QDate(2026, 4, 1)].replies = 8; // after the period
    // The first bucket starts on 23 February though the period starts on the 28th; only days
    // inside the period are summed, so 27 February's 100 is dropped and weeks[0] holds just the 1.
    const std::vector<stats::Row> weeks = stats::bucketed(days, QDate(2026, 2, 28), QDate(2026, 3, 31), Bucket::Week);
    ASSERT_EQ(weeks.size(), 6u); // 23 Feb, 2, 9, 16, 23 and 30 March
    EXPECT_EQ(weeks.front().start, QDate(2026, 2, 23));
    EXPECT_EQ(weeks[0].figures.replies, 1);
    EXPECT_EQ(weeks[1].figures.replies, 2);
    // Empty weeks are still rows, zeroed.
    EXPECT_EQ(weeks[2].figures.replies, 0);
    EXPECT_EQ(weeks[5].figures.replies, 4);
    // February's only day in the period, the 28th, holds nothing, so it is 0; March sums 1 + 2 + 4
    // = 7 and April's 8 stays out.
    const std::vector<stats::Row> months = stats::bucketed(days, QDate(2026, 2, 28), QDate(2026, 3, 31), Bucket::Month);
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[0].figures.replies, 0);
    EXPECT_EQ(months[1].figures.replies, 7);
    // An end before the start gives no rows.
    EXPECT_EQ(stats::bucketed(days, QDate(2026, 3, 5), QDate(2026, 3, 4), Bucket::Day).size(), 0u);
}

// SetUp opens a new store of the parameter's engine, takes its connection and fills it with
// fillStatistics; ASSERT_NO_FATAL_FAILURE stops the test if any fixture insert failed.
class StatisticsOnEngine : public ::testing::TestWithParam<sql::Engine> {
protected:
    void SetUp() override
    {
        store = std::make_unique<EngineStore>(GetParam());
        TANDREL_REQUIRE_STORE(*store);
        db = store->db->connection();
        ASSERT_NO_FATAL_FAILURE(fillStatistics(db));
    }
    // Drops the test's copy of the connection handle when the test ends.
    void TearDown() override { db = QSqlDatabase(); }

    // Prices are 0.1 a SMS part and 0.5 a MMS message with 70 characters a part; voice and fax
    // spending comes from the fixture's log amounts, so 8 SMS parts give 0.8 and 7 MMS messages
    // 3.5.
    stats::Statistics collect(Bucket bucket)
    {
        stats::Prices prices;
        prices.sms = 0.1;
        prices.mms = 0.5;
        prices.maxSmsLen = 70;
        return stats::collect(db, QStringLiteral("u1"), kFrom, kTo, bucket, prices);
    }

    std::unique_ptr<EngineStore> store;
    QSqlDatabase db;
};

TEST_P(StatisticsOnEngine, KnownTotalsPerDayAndWeek)
{
    // A row for each of the 14 days, even days with no records.
    const stats::Statistics days = collect(Bucket::Day);
    ASSERT_TRUE(days.ok) << days.error.toStdString();
    EXPECT_TRUE(days.hasOptouts) << "the store keeps an opt-out list, empty here";
    ASSERT_EQ(days.rows.size(), 14u);
    //                           SMS, MMS, voice, fax
    const std::map<QDate, Figures> expected {
        { QDate(2026, 3, 2), figures({ 5, 0, 0, 0 }, { 8, 0, 0, 0 }, { 0.8, 0, 0, 0 }, 1) },
        { QDate(2026, 3, 4), figures({ 0, 0, 3, 0 }, { 0, 0, 3, 0 }, { 0, 0, 0.5, 0 }, 0) },
        { QDate(2026, 3, 5), figures({ 0, 7, 0, 0 }, { 0, 7, 0, 0 }, { 0, 3.5, 0, 0 }, 2) },
        { QDate(2026, 3, 10), figures({ 1, 0, 0, 0 }, { 1, 0, 0, 0 }, { 0.1, 0, 0, 0 }, 2) },
        { QDate(2026, 3, 12), figures({ 0, 0, 0, 2 }, { 0, 0, 0, 2 }, { 0, 0, 0, 3.0 }, 0) },
        { QDate(2026, 3, 15), figures({ 4, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, 0) },
    };
    for (const stats::Row& row : days.rows) {
        const auto it = expected.find(row.start);
        // Days missing from the map must equal a default Figures, so nothing may leak onto empty
        // days from rows outside the period or of u2.
        const Figures want = it == expected.end() ? Figures() : it->second;
        EXPECT_EQ(row.figures, want) << row.label.toStdString() << ": " << shown(row.figures);
    }
    // SMS 5 + 1 + 4 = 10 messages and 8 + 1 + 0 = 9 parts at 0.9; replies 1 + 2 + 2 = 5, the
    // 16th's and u2's left out.
    const Figures total = figures({ 10, 7, 3, 2 }, { 9, 7, 3, 2 }, { 0.9, 3.5, 0.5, 3.0 }, 5);
    EXPECT_EQ(days.total, total) << shown(days.total);

    const stats::Statistics weeks = collect(Bucket::Week);
    ASSERT_TRUE(weeks.ok);
    ASSERT_EQ(weeks.rows.size(), 2u);
    // Week of the 2nd: SMS, MMS and voice, replies 1 + 2; week of the 9th: 1 + 4 SMS messages but
    // only 1 part, fax 2 at 3.0, replies 2.
    EXPECT_EQ(weeks.rows[0].figures, figures({ 5, 7, 3, 0 }, { 8, 7, 3, 0 }, { 0.8, 3.5, 0.5, 0 }, 3))
        << shown(weeks.rows[0].figures);
    EXPECT_EQ(weeks.rows[1].figures, figures({ 5, 0, 0, 2 }, { 1, 0, 0, 2 }, { 0.1, 0, 0, 3.0 }, 2))
        << shown(weeks.rows[1].figures);
    EXPECT_EQ(weeks.total, total);

    // The exported table: a row per bucket and the total.
    const ExportTable table = stats::exportTable(weeks);
    // Two week rows and a 合计 row, each as wide as the titles.
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.titles.size(), table.rows.back().size());
    EXPECT_EQ(table.rows.back().first(), QStringLiteral("合计"));
    // Total spending 0.9 + 3.5 + 0.5 + 3.0 = 7.9, written with two decimals.
    EXPECT_EQ(table.rows.back().at(table.titles.indexOf(QStringLiteral("消费合计(元)"))), QStringLiteral("7.90"));
}

// The SMS day totals come from a summary the store's triggers keep: every way a record changes
// reaches it, and a store from before the summary is summed when it is opened.
TEST_P(StatisticsOnEngine, SmsTotalsFollowRecordsAddedDeletedAndChanged)
{
    // 71 characters: 2 parts for each of 3 recipients.
    ASSERT_TRUE(sql::execute(db, "delete from send where uid = ? and intime = ?", { "u1", "2026-03-02 10:00:00" }));
    // A refused record of 10 recipients turned accepted ("失败的": a part each).
    ASSERT_TRUE(sql::execute(db, "update send set tag = ? where tag = ?", { "成功", "失败" }));
    // A record moved out of the period, and one added.
    ASSERT_TRUE(sql::execute(
        db, "update send set intime = ? where intime = ?", { "2026-03-20 00:00:00", "2026-03-10 08:00:00" }));
    // Added on the period's last day.
    ASSERT_TRUE(sql::execute(db, "insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, ?, ?, ?, ?)",
        { "u1", "1,2", 2, "新", "成功", "2026-03-15 12:00:00" }));
    const stats::Statistics days = collect(Bucket::Day);
    ASSERT_TRUE(days.ok) << days.error.toStdString();
    // 10 − 3 deleted + 10 turned accepted − 1 moved out + 2 added = 18 messages; parts 9 − 6 + 10
    // − 1 + 2 = 14.
    EXPECT_EQ(days.total.messages[0], 10 - 3 + 10 - 1 + 2);
    EXPECT_EQ(days.total.parts[0], 9 - 6 + 10 - 1 + 2);
    // rows[0] is the 2nd, left with the 70-character record alone; rows[1] the 3rd with the 10
    // parts of the record turned accepted; rows[8] the 10th, emptied by the move.
    EXPECT_EQ(days.rows[0].figures.messages[0], 2);
    EXPECT_EQ(days.rows[1].figures.parts[0], 10);
    EXPECT_EQ(days.rows[8].figures.messages[0], 0);
}

TEST_P(StatisticsOnEngine, AStoreFromBeforeTheSummaryIsSummedWhenOpened)
{
    // The server and the SQLite file keep the summary with different triggers, and SQLite also
    // keeps a version in user_version, so each engine gets its own drops.
    const bool server = sql::dialectOf(db).isServer();
    const QStringList drops = server
        ? QStringList { "drop trigger send_days_keep on send", "drop table send_days" }
        : QStringList { "drop trigger send_days_insert", "drop trigger send_days_delete",
              "drop trigger send_days_update", "drop table send_days", "pragma user_version = 4" };
    for (const QString& drop : drops) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(drop)) << drop.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // With the summary and its triggers gone and both version marks at 4, the reopened store looks
    // like one made before the summary.
    ASSERT_TRUE(sql::execute(db, "update store_version set version = 4"));
    // The test's handle is dropped before the thread's connection closes; the store then reopens
    // from the same file, with the server's settings on a server.
    db = QSqlDatabase();
    store->db->closeThreadConnection();
    store->db = server ? std::make_unique<Database>(store->folder.file("db.db"), store->server->settings)
                       : std::make_unique<Database>(store->folder.file("db.db"));
    db = store->db->connection();
    ASSERT_TRUE(db.isOpen());

    // The same 10 messages and 9 parts as the first test show the summary was rebuilt from send on
    // opening.
    stats::Statistics days = collect(Bucket::Day);
    ASSERT_TRUE(days.ok) << days.error.toStdString();
    EXPECT_EQ(days.total.messages[0], 10);
    EXPECT_EQ(days.total.parts[0], 9);
    // The triggers are back: a record added counts.
    ASSERT_TRUE(sql::execute(db, "insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, ?, ?, ?, ?)",
        { "u1", "1", 1, "新", "成功", "2026-03-03 12:00:00" }));
    days = collect(Bucket::Day);
    EXPECT_EQ(days.total.messages[0], 11);
}

// Of u1's three opt-outs the 10th and 11th fall in the week of the 9th and the 16th is after the
// period; u2's is another user's, so that week and the total both show 2.
TEST_P(StatisticsOnEngine, OptOutsCountPerUserAndDay)
{
    for (const char* stamp : { "2026-03-10 10:00:00", "2026-03-11 00:00:00", "2026-03-16 00:00:00" })
        ASSERT_TRUE(sql::execute(db, "insert into optout (uid, mobno, reason, intime) values (?, ?, ?, ?)",
            { "u1", "13800000001", "T", stamp }));
    ASSERT_TRUE(sql::execute(db, "insert into optout (uid, mobno, reason, intime) values (?, ?, ?, ?)",
        { "u2", "13800000001", "T", "2026-03-10 10:00:00" }));
    const stats::Statistics weeks = collect(Bucket::Week);
    ASSERT_TRUE(weeks.ok) << weeks.error.toStdString();
    EXPECT_TRUE(weeks.hasOptouts);
    EXPECT_EQ(weeks.rows[1].figures.optouts, 2);
    EXPECT_EQ(weeks.total.optouts, 2);
    // With opt-outs kept, the export's last column is the opt-out count.
    EXPECT_EQ(stats::exportTable(weeks).titles.last(), QStringLiteral("退订人数"));
}

// For texts on each side of the limits tried, the store's billed parts must equal measureMessage's
// parts for the same limit times each record's 3 recipients.
TEST_P(StatisticsOnEngine, BilledPartsFollowTheSendWindowsRule)
{
    ASSERT_TRUE(sql::execute(db, "delete from send"));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QList<QString> texts { QString(), "a", QString(60, 'a'), QString(61, 'a'), QString(67, u'字'),
        QString(68, u'字'), QString(70, 'a'), QString(71, 'a'), QString(134, 'a'), QString(135, 'a'), QString(141, 'a'),
        QString(255, 'a'), emoji.repeated(70), emoji.repeated(71) };
    for (const QString& text : texts)
        ASSERT_TRUE(sql::execute(db, "insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, ?, ?, ?, ?)",
            { "u1", "1", 3, text, "成功", "2026-03-03 12:00:00" }));
    // Each limit runs collect again over the same 14 records, so the billed parts must follow
    // prices.maxSmsLen.
    for (int maxLength : { 70, 60, 140 }) {
        SCOPED_TRACE(maxLength);
        qint64 want = 0;
        for (const QString& text : texts)
            want += 3 * measureMessage(text, maxLength, QString::number(maxLength)).parts;
        stats::Prices prices;
        prices.maxSmsLen = maxLength;
        const stats::Statistics s = stats::collect(db, "u1", kFrom, kTo, Bucket::Month, prices);
        ASSERT_TRUE(s.ok) << s.error.toStdString();
        EXPECT_EQ(s.total.parts[0], want);
        // The message count does not depend on the limit: 3 × 14 = 42.
        EXPECT_EQ(s.total.messages[0], 3 * texts.size());
    }
}

// A 72-hour window over the period: only u1's four accepted texts sent in it get rates, the
// refused one and those outside left out.
TEST_P(StatisticsOnEngine, ReplyRatesOfEachText)
{
    const stats::ReplyRates rates = stats::replyRates(db, "u1", kFrom, kTo, 72);
    ASSERT_TRUE(rates.ok) << rates.error.toStdString();
    ASSERT_EQ(rates.texts.size(), 4u);
    const struct {
        QString text;
        qint64 recipients;
        qint64 replied;
    } expected[] = {
        { QString(), 4, 0 }, { QString(71, QChar(u'好')), 3, 1 }, // one answer within 72 hours, one just after
        { QString(70, QChar(u'好')), 2, 0 }, { QStringLiteral("回复T退订"), 1, 1 }, // answered twice: one who replied
    };
    // 13900000002 answered the 71-character text 71:59:59 after it and counts, 13900000003 at
    // 72:00:01 does not; 回复T退订 was answered twice by one number, so 1; the empty and 70-character
    // texts have no answers.
    for (size_t i = 0; i < rates.texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rates.texts[i].text, expected[i].text);
        EXPECT_EQ(rates.texts[i].recipients, expected[i].recipients);
        EXPECT_EQ(rates.texts[i].replied, expected[i].replied);
    }
    // A window one hour longer takes in the answer that came just after 72 hours.
    const stats::ReplyRates wider = stats::replyRates(db, "u1", kFrom, kTo, 73);
    ASSERT_TRUE(wider.ok);
    EXPECT_EQ(wider.texts[1].replied, 2);
}

// Each engine from storeEngines() runs every test of the suite, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, StatisticsOnEngine, ::testing::ValuesIn(storeEngines()), engineName);

} // namespace
} // namespace tandrel::test
