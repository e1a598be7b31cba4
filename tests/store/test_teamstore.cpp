// A team's store on a PostgreSQL server: listings read straight from libpq, accounts kept apart by
// the grants of scripts/team-grants.sql, and a second desk's file merged into a store in use.
#include "client/store/database.h"
#include "client/store/pggrants.h"
#include "client/store/pgrows.h"
#include "client/store/rowset.h"
#include "client/store/sql.h"
#include "client/store/storecopy.h"
#include "tests/store/storeengines.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

#define TANDREL_REQUIRE_SERVER(server)                                                                                 \
    do {                                                                                                               \
        if (!(server).unavailable.isEmpty()) {                                                                         \
            if (qEnvironmentVariableIntValue("TANDREL_REQUIRE_POSTGRES") == 1)                                         \
                FAIL() << (server).unavailable.toStdString();                                                          \
            GTEST_SKIP() << (server).unavailable.toStdString();                                                        \
        }                                                                                                              \
        ASSERT_TRUE((server).error.isEmpty()) << (server).error.toStdString();                                         \
    } while (false)

TEST(ServerRows, PlaceholdersAreNumberedOutsideQuotesAndComments)
{
    const struct {
        const char* in;
        const char* out;
        int count;
    } cases[] = {
        { "select a from t where b = ? and c > ?", "select a from t where b = $1 and c > $2", 2 },
        { "select '?', 'it''s ?', \"a?\" from t where x = ?", "select '?', 'it''s ?', \"a?\" from t where x = $1", 1 },
        { "select 1 -- why?\n, ?", "select 1 -- why?\n, $1", 1 },
        { "select '会议?' || ?", "select '会议?' || $1", 1 },
        { "select 'open ?", "select 'open ?", 0 },
    };
    for (const auto& k : cases) {
        int count = -1;
        EXPECT_EQ(sql::numberedPlaceholders(QString::fromUtf8(k.in), &count), QByteArray(k.out)) << k.in;
        EXPECT_EQ(count, k.count) << k.in;
    }
}

// The rows read from libpq are the rows the Qt driver gives, cell for cell, whatever the types
// bound and read; faults are told and leave the connection usable.
TEST(ServerRows, ReadStraightFromLibpqAsTheDriverGivesThem)
{
    EngineStore store(sql::Engine::Postgres);
    TANDREL_REQUIRE_STORE(store);
    QSqlDatabase c = store.db->connection();
    ASSERT_NE(sql::postgresHandle(c), nullptr);
    QString error;
    ASSERT_TRUE(QSqlQuery(c).exec(
        "create table t (i bigint, r double precision, s text, b bytea, n text, k boolean, d numeric, f real)"));
    const QVariantList rows[] = {
        { 7, 0.1, "会议通知", QByteArray("\x00\xff\x41", 3), QVariant(), true, "1.50", 0.25 },
        { -9007199254740993LL, 1.0, "it's \"q\"\nline ?", QByteArray(), "x", false, "-3", 1e20 },
        { 0, 1e20, QString(), QByteArray("plain"), QVariant(), false, "12", -2.5 },
        { 42, -2.5, QString(2000, QChar(0x4e2d)), QVariant(), "", true, "0.000001", 3 },
    };
    for (const QVariantList& r : rows)
        ASSERT_TRUE(sql::execute(c, "insert into t values (?, ?, ?, ?, ?, ?, ?, ?)", r, &error)) << error.toStdString();
    const struct {
        const char* statement;
        QVariantList values;
    } cases[] = {
        { "select * from t order by i", {} },
        { "select * from t where i > ? order by i desc", { 0 } },
        { "select * from t where i = ?", { -9007199254740993LL } },
        { "select s, i from t where r < ? and s <> ? order by i", { 0.5, QString("x") } },
        { "select i as \"a.b\", count(*), max(r) / 3, null, ? as p, '?' as q from t group by i order by i", { true } },
        { "select i from t where b = ?", { QByteArray("plain") } },
        { "select i from t where n is not distinct from ? and i = ?", { QVariant(), 7u } },
        { "select i from t where s is null or b is null order by i", {} },
        { "select i from t where s = ? or n = ? order by i", { QString(""), QString("") } },
        { "select substr(s, 1, ?) from t where k = ? order by i", { 2, true } },
        { "select * from t where i = 99", {} },
    };
    for (const auto& k : cases) {
        const sql::RowSet direct = sql::fetchRowSet(c, k.statement, k.values);
        const sql::RowSet driver = sql::fetchRowSetThroughDriver(c, k.statement, k.values);
        ASSERT_TRUE(direct.ok) << k.statement << ": " << direct.error.toStdString();
        ASSERT_TRUE(driver.ok) << k.statement << ": " << driver.error.toStdString();
        EXPECT_EQ(direct.columns, driver.columns) << k.statement;
        ASSERT_EQ(direct.rowCount(), driver.rowCount()) << k.statement;
        for (int r = 0; r < direct.rowCount(); ++r)
            EXPECT_EQ(direct.row(r), driver.row(r)) << k.statement << " row " << r;
    }

    for (const auto& bad : { std::pair<const char*, QVariantList> { "select * from t where i = ?", {} },
             { "select * from t where i = ?", { 1, 2 } }, { "select nothing from nowhere", {} }, { "", {} },
             { "select 1 / (i - 42) from t order by i desc", {} }, { "insert into t (i) values (1)", {} } }) {
        const sql::RowSet set = sql::fetchRowSet(c, bad.first, bad.second);
        EXPECT_FALSE(set.ok) << bad.first;
        EXPECT_FALSE(set.error.isEmpty()) << bad.first;
        EXPECT_TRUE(sql::fetchRowSet(c, "select count(*) from t").ok) << "after " << bad.first;
    }
    // A null reads as empty whatever its type (the driver gives "false" and "0" for some).
    EXPECT_EQ(sql::fetchRowSet(c, "select null::boolean, null::numeric, null::bigint, null::text").row(0),
        QStringList({ "", "", "", "" }));

    // A listing stopped halfway is cancelled on the server; the connection goes on.
    ASSERT_TRUE(sql::execute(c, "insert into t (i) select g from generate_series(1, 20000) g"));
    int asked = 0;
    const sql::RowSet stopped = sql::fetchRowSet(c, "select i from t", {}, [&] { return ++asked > 1; });
    EXPECT_FALSE(stopped.ok);
    EXPECT_LT(stopped.rowCount(), 20000);
    EXPECT_EQ(sql::fetchRowSet(c, "select count(*) from t").row(0), QStringList({ "20005" }));
}

} // namespace
} // namespace tandrel::test
