/*
 * Tests of the progress pages that report each number of a fax or voice task. They cover parsing a
 * whole reply, and streaming one through ProgressReader however it is sliced. They also cover
 * building the page address and encoding its query values, storing items per table, and one poll
 * run against the service simulator as a background job. The store and poll tests start from a
 * fresh database. The poll tests script the simulator's page or state before each poll, then check
 * both the PollResult and the requests the simulator recorded.
 */
#include "client/store/database.h"
#include "client/store/sql.h"
#include "client/tasks/progresslog.h"
#include "client/voice/callback.h"
#include "common/text.h"
#include "tests/support/simsupport.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace tandrel;
using servicesim::Reply;

namespace tandrel {
// Lets gtest print a ProgressItem in failure messages as its four fields joined by "|".
void PrintTo(const ProgressItem& item, std::ostream* os)
{
    *os << QStringList({ item.number, item.duration, item.cost, item.status }).join(QLatin1Char('|')).toStdString();
}
} // namespace tandrel

namespace {

// Builds an expected item from UTF-8 literals, in the order number, duration, cost, status.
ProgressItem item(const char* number, const char* duration, const char* cost, const char* status)
{
    return { QString::fromUtf8(number), QString::fromUtf8(duration), QString::fromUtf8(cost),
        QString::fromUtf8(status) };
}

} // namespace

// An item ends at a backslash, and its first two fields are dropped, so
// "000|F1|02088886666|45|0.3|成功" plus a backslash gives number, duration 45, cost 0.3 and status.
// Text with no closing backslash is no item, and fields past the sixth are dropped, as is text
// after the last backslash. A body that trims to exactly five characters, or to nothing, is
// ignored.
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
    // In the last case the second item lacks its status. The reply is marked malformed and reading
    // stops there, so the complete third item is not kept either.
    for (const auto& c : cases) {
        const ProgressReply reply = parseProgressReply(QString::fromUtf8(c.body));
        EXPECT_EQ(reply.ignored, c.ignored) << c.body;
        EXPECT_EQ(reply.items, c.items) << c.body;
        EXPECT_EQ(reply.malformed, c.malformed) << c.body;
    }
}

// Account values and the task number are trimmed. The time is written as year/month/day with
// unpadded month, day and hour, and its space goes out as %20. wireUrl shows these are the same
// bytes the unencoded space would send.
TEST(ProgressReply, PageAddressCarriesTheTaskAndTheTime)
{
    const QDateTime at(QDate(2026, 1, 5), QTime(9, 3, 7));
    const QString fax = progressPageUrl(QStringLiteral("127.0.0.1:9"), faxProgressTable(), QStringLiteral(" u1 "),
        QStringLiteral("p1 "), QStringLiteral(" F9 "), at);
    EXPECT_EQ(
        fax, QStringLiteral("http://127.0.0.1:9/faxservice/faxlog.asp?uid=u1&pwd=p1&snum=F9&o=2026/1/5%209:03:07"));
    // Values that need no encoding go out in the bytes they always went out in.
    EXPECT_EQ(wireUrl(fax),
        wireUrl(QStringLiteral("http://127.0.0.1:9/faxservice/faxlog.asp?uid=u1&pwd=p1&snum=F9&o=2026/1/5 9:03:07")));
    EXPECT_TRUE(progressPageUrl(
        QStringLiteral("h"), voiceProgressTable(), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("V1"), at)
                    .startsWith(QStringLiteral("http://h/voice_service/vlog.asp?uid=u&pwd=p&snum=V1&o=")));
}

// Each case checks that queryValue escapes &, =, %, +, space and #, and leaves the listed
// punctuation alone. Non-ASCII text becomes percent-encoded GBK bytes. wireUrl must then send the
// encoded text byte for byte, so any second encoding pass would fail here. 誠 checks a GBK pair
// whose second byte is a backslash.
TEST(ProgressReply, QueryValuesEncodeOnlyWhatWouldChangeTheRequest)
{
    const struct {
        const char* value;
        const char* encoded;
    } cases[] = {
        { "abc-123_.~!@*()/:?;,$'", "abc-123_.~!@*()/:?;,$'" }, // as wireUrl leaves them
        { "a&b=c", "a%26b%3Dc" }, { "100%+1", "100%25%2B1" }, { "a b#c", "a%20b%23c" },
        { "密码", "%C3%DC%C2%EB" }, // GBK, as wireUrl would send it
        { "誠", "%D5%5C" }, // a GBK character whose second byte is "\"
    };
    for (const auto& c : cases) {
        const QString encoded = queryValue(QString::fromUtf8(c.value));
        EXPECT_EQ(encoded, QString::fromUtf8(c.encoded)) << c.value;
        EXPECT_EQ(wireUrl(encoded), QByteArray(c.encoded)) << c.value;
    }
}

// The reader cuts items wherever the page's pieces end, and in the page's own character set.
TEST(ProgressReply, TheReaderCutsTheSameItemsHoweverThePageArrives)
{
    // Turns a UTF-8 literal into the GBK bytes the service sends.
    const auto gbk = [](const char* utf8) { return toGbk(QString::fromUtf8(utf8)); };
    const struct {
        QByteArray page;
        QString charset;
        QList<ProgressItem> items;
        bool malformed;
    } cases[] = {
        { "000|F1|0755|1|0.3|成功\\000|F1|0756|2|0|忙 音\\tail", QString(),
            { item("0755", "1", "0.3", "成功"), item("0756", "2", "0", "忙 音") }, false },
        { gbk("000|F1|0755|1|0|誠\\000|F1|0756|2|0|腬盶\\"), QStringLiteral("gbk"),
            { item("0755", "1", "0", "誠"), item("0756", "2", "0", "腬盶") }, false },
        { gbk("000|F1|0755|1|0|誠\\"), QString(), { item("0755", "1", "0", "誠") }, false }, // no declared set
        { "\r\n000|F1|0755|1|0|ok\r\n\\000|F1|0756|2|0|ok\r\n000|F1|0757|3|0|ok", QStringLiteral("utf-8"),
            { item("0755", "1", "0", "ok"), item("0756", "2", "0", "ok") }, false },
        { "\"000|F1|07\\55|1|0|\"\"ok\"\"\"\\000|F1|0756|2|0|ok\\", QString(),
            { item("07\\55", "1", "0", "ok"), item("0756", "2", "0", "ok") }, false }, // quotes of a field go too
        { "000|F1|0755|1|0|ok\\\\000|F1|0756|2|0|ok\\", QString(), { item("0755", "1", "0", "ok") }, true },
    };
    // Each page is fed one byte at a time, three at a time and whole, so cuts fall inside GBK
    // pairs and next to backslashes, and the items must not change. The cases show several rules.
    // GBK is read even with no charset declared, and CR and LF around fields are stripped. A
    // quoted stretch may hold a backslash without ending the item, with its quotes dropped. Two
    // backslashes in a row mark the page malformed after the first item.
    for (const auto& c : cases) {
        for (const qsizetype piece : { qsizetype(1), qsizetype(3), c.page.size() }) {
            QList<ProgressItem> items;
            ProgressReader reader(c.charset, [&](ProgressItem&& i) { items.append(std::move(i)); });
            // std::min shortens the last slice so it never runs past the page's end.
            for (qsizetype at = 0; at < c.page.size(); at += piece)
                reader.feed(QByteArrayView(c.page).sliced(at, std::min(piece, c.page.size() - at)));
            // finish closes the page, and the unterminated text after the last backslash must
            // yield no item.
            reader.finish();
            EXPECT_EQ(items, c.items) << c.page.toStdString() << " in pieces of " << piece;
            EXPECT_EQ(reader.malformed(), c.malformed) << c.page.toStdString();
            EXPECT_FALSE(reader.ignored());
        }
    }
}

// Gives each test its own database file in a fresh temporary folder.
class ProgressStore : public ::testing::Test {
protected:
    test::TempFolder folder;
    Database database { folder.file(QStringLiteral("db.db")) };
};

// storeProgress returns how many rows it wrote. Two identical items make two rows, and T1 in the
// voice table shares nothing with T1 in the fax table. Listing trims the task number, so " T1 "
// finds the fax rows, whose columns 2 to 5 hold the item's four fields.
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
    // Quotes in the task number, the number and the status, and the text after them, must come
    // back unchanged in columns 2 and 5.
    storeProgress(database, faxProgressTable(), QStringLiteral("T'1"), { item("07'55", "1", "0", "it's ok'); --") });
    const sql::Rows rows = listProgress(database, faxProgressTable(), QStringLiteral("T'1"));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][2], QStringLiteral("07'55"));
    EXPECT_EQ(rows.rows[0][5], QStringLiteral("it's ok'); --"));
}

// One poll against the simulator, run as the view runs it.
class ProgressPollTest : public ProgressStore {
protected:
    // Account u1 with password p1, the values poll sends by default.
    ProgressPollTest()
    {
        EXPECT_TRUE(sim.start());
        servicesim::Account account;
        account.pwd = "p1";
        sim.addAccount("u1", account);
    }

    // Builds the ProgressPoll as the view builds it, with the page address stamped 2026-01-05
    // 09:00, and runs it through BackgroundJobs with receiver as the callback's context. It waits
    // up to five seconds past the HTTP timeout. If no result came, the EXPECT has already failed
    // and an empty PollResult is returned.
    PollResult poll(const ProgressTable& table, const QString& task, int timeoutSec = 5,
        const QString& uid = QStringLiteral("u1"), const QString& pwd = QStringLiteral("p1"))
    {
        ProgressPoll work;
        work.database = &database;
        work.table = table;
        work.taskNumber = task;
        work.url = progressPageUrl(
            QString::fromStdString(sim.hostPort()), table, uid, pwd, task, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        work.http = HttpOptions { 2, timeoutSec };
        std::optional<PollResult> result;
        jobs.run<PollResult>(&receiver, work, [&](const PollResult& r) { result = r; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, timeoutSec * 1000 + 5000));
        return result.value_or(PollResult());
    }

    servicesim::Simulator sim;
    QObject receiver;
    BackgroundJobs jobs;
};

TEST_F(ProgressPollTest, ItemsArriveOverPollsAndRepeatsAreStoredAgain)
{
    sim.withState([](servicesim::ServiceState& s) {
        // Three items for F7, the first and third alike.
        s.progress["F7"] = { "0755|45|0.3|成功", "0756|0|0|对方 忙音", "0755|45|0.3|成功" };
        return 0;
    });
    // The first poll stores one item, and relisted shows the rows were read back.
    PollResult first = poll(faxProgressTable(), QStringLiteral("F7"));
    EXPECT_TRUE(first.relisted);
    EXPECT_EQ(first.stored, 1);
    ASSERT_EQ(first.rows.rows.size(), 1u);

    // The assignment is the lambda's return value. Setting 0 makes the simulator hand out all
    // remaining items in one reply.
    sim.withState([](servicesim::ServiceState& s) { return s.progressPerPoll = 0; }); // the rest at once
    PollResult second = poll(faxProgressTable(), QStringLiteral("F7"));
    // The third item repeats the first yet is stored again, giving three rows, with the busy-tone
    // item in the middle.
    EXPECT_EQ(second.stored, 2);
    ASSERT_EQ(second.rows.rows.size(), 3u);
    EXPECT_EQ(second.rows.rows[1][5], QStringLiteral("对方 忙音"));

    const auto requests = sim.requests("/faxservice/faxlog.asp");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].param("snum"), "F7");
    // The simulator decodes the query, so o comes back with a plain space.
    EXPECT_EQ(requests[0].param("o"), "2026/1/5 9:00:00");
    EXPECT_TRUE(sim.requests("/voice_service/vlog.asp").empty());
}

TEST_F(ProgressPollTest, ShortBodiesAndMalformedItemsEndThePollQuietly)
{
    // One row exists before the polls, so the later counts start from it.
    storeProgress(database, voiceProgressTable(), QStringLiteral("V1"), { item("138", "60", "0.2", "接通") });

    // "-02" is a short body: the poll ignores it, stores nothing and does not read the rows again.
    sim.script("/voice_service/vlog.asp", Reply::text("-02"));
    PollResult shortBody = poll(voiceProgressTable(), QStringLiteral("V1"));
    EXPECT_FALSE(shortBody.relisted);
    EXPECT_EQ(shortBody.stored, 0);

    sim.script("/voice_service/vlog.asp", Reply::text("x", 500));
    EXPECT_FALSE(poll(voiceProgressTable(), QStringLiteral("V1")).relisted);

    // The second item lacks a field. The first item is stored but the third is not, and the poll
    // ends without relisting.
    sim.script("/voice_service/vlog.asp", Reply::text("000|V1|139|5|0.2|ok\\000|V1|137|5|0.2\\000|V1|136|5|0.2|ok\\"));
    PollResult malformed = poll(voiceProgressTable(), QStringLiteral("V1"));
    EXPECT_FALSE(malformed.relisted);
    EXPECT_EQ(malformed.stored, 1);

    sim.script("/voice_service/vlog.asp", Reply::text("000|V1|135|5|0.2|ok"));
    // A body without a closing backslash holds no item, yet the poll relists. It finds 2 rows: the
    // one stored up front plus the one kept from the malformed reply.
    PollResult incomplete = poll(voiceProgressTable(), QStringLiteral("V1"));
    EXPECT_TRUE(incomplete.relisted); // no complete item: nothing stored, the rows read again
    EXPECT_EQ(incomplete.rows.rows.size(), 2u);
}

// The service hands each item out once: a page of any length is stored whole, as it arrives.
TEST_F(ProgressPollTest, APageOverAMebibyteStoresEveryItemInOrder)
{
    // Each row is 9 bytes of "000|F30K|", a 12-digit number, 8 bytes of "|45|0.3|", 16 GBK bytes
    // for the eight-character status, and the backslash. That makes 46 bytes, and 46 × 30000 = 1
    // 380 000, over 1 048 576.
    constexpr int kItems = 30000;
    sim.withState([](servicesim::ServiceState& s) {
        std::vector<std::string>& items = s.progress["F30K"];
        for (int i = 0; i < kItems; ++i)
            items.push_back("0208" + std::to_string(10000000 + i) + "|45|0.3|成功，对方已接收");
        s.progressPerPoll = 0;
        return 0;
    });
    // "000|F30K|" + 12 + "|45|0.3|" + 16 GBK bytes + "\" a row.
    static_assert(qint64(kItems) * (9 + 12 + 8 + 16 + 1) > 1024 * 1024);

    // A page this long gets a 120-second timeout.
    const PollResult result = poll(faxProgressTable(), QStringLiteral("F30K"), 120);
    EXPECT_EQ(result.stored, kItems);
    EXPECT_FALSE(result.waiting);
    EXPECT_FALSE(result.refused);
    EXPECT_TRUE(result.relisted);
    ASSERT_EQ(result.rows.rows.size(), size_t(kItems));
    // The listing is newest first, so the front row is the last item, i = 29999.
    EXPECT_EQ(result.rows.rows.front().mid(2, 4), QStringList({ "020810029999", "45", "0.3", "成功，对方已接收" }));
    EXPECT_EQ(result.rows.rows.back()[2], QStringLiteral("020810000000")); // newest first
    EXPECT_TRUE(progressProblem(result).isEmpty());
}

// A page that is cut off, or holds an item past its bound, keeps the items it brought whole and
// tells what it could not keep.
TEST_F(ProgressPollTest, ItemsPastTheirBoundOrAfterABreakAreToldAndTheRestKept)
{
    const std::string good = "000|F1|0755|45|0.3|成功\\";
    // A number field of exactly kMaxItemBytes pushes the whole item past the bound. The items on
    // either side of it are still stored.
    const std::string huge = "000|F1|" + std::string(size_t(ProgressReader::kMaxItemBytes), '9') + "|1|0|x\\";
    sim.script("/faxservice/faxlog.asp", Reply::text(good + huge + "000|F1|0756|1|0|ok\\"));
    const PollResult bounded = poll(faxProgressTable(), QStringLiteral("F1"));
    EXPECT_EQ(bounded.stored, 2);
    EXPECT_EQ(bounded.skipped, 1);
    EXPECT_TRUE(bounded.relisted);
    ASSERT_EQ(bounded.rows.rows.size(), 2u);
    // Newest first: 0756 was stored after 0755.
    EXPECT_EQ(bounded.rows.rows[0][2], QStringLiteral("0756"));
    EXPECT_EQ(bounded.rows.rows[1][2], QStringLiteral("0755"));
    EXPECT_TRUE(progressProblem(bounded).contains(QStringLiteral("1 条记录过长")));

    std::string body;
    // Each item is 20 bytes ("000|F2|07", three digits, "|1|0|ok" and a backslash), so the body is
    // 800. The bounds on stored leave room for wherever the cut falls inside an item.
    for (int i = 0; i < 40; ++i)
        body += "000|F2|07" + std::to_string(100 + i) + "|1|0|ok\\";
    Reply cut = Reply::text(body);
    cut.cut = Reply::Cut::Short; // the first half, then the connection closes
    sim.script("/faxservice/faxlog.asp", cut);
    const PollResult broken = poll(faxProgressTable(), QStringLiteral("F2"));
    EXPECT_TRUE(broken.cutShort);
    EXPECT_GE(broken.stored, 15);
    EXPECT_LT(broken.stored, 40);
    // Every item counted as stored is in the table, and none beyond.
    EXPECT_EQ(listProgress(database, faxProgressTable(), QStringLiteral("F2")).rows.size(), size_t(broken.stored));
    EXPECT_TRUE(progressProblem(broken).contains(QStringLiteral("接收中断")));
}

// Account values with characters of their own in a query reach the service as they are typed.
TEST_F(ProgressPollTest, AccountValuesReachThePagesIntact)
{
    // Both values hold &, =, %, +, spaces and Chinese text, each of which would split or change a
    // query if sent unescaped.
    const std::string uid = "u&1=中 %41+";
    const std::string pwd = "p&pwd=x%+ 密码";
    servicesim::Account account;
    account.pwd = pwd;
    account.money = 100;
    sim.addAccount(uid, account);
    // The comma expression assigns the items and then returns 0.
    sim.withState([](servicesim::ServiceState& s) { return s.progress["V5"] = { "138|60|0.2|接通" }, 0; });

    const PollResult result
        = poll(voiceProgressTable(), QStringLiteral("V5"), 5, QString::fromStdString(uid), QString::fromStdString(pwd));
    EXPECT_EQ(result.stored, 1);
    const auto requests = sim.requests("/voice_service/vlog.asp");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("uid"), uid);
    EXPECT_EQ(requests[0].param("pwd"), pwd);
    EXPECT_EQ(requests[0].param("snum"), "V5");

    // The call page takes the uid as id. A from number holding "&to_no=1" must arrive as one
    // value, not as a second to_no.
    const CallOutcome call = requestCall(
        callPageUrl(QString::fromStdString(sim.hostPort()), QString::fromStdString(uid), QString::fromStdString(pwd),
            QStringLiteral("0086138001&to_no=1"), QStringLiteral("0086138002")),
        HttpOptions { 2, 5 });
    EXPECT_TRUE(call.placed) << call.message.toStdString();
    const auto calls = sim.requests("/voice_service/superphone.asp");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].param("id"), uid);
    EXPECT_EQ(calls[0].param("pwd"), pwd);
    EXPECT_EQ(calls[0].param("from_no"), "0086138001&to_no=1");
    EXPECT_EQ(calls[0].param("to_no"), "0086138002");
}
