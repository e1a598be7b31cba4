// The windows' listings give the same rows, in the same order, on the SQLite file and on a
// PostgreSQL server holding the same data: each statement is built for its engine and run on it.
#include "client/contacts/addressbook.h"
#include "client/contacts/phrases.h"
#include "client/fax/faxtask.h"
#include "client/mms/mmssubmit.h"
#include "client/sms/replies.h"
#include "client/sms/sendrecords.h"
#include "client/store/rowset.h"
#include "client/store/sql.h"
#include "client/tasks/progresslog.h"
#include "client/voice/voicetask.h"
#include "tests/store/storeengines.h"

#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

// what labels a listing in traces. statement and values are the SQL text and its bound values,
// built for one engine.
struct Listing {
    const char* what;
    QString statement;
    QVariantList values;
};

// Every listing the windows run, built for the engine in use.
std::vector<Listing> listings()
{
    const QString uid = QStringLiteral("u1");
    // The range 2 to 3 March meets the stamps in fill, which sit just outside and just inside both
    // ends. Each engine must treat the day bounds the same way.
    const QDate from(2026, 3, 2);
    const QDate to(2026, 3, 3);
    // Both adapters copy the statement and values, so the two query types fit one table.
    auto of = [](const char* what, const RecordQuery& q) { return Listing { what, q.statement, q.values }; };
    auto dated = [](const char* what, const DatedListing& q) { return Listing { what, q.statement, q.values }; };
    // The order here is the order results are compared in, so both engines must get the same list,
    // built after useEngine.
    return {
        of("send records, first page", records::initialListing(uid)),
        of("send records, succeeded", records::groupListing(uid, records::Group::Succeeded)),
        of("send records, failed", records::groupListing(uid, records::Group::Failed)),
        of("send records, days", records::searchListing(uid, from, to, QString())),
        of("send records, days and text in another case", records::searchListing(uid, from, to, "MEETING")),
        of("send records, text with a wildcard character", records::searchListing(uid, from, to, "100%")),
        of("replies", replies::baseListing(uid)),
        of("replies by number", replies::searchListing(uid, replies::SearchMode::Number, "1380")),
        of("replies by text", replies::searchListing(uid, replies::SearchMode::Text, "OK")),
        of("address book", addressbook::listQuery(uid, 0)),
        of("address book group", addressbook::listQuery(uid, 7)),
        of("address book by name", addressbook::searchQuery(uid, true, "张")),
        of("address book by number", addressbook::searchQuery(uid, false, "139")),
        of("phrases, newest", phrases::topQuery(uid)),
        of("phrases, group", phrases::groupQuery(uid, 3)),
        of("phrases, search in another case", phrases::searchQuery(uid, "happy")),
        of("phrases, own", phrases::ownQuery(uid)),
        { "MMS records", mmsRecordStatement(), mmsRecordValues(uid, from, to) },
        dated("fax records", faxRecords(uid, from, to)),
        dated("voice records", voiceRecords(uid, from, to)),
        { "fax progress", progressListing(faxProgressTable()), { "T1" } },
        { "voice progress", progressListing(voiceProgressTable()), { "T1" } },
    };
}

void fill(QSqlDatabase c)
{
    // Each stamp straddles a day edge: 1 March 23:59:59 and 4 March 00:00:00 fall outside the
    // range, the other three inside.
    const QStringList stamps = { "2026-03-01 23:59:59", "2026-03-02 00:00:00", "2026-03-02 12:00:00",
        "2026-03-03 23:59:59", "2026-03-04 00:00:00" };
    // The texts mix letter case, a literal %, CJK text and single quotes, to test case-insensitive
    // search, wildcard escaping and quoting on both engines.
    const QStringList texts = { "Meeting at noon", "meeting moved", "100% sure", "会议通知", "成功'引号'" };
    for (int i = 0; i < stamps.size(); ++i) {
        const QString stamp = stamps[i];
        // Every row is written for u1 and u2, so a listing for u1 that leaks u2's rows would show
        // up in the counts.
        for (const QString& uid : { QStringLiteral("u1"), QStringLiteral("u2") }) {
            ASSERT_TRUE(
                sql::execute(c, "insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, ?, ?, ?, ?)",
                    { uid, QStringLiteral("1380013800%1").arg(i), 1, texts[i], i % 2 ? "失败" : "成功", stamp }));
            ASSERT_TRUE(sql::execute(c, "insert into backsms (uid, mobno, msg, msp, intime) values (?, ?, ?, ?, ?)",
                { uid, QStringLiteral("1380013800%1").arg(i), i % 2 ? "OK" : "ok 好", "1069", stamp }));
            ASSERT_TRUE(sql::execute(c, "insert into telbook (uid, tid, mobno, tname) values (?, ?, ?, ?)",
                { uid, i % 2 ? 7 : 0, QStringLiteral("1390013900%1").arg(i), i % 2 ? "张三" : "李四" }));
            ASSERT_TRUE(sql::execute(c, "insert into mbsms (uid, tid, msg) values (?, ?, ?)",
                { i == 0 ? QStringLiteral("guest") : uid, i % 2 ? 3 : 0, i % 2 ? "Happy new year" : "HAPPY day" }));
            ASSERT_TRUE(sql::execute(c,
                "insert into mms_list (uid, snum, mobcount, mobno, title, intime) values (?, ?, ?, ?, ?, ?)",
                { uid, "M1", 1, "139", "彩信", stamp }));
            ASSERT_TRUE(sql::execute(c,
                "insert into vlist (uid, snum, mode, fcount, vno, tmoney, intime) values (?, ?, ?, ?, ?, ?, ?)",
                { uid, "V1", "5", 1, "无", "0", stamp }));
            ASSERT_TRUE(sql::execute(c,
                "insert into Faxlist (uid, snum, fcount, faxno, tmoney, intime) values (?, ?, ?, ?, ?, ?)",
                { uid, "F1", 1, "010", "0", stamp }));
        }
        // Progress rows are per stamp, not per user, and alternate T1 and T2, so the listings
        // bound to T1 see the rows at index 1 and 3.
        ASSERT_TRUE(
            sql::execute(c, "insert into vlog (snum, vno, flong, tmoney, tag, intime) values (?, ?, ?, ?, ?, ?)",
                { i % 2 ? "T1" : "T2", "139", "30", i % 2 ? "0.1" : "2", "完成", stamp }));
        ASSERT_TRUE(
            sql::execute(c, "insert into faxlog (snum, faxno, flong, tmoney, tag, intime) values (?, ?, ?, ?, ?, ?)",
                { i % 2 ? "T1" : "T2", "010", "60", i % 2 ? "1.5" : "3", "完成", stamp }));
    }
}

struct Result {
    QStringList columns;
    std::vector<QStringList> rows;
};

TEST(EngineListings, EveryListingGivesTheSameRowsOnBothEngines)
{
    std::map<sql::Engine, std::vector<Result>> results;
    for (const sql::Engine engine : storeEngines()) {
        EngineStore store(engine);
        TANDREL_REQUIRE_STORE(store);
        QSqlDatabase c = store.db->connection();
        ASSERT_NO_FATAL_FAILURE(fill(c));
        // Set before listings() is called, because the statement builders read the engine in use.
        sql::useEngine(engine);
        for (const Listing& listing : listings()) {
            const sql::RowSet rows = sql::fetchRowSet(c, listing.statement, listing.values);
            ASSERT_TRUE(rows.ok) << listing.what << ": " << rows.error.toStdString();
            Result r;
            for (const QString& column : rows.columns)
                r.columns << column.toLower();
            for (int i = 0; i < rows.rowCount(); ++i)
                r.rows.push_back(rows.row(i));
            results[engine].push_back(std::move(r));
        }
        // Drops this copy of the connection before the store goes out of scope at the end of the
        // pass.
        c = QSqlDatabase();
    }
    // Only the labels and count are used from this list, and neither depends on the engine last
    // set.
    const std::vector<Listing> cases = listings();
    const auto& file = results[sql::Engine::Sqlite];
    const auto& server = results[sql::Engine::Postgres];
    // Both sizes must match, so index i pairs the same listing on the two engines.
    ASSERT_EQ(file.size(), cases.size());
    ASSERT_EQ(server.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(server[i].columns, file[i].columns);
        EXPECT_EQ(server[i].rows, file[i].rows);
    }
    // The table is not a table of empty listings.
    size_t withRows = 0;
    for (const Result& r : file)
        withRows += r.rows.empty() ? 0 : 1;
    EXPECT_EQ(withRows, cases.size());
}

} // namespace
} // namespace tandrel::test
