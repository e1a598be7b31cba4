// Moving a database file into a server's store: every table with its keys, the counts checked,
// the file left as it was.
#include "client/store/database.h"
#include "client/store/sql.h"
#include "client/store/storecopy.h"
#include "tests/store/storeengines.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

// Hashes the file's whole content with SHA-256, so any change to the source file's bytes from the
// copy shows as a different digest.
QByteArray digestOf(const QString& path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

TEST(StoreCopy, AHundredThousandRecordsMoveWithTheirKeysAndTheFileStaysAsItWas)
{
    ScratchServerDatabase server;
    TANDREL_REQUIRE_SERVER(server);

    TempFolder folder;
    const QString file = folder.file("db.db");
    constexpr int kRecords = 100000;
    {
        Database db(file);
        QSqlDatabase c = db.connection();
        ASSERT_TRUE(c.transaction());
        std::vector<QVariantList> rows;
        rows.reserve(kRecords);
        // Each row is built from its index: mobno pads i to at least four digits, num cycles 1 to
        // 5000, every seventh row is tagged 失败, and months run 1 to 9. For example, i = 7 gives
        // mobno 13800130007, num 8, tag 失败, month 08.
        for (int i = 0; i < kRecords; ++i)
            rows.push_back({ "u1", QStringLiteral("1380013%1").arg(i, 4, 10, QLatin1Char('0')), 1 + i % 5000,
                QStringLiteral("第%1条 '引号'").arg(i), i % 7 ? "成功" : "失败",
                QStringLiteral("2026-0%1-15 09:30:00").arg(1 + i % 9) });
        // executeEach is expected to report one executed statement per row, so 100000 here.
        ASSERT_EQ(
            sql::executeEach(c, "insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, ?, ?, ?, ?)", rows),
            kRecords);
        // Every other table, with gaps in its keys that the copy keeps.
        for (const char* statement :
            { "insert into backsms (uid, mobno, msg, msp, intime) values ('u1', '139', '收到', '1069', "
              "'2026-01-01 08:00:00')",
                "insert into telbook (uid, tid, mobno, tname, othertel, memo) values ('u1', 2, '139', '张三', '', '')",
                "insert into mbsms (uid, tid, msg) values ('guest', 0, '节日快乐')",
                "insert into tel (ID, PID, Caption, uid) values (7, 0, '客户', 'u1')",
                "insert into mb (ID, PID, Caption, uid) values (3, 0, '节日', 'guest')",
                "insert into mms_list (uid, snum, mobcount, mobno, title) values ('u1', 'M1', 1, '139', '彩信')",
                "insert into vlist (uid, snum, mode, fcount, vno, tmoney) values ('u1', 'V1', '5', 1, '无', '0')",
                "insert into vlog (snum, vno, flong, tmoney, tag) values ('V1', '139', '30', 0.1, '完成')",
                "insert into Faxlist (uid, snum, fcount, faxno) values ('u1', 'F1', 1, '010')",
                "insert into faxlog (snum, faxno, flong, tmoney, tag) values ('F1', '010', '60', 1.5, '完成')" }) {
            // Each statement runs twice, so every table holds two rows; the counts of 2 checked
            // after the copy rest on this.
            ASSERT_TRUE(sql::execute(c, statement)) << statement;
            ASSERT_TRUE(sql::execute(c, statement)) << statement;
        }
        // This leaves telbook with its one row at key 2, a gap before it that the copy must keep.
        ASSERT_TRUE(sql::execute(c, "delete from telbook where id = 1"));
        // This leaves 99997 send rows with holes at 5, 500 and 50000; the sample read later takes
        // the keys on both sides of each hole.
        ASSERT_TRUE(sql::execute(c, "delete from send where sid in (5, 500, 50000)"));
        ASSERT_TRUE(c.commit());
        // The connection is closed before the digest so the file is read only once its writes are
        // done.
        db.closeThreadConnection();
    }
    const QByteArray before = digestOf(file);

    std::vector<QString> told;
    const StoreCopyResult result
        = copyStoreTo(file, server.settings, [&](const QString& table, qint64) { told.push_back(table); });
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(digestOf(file), before) << "the file is only read";
    // Nothing is left beside the source under the ".copy-target" name once the copy ends.
    EXPECT_FALSE(QFileInfo::exists(file + ".copy-target"));
    EXPECT_EQ(told.size(), size_t(Database::tableNames().size()));

    Database target(folder.file("team/db.db"), server.settings);
    QSqlDatabase c = target.connection();
    ASSERT_TRUE(c.isOpen());
    // In the map, operator[] yields 0 for a table the result never names, so a missing table fails
    // its count.
    std::map<QString, qint64> copied(result.copied.begin(), result.copied.end());
    EXPECT_EQ(copied["send"], kRecords - 3);
    EXPECT_EQ(copied["telbook"], 1);
    for (const char* table : { "backsms", "mbsms", "tel", "mb", "mms_list", "vlist", "vlog", "Faxlist", "faxlog" })
        EXPECT_EQ(copied[table], 2) << table;
    // The rows themselves, keys included, read back as the file gives them.
    Database source(file);
    const QString sample = "select sid, uid, mobno, num, msg, tag, intime from send where sid in (4, 6, 499, 501, "
                           "99999, 100000) order by sid";
    EXPECT_EQ(sql::fetchAll(c, sample).rows, sql::fetchAll(source.connection(), sample).rows);
    const QString others = "select id, uid, tid, mobno, tname from telbook";
    EXPECT_EQ(sql::fetchAll(c, others).rows, sql::fetchAll(source.connection(), others).rows);
    const QString money = "select id, tmoney from faxlog order by id";
    EXPECT_EQ(sql::fetchAll(c, money).rows, sql::fetchAll(source.connection(), money).rows);
    source.closeThreadConnection();
    // New rows on the server are numbered on from the largest key that came over.
    qint64 id = 0;
    // sid 100000 was not deleted and is the largest key that came over, so the server's next key
    // is 100001.
    ASSERT_TRUE(sql::insert(c, "insert into send (uid) values (?)", { "u2" }, &id));
    EXPECT_EQ(id, kRecords + 1);

    // A second copy of the same file adds nothing: the server knows its content.
    const StoreCopyResult again = copyStoreTo(file, server.settings);
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_TRUE(again.alreadyBroughtIn);
    // 99997 copied rows plus the one u2 row make 99998, which is kRecords - 2, so the second copy
    // added none.
    EXPECT_EQ(sql::fetchAll(c, "select count(*) from send").rows[0][0], QString::number(kRecords - 2));
    target.closeThreadConnection();
}

} // namespace
} // namespace tandrel::test
