// The opt-out list: which replies opt out, the words kept in the settings, and the list on both
// engines (add, remove, search, the check of many numbers).
#include "client/core/settings.h"
#include "client/numbers/optoutlist.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "tests/store/storeengines.h"

#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

TEST(OptOutWords, WholeReplyTrimmedCaseAndWidthFolded)
{
    const QStringList words = optout::defaultWords();
    const struct {
        const char* reply;
        bool optsOut;
    } cases[] = {
        { "T", true },
        { "td", true },
        { "tD", true },
        { "ＴＤ", true }, // full-width letters
        { "ｔｄ", true },
        { " 退订 ", true },
        { "\u3000退订\u3000", true }, // full-width spaces around
        { "\tn\r\n", true },
        { "T D", false }, // spaces inside: a message of two words
        { "TD退订", false },
        { "退订了", false },
        { "请退订", false },
        { "TDD", false },
        { "", false },
        { "   ", false },
        { "Y", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(optout::isOptOutReply(QString::fromUtf8(c.reply), words), c.optsOut) << c.reply;
    // A word the user wrote in full-width or lower case matches its other forms.
    EXPECT_TRUE(optout::isOptOutReply(QStringLiteral("STOP"), { QStringLiteral("ｓｔｏｐ") }));
    EXPECT_FALSE(optout::isOptOutReply(QStringLiteral("T"), {}));
}

TEST(OptOutWords, KeptInTheSettingsWithTheDefaultsWhenMissing)
{
    TempFolder folder;
    const Settings settings(folder.file(QStringLiteral("pelto.ini")));
    EXPECT_EQ(optout::words(settings), optout::defaultWords());
    ASSERT_TRUE(optout::setWords(settings, { QStringLiteral(" 取消 "), QStringLiteral("0000"), QStringLiteral(" ") }));
    EXPECT_EQ(optout::words(settings), QStringList({ QStringLiteral("取消"), QStringLiteral("0000") }));
    // A list the user emptied stays empty: no reply opts out.
    ASSERT_TRUE(optout::setWords(settings, {}));
    EXPECT_TRUE(optout::words(settings).isEmpty());
}

using optout::OptOutSet;

class OptOutList : public ::testing::TestWithParam<sql::Engine> {
protected:
    void SetUp() override
    {
        store = std::make_unique<EngineStore>(GetParam());
        TANDREL_REQUIRE_STORE(*store);
        c = store->db->connection();
        ASSERT_TRUE(c.isOpen()) << c.lastError().text().toStdString();
    }
    void TearDown() override
    {
        c = QSqlDatabase();
        store.reset();
    }
    std::vector<QStringList> rows(const RecordQuery& query)
    {
        const sql::Rows r = sql::fetchAll(c, query.statement, query.values);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        std::vector<QStringList> out;
        for (const QStringList& row : r.rows)
            out.push_back(row.mid(1)); // without the key
        return out;
    }
    OptOutSet set(const QString& uid)
    {
        QString error;
        std::optional<optout::OptOutSet> s = optout::OptOutSet::load(c, uid, &error);
        EXPECT_TRUE(s.has_value()) << error.toStdString();
        return s.value_or(optout::OptOutSet());
    }
    std::unique_ptr<EngineStore> store;
    QSqlDatabase c;
};

TEST_P(OptOutList, AddRemoveSearchAndListPerUser)
{
    const QString at = QStringLiteral("2026-03-01 10:00:00");
    EXPECT_EQ(optout::add(c, "u1", { "13800000001", " 13800000002 ", "13800000001", "" }, "TD", at), 2);
    // Numbers listed already stay as they were.
    EXPECT_EQ(optout::add(c, "u1", { "13800000002", "13800000003" }, optout::manualReason(), at), 1);
    EXPECT_EQ(optout::add(c, "u2", { "13800000001" }, optout::importReason(), at), 1);

    EXPECT_EQ(rows(optout::listing("u1")),
        std::vector<QStringList>(
            { { "13800000003", "手动添加", at }, { "13800000002", "TD", at }, { "13800000001", "TD", at } }));
    EXPECT_EQ(rows(optout::listing("u1", " 0002 ")), std::vector<QStringList>({ { "13800000002", "TD", at } }));
    EXPECT_EQ(rows(optout::listing("u1", "手动")), std::vector<QStringList>({ { "13800000003", "手动添加", at } }));
    EXPECT_EQ(rows(optout::listing("u2")).size(), 1u);

    EXPECT_EQ(optout::remove(c, "u1", " 13800000002"), 1);
    EXPECT_EQ(optout::remove(c, "u1", "13800000002"), 0);
    EXPECT_EQ(rows(optout::listing("u1")).size(), 2u);
    EXPECT_EQ(rows(optout::listing("u2")).size(), 1u); // another user's list is untouched
}

TEST_P(OptOutList, ASendLeavesListedNumbersOutAndSendsAgainOnceRemoved)
{
    ASSERT_EQ(optout::add(c, "u1", { "13800000001", "13800000003" }, "T", "2026-03-01 10:00:00"), 2);
    ASSERT_EQ(optout::add(c, "u2", { "13800000002" }, "T", "2026-03-01 10:00:00"), 1);
    const QStringList numbers { "13800000001", "13800000002", "13800000003", "13800000004", "13800000001" };

    OptOutSet::Filtered f = set("u1").leaveOut(numbers);
    EXPECT_EQ(f.kept, QStringList({ "13800000002", "13800000004" }));
    EXPECT_EQ(f.left, 3);
    EXPECT_EQ(optout::leftOutText(f.left), QStringLiteral("已略过退订名单中的 3 个号码。"));
    EXPECT_TRUE(optout::leftOutText(0).isEmpty());

    // Leading zeros count, and numbers with other characters are compared as text.
    ASSERT_EQ(optout::add(c, "u1", { "0755", "+8613800000009" }, "T", "2026-03-01 10:00:00"), 2);
    const OptOutSet withOthers = set("u1");
    EXPECT_TRUE(withOthers.contains(" 0755"));
    EXPECT_FALSE(withOthers.contains("755"));
    EXPECT_TRUE(withOthers.contains("+8613800000009 "));
    EXPECT_FALSE(withOthers.contains("8613800000009"));
    ASSERT_EQ(optout::remove(c, "u1", "0755"), 1);
    ASSERT_EQ(optout::remove(c, "u1", "+8613800000009"), 1);

    ASSERT_EQ(optout::remove(c, "u1", "13800000003"), 1);
    f = set("u1").leaveOut(numbers);
    EXPECT_EQ(f.kept, QStringList({ "13800000002", "13800000003", "13800000004" }));
    EXPECT_EQ(f.left, 2);
}

TEST_P(OptOutList, AFailedAddIsToldAndAddsNothing)
{
    // The table taken away from under the list (the server's user may not drop it: the file only).
    if (GetParam() == sql::Engine::Postgres)
        GTEST_SKIP() << "the table is dropped on the SQLite file only";
    ASSERT_TRUE(sql::execute(c, "drop table optout"));
    QString error;
    EXPECT_FALSE(optout::add(c, "u1", { "13800000001" }, "T", "2026-03-01 10:00:00", &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(OptOutSet::load(c, "u1").has_value());
}

// An opt-out the store refused when its reply came waits in the spool; the move lists it unless the
// number is on the user's list by then.
TEST_P(OptOutList, AnOptOutWaitingInTheSpoolIsListedOnce)
{
    const QString at = QStringLiteral("2026-03-01 10:00:00");
    const QString later = QStringLiteral("2026-03-02 08:00:00");
    ASSERT_EQ(optout::add(c, "u1", { "13800000001" }, "T", at), 1);
    TempFolder folder;
    Spool spool(folder.file(QStringLiteral("db.spool")));
    ASSERT_TRUE(spool.append({ optout::spoolEntry("u1", " 13800000001", "TD", later),
        optout::spoolEntry("u1", "13800000002", "TD", later), optout::spoolEntry("u1", "13800000002", "退订", later),
        optout::spoolEntry("u2", "13800000001", "N", later) }));
    const Spool::Moved moved = spool.moveInto(c);
    ASSERT_TRUE(moved.ok) << moved.error.toStdString();
    EXPECT_EQ(rows(optout::listing("u1")),
        std::vector<QStringList>({ { "13800000002", "TD", later }, { "13800000001", "T", at } }));
    EXPECT_EQ(rows(optout::listing("u2")), std::vector<QStringList>({ { "13800000001", "N", later } }));
    EXPECT_TRUE(spool.pending().empty());
}

INSTANTIATE_TEST_SUITE_P(Store, OptOutList, ::testing::ValuesIn(storeEngines()), engineName);

} // namespace
} // namespace tandrel::test
