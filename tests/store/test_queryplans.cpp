// The query plan of every listing and join the windows run, taken from the statements the windows
// build: each is served by an index in its own order, so none sorts its rows in a temporary tree,
// and a reply finds its contact's name without reading the whole address book.
#include "client/contacts/addressbook.h"
#include "client/contacts/phrases.h"
#include "client/fax/faxtask.h"
#include "client/mms/mmssubmit.h"
#include "client/sms/replies.h"
#include "client/sms/sendrecords.h"
#include "client/stats/replyrates.h"
#include "client/stats/statistics.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "client/tasks/progresslog.h"
#include "client/voice/voicetask.h"
#include "tests/support/testsupport.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

// Prefixes the statement with SQLite's EXPLAIN QUERY PLAN, binds the values by position in the
// order given, and returns the detail text (column 3) of each plan row, one string per step.
// Failures are only EXPECTed, so a statement that does not prepare or run comes back as an empty
// list, which the callers assert against.
QStringList planOf(QSqlDatabase db, const QString& statement, const QVariantList& values)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement)) << q.lastError().text().toStdString();
    // The values must match the statement's placeholders in number and order; for example, the
    // failed-records case binds uid, then the failed tag.
    for (const QVariant& v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << statement.toStdString() << " " << q.lastError().text().toStdString();
    QStringList details;
    // Nested steps such as a join's inner table or a subquery arrive as rows of their own, so each
    // step is checked on its own.
    while (q.next())
        details << q.value(3).toString();
    return details;
}

// For each listing, no plan step may sort or deduplicate in a temporary tree, and none may read a
// whole table without an index.
TEST(QueryPlans, EveryListingIsServedByAnIndexInItsOwnOrder)
{
    TempFolder dir;
    // The tables are empty, which is enough: EXPLAIN QUERY PLAN only plans the statement and reads
    // no rows.
    Database database(dir.file("db.db"));
    QSqlDatabase db = database.connection();
    const QString uid = QStringLiteral("u1");
    const QDate from(2026, 1, 1);
    const QDate to(2026, 12, 31);
    const DatedListing mms { mmsRecordStatement(), mmsRecordValues(uid, from, to) };
    const DatedListing fax = faxRecords(uid, from, to);
    const DatedListing voice = voiceRecords(uid, from, to);
    struct Case {
        const char* what;
        QString statement;
        QVariantList values;
    };
    // Each case pairs a statement with the exact bind values its builder gives. Where the builder
    // is called twice, one call supplies the statement and the other the values, and both calls
    // take the same arguments.
    const Case cases[] = {
        { "send records, first page", records::initialListing(uid).statement, records::initialListing(uid).values },
        { "send records, all", records::groupListing(uid, records::Group::All).statement, { uid } },
        { "send records, failed", records::groupListing(uid, records::Group::Failed).statement, { uid, "失败" } },
        { "send records, days and text", records::searchListing(uid, from, to, "会议").statement,
            records::searchListing(uid, from, to, "会议").values },
        { "replies", replies::baseListing(uid).statement, replies::baseListing(uid).values },
        { "replies by number", replies::searchListing(uid, replies::SearchMode::Number, "138").statement,
            replies::searchListing(uid, replies::SearchMode::Number, "138").values },
        { "address book", addressbook::listQuery(uid, 0).statement, addressbook::listQuery(uid, 0).values },
        { "address book group", addressbook::listQuery(uid, 7).statement, addressbook::listQuery(uid, 7).values },
        { "address book by name", addressbook::searchQuery(uid, true, "张").statement,
            addressbook::searchQuery(uid, true, "张").values },
        { "phrases, newest", phrases::topQuery(uid).statement, phrases::topQuery(uid).values },
        { "phrases, group", phrases::groupQuery(uid, 3).statement, phrases::groupQuery(uid, 3).values },
        { "phrases, own", phrases::ownQuery(uid).statement, phrases::ownQuery(uid).values },
        { "MMS records", mms.statement, mms.values },
        { "fax records", fax.statement, fax.values },
        { "voice records", voice.statement, voice.values },
        { "fax progress", progressListing(faxProgressTable()), { "T1" } },
        { "voice progress", progressListing(voiceProgressTable()), { "T1" } },
        // The category trees: a branch's children, the highest ID, one node by its ID.
        { "tree children", "select ID from tel where (uid='guest' or uid=?) and PID = ?", { uid, 5 } },
        { "tree highest ID", "select max(ID) from mb", {} },
        { "tree node", "update tel set Caption = ? where ID = ?", { "x", 5 } },
    };
    // "SCAN t" alone reads a whole table; "SCAN t USING INDEX" walks an index in its order.
    const QRegularExpression wholeTable(QStringLiteral("^SCAN \\w+$"));
    for (const Case& c : cases) {
        const QStringList plan = planOf(db, c.statement, c.values);
        const std::string shown = (QString::fromUtf8(c.what) + ": " + plan.join(" / ")).toStdString();
        // An empty plan means the statement failed to prepare or run, and the loop below would
        // then pass with nothing checked, so the case stops here.
        ASSERT_FALSE(plan.isEmpty()) << shown;
        for (const QString& step : plan) {
            // SQLite reports USE TEMP B-TREE when no index delivers the order an ORDER BY, GROUP
            // BY or DISTINCT asks for.
            EXPECT_FALSE(step.contains(QLatin1String("TEMP B-TREE"))) << shown;
            // The pattern is anchored at both ends, so "SCAN send USING INDEX x" passes while a
            // bare "SCAN send" fails.
            EXPECT_FALSE(wholeTable.match(step).hasMatch()) << shown;
        }
    }
}

// The statistics statements must not scan at all. Those with an expected index must walk that
// index's day range with no temporary sort.
TEST(QueryPlans, StatisticsReadByIndexAndSumTheRecordsInTheOrderOfTheirDays)
{
    TempFolder dir;
    Database database(dir.file("db.db"));
    QSqlDatabase db = database.connection();
    const sql::Dialect& dialect = sql::dialectOf(sql::Engine::Sqlite);
    const QString uid = QStringLiteral("u1");
    const QDate from(2016, 1, 1);
    const QDate to(2025, 12, 31);
    // "<expr>" is how SQLite shows a column of an expression index. These strings expect an
    // equality on uid and an open range on the day expression, in that order.
    const QString sendDays = QStringLiteral("USING INDEX send_uid_day (uid=? AND <expr>>? AND <expr><?)");
    const QString replyDays = QStringLiteral("USING INDEX backsms_uid_day (uid=? AND <expr>>? AND <expr><?)");
    // An index named sqlite_autoindex_<table>_1 is the one SQLite creates for a UNIQUE or PRIMARY
    // KEY constraint of send_days.
    const QString summaryDays = QStringLiteral("USING INDEX sqlite_autoindex_send_days_1 (uid=? AND d>? AND d<?)");
    const struct {
        const char* what;
        sql::Statement statement;
        // A million records or 100,000 replies: summed day by day as this index gives them, never
        // sorted. Empty: a task table holds a row per task, found by index and its days sorted.
        QString index;
    } cases[] = {
        { "SMS per day, from the summary per day and length", stats::smsDays(dialect, uid, from, to, 70), summaryDays },
        { "SMS sends for reply rates", stats::sendsForRates(uid, from, to), sendDays },
        { "replies per day", stats::replyDays(uid, from, to), replyDays },
        { "MMS per day", stats::taskDays(dialect, stats::Channel::Mms, uid, from, to), {} },
        { "voice per day", stats::taskDays(dialect, stats::Channel::Voice, uid, from, to), {} },
        { "fax per day", stats::taskDays(dialect, stats::Channel::Fax, uid, from, to), {} },
        { "voice charges", stats::chargeDays(dialect, stats::Channel::Voice, uid, from, to), {} },
        { "fax charges", stats::chargeDays(dialect, stats::Channel::Fax, uid, from, to), {} },
        { "replies for reply rates", stats::repliesForRates(uid, from, to, 72), {} },
    };
    // Unlike the first test's pattern, this one has no end anchor, so even "SCAN t USING INDEX"
    // fails here: every step must be a SEARCH.
    const QRegularExpression wholeTable(QStringLiteral("^SCAN \\w+"));
    for (const auto& c : cases) {
        const QStringList plan = planOf(db, c.statement.text, c.statement.values);
        const std::string shown = (QString::fromUtf8(c.what) + ": " + plan.join(" / ")).toStdString();
        ASSERT_FALSE(plan.isEmpty()) << shown;
        for (const QString& step : plan) {
            EXPECT_FALSE(wholeTable.match(step).hasMatch()) << shown;
            // Cases with an empty index string are held only to the no-scan rule, so a temporary
            // sort of their days is allowed.
            if (!c.index.isEmpty()) {
                EXPECT_FALSE(step.contains(QLatin1String("TEMP B-TREE"))) << shown;
                // Every step must name the index, not just one of them, so a plan with a second
                // table's step would fail this case.
                EXPECT_TRUE(step.contains(c.index)) << shown;
            }
        }
    }
}

// The replies listing joins telbook for the contact's name. One step must look that name up by uid
// and number through telbook_uid_mobno rather than scan the book.
TEST(QueryPlans, AReplyLooksUpItsNameByIndex)
{
    TempFolder dir;
    Database database(dir.file("db.db"));
    const QStringList plan
        = planOf(database.connection(), replies::baseListing("u1").statement, replies::baseListing("u1").values);
    bool byIndex = false;
    // The flag stays true once any step matches, so the order of the steps does not matter.
    for (const QString& step : plan)
        byIndex = byIndex || step.contains(QLatin1String("telbook USING INDEX telbook_uid_mobno (uid=? AND mobno=?)"));
    EXPECT_TRUE(byIndex) << plan.join(" / ").toStdString();
}

} // namespace
} // namespace tandrel::test
