#include "client/sms/smsfeature.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "tests/support/databaselock.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace tandrel;

namespace {

SpoolEntry sendEntry(int n)
{
    return sms::sendRecordEntry(QStringLiteral("u1"), QStringLiteral("1380000000%1").arg(n), n,
        QStringLiteral("你好 '%1'").arg(n), QStringLiteral("成功"), QStringLiteral("2026-01-05 09:00:0%1").arg(n));
}

SpoolEntry replyEntry(int n)
{
    return sms::replyEntry(QStringLiteral("u1"), QStringLiteral("1390000000%1").arg(n),
        QStringLiteral("收到|%1").arg(n), QStringLiteral("106900"), QStringLiteral("2026-01-05 10:00:0%1").arg(n));
}

class SpoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.connection(); // the file with its tables
        db.setBusyTimeoutMs(10);
        db.closeThreadConnection();
    }

    std::vector<QStringList> rows(const QString& statement) { return sql::fetchAll(db.connection(), statement).rows; }
    std::vector<QStringList> sends()
    {
        return rows(QStringLiteral("select mobno, num, msg, tag, intime from send order by sid"));
    }
    std::vector<QStringList> replies()
    {
        return rows(QStringLiteral("select mobno, msg, intime from backsms order by bid"));
    }

    test::TempFolder folder;
    Database db { folder.file(QStringLiteral("db.db")) };
    Spool spool { db };
};

} // namespace

TEST_F(SpoolTest, EntriesWaitBesideTheDatabaseUntilMovedInOnce)
{
    EXPECT_EQ(spool.path(), folder.file(QStringLiteral("db.spool")));
    ASSERT_TRUE(spool.append({ sendEntry(1), replyEntry(1) }));
    ASSERT_TRUE(spool.append({ sendEntry(2) }));
    EXPECT_EQ(spool.pending(), (std::vector<SpoolEntry> { sendEntry(1), replyEntry(1), sendEntry(2) }));
    EXPECT_TRUE(sends().empty());

    const Spool::Moved moved = spool.moveInto(db.connection());
    EXPECT_TRUE(moved.ok) << moved.error.toStdString();
    EXPECT_EQ(moved.moved, 3);
    EXPECT_EQ(moved.waiting, 0);
    EXPECT_EQ(sends(),
        (std::vector<QStringList> {
            { "13800000001", "1", QStringLiteral("你好 '1'"), QStringLiteral("成功"), "2026-01-05 09:00:01" },
            { "13800000002", "2", QStringLiteral("你好 '2'"), QStringLiteral("成功"), "2026-01-05 09:00:02" } }));
    EXPECT_EQ(
        replies(), (std::vector<QStringList> { { "13900000001", QStringLiteral("收到|1"), "2026-01-05 10:00:01" } }));
    EXPECT_TRUE(spool.pending().empty());
    EXPECT_EQ(spool.moveInto(db.connection()).moved, 0);
    EXPECT_EQ(sends().size(), 2u);
}

// A spool that an earlier run wrote, byte for byte as the file holds it: each kind's number still
// leads its row into its own table.
TEST_F(SpoolTest, AFileOfAnEarlierRunMovesEachKindIntoItsTable)
{
    auto u32 = [](QByteArray& out, quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    QByteArray file("TNDSPOOL");
    file.append(QByteArray(16, '\x5a'));
    auto entry = [&](quint8 kind, const QStringList& texts) {
        QByteArray payload;
        payload.append(char(kind));
        payload.append(char(texts.size()));
        for (const QString& text : texts) {
            const QByteArray bytes = text.toUtf8();
            payload.append(char(1));
            u32(payload, quint32(bytes.size()));
            payload.append(bytes);
        }
        u32(file, quint32(payload.size()));
        u32(file, quint32(crc32(0, reinterpret_cast<const Bytef*>(payload.constData()), uInt(payload.size()))));
        file.append(payload);
    };
    const QString t = QStringLiteral("2026-01-05 09:00:00");
    entry(1, { "u1", "1380", "1", "msg", "ok", t });
    entry(2, { "u1", "1390", "reply", "106900", t });
    entry(3, { "u1", "M1", "1", "1380", "title", "text", "a.gif", "ok", t });
    entry(4, { "u1", "F1", "1", "0.5", "010", "li", "subject", "a.tif", "ok", t });
    entry(5, { "u1", "V1", "0", "1", "1380", "0.3", "text", "a.wav", "ok", t });
    entry(6, { "F1", "010", "60", "0.5", "done", t });
    entry(7, { "V1", "1380", "30", "0.3", "done", t });
    QFile out(spool.path());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    const Spool::Moved moved = spool.moveInto(db.connection());
    ASSERT_TRUE(moved.ok) << moved.error.toStdString();
    EXPECT_EQ(moved.moved, 7);
    const struct {
        const char* query;
        QStringList row;
    } expected[] = {
        { "select mobno, msg from send", { "1380", "msg" } },
        { "select mobno, msg from backsms", { "1390", "reply" } },
        { "select snum, title from mms_list", { "M1", "title" } },
        { "select snum, faxno from Faxlist", { "F1", "010" } },
        { "select snum, vno from vlist", { "V1", "1380" } },
        { "select snum, faxno from faxlog", { "F1", "010" } },
        { "select snum, vno from vlog", { "V1", "1380" } },
    };
    for (const auto& e : expected)
        EXPECT_EQ(rows(QString::fromLatin1(e.query)), std::vector<QStringList> { e.row }) << e.query;
}

// A power cut in the middle of an append leaves a part of the last entry: it is left out, and the
// next append writes over it.
TEST_F(SpoolTest, ATornTailIsLeftOutAndWrittenOver)
{
    const struct {
        const char* name;
        std::function<void(QByteArray& file, qsizetype lastEntry)> damage;
    } cases[] = {
        { "cut inside the length", [](QByteArray& f, qsizetype at) { f.truncate(at + 2); } },
        { "cut inside the checksum", [](QByteArray& f, qsizetype at) { f.truncate(at + 6); } },
        { "cut inside the payload", [](QByteArray& f, qsizetype) { f.chop(3); } },
        { "a byte of the payload never written", [](QByteArray& f, qsizetype) { f[f.size() - 4] = '\0'; } },
        { "a length beyond the file", [](QByteArray& f, qsizetype at) { f[at + 3] = '\x7f'; } },
        { "zeros after the last entry", [](QByteArray& f, qsizetype) { f.append(QByteArray(4096, '\0')); } },
    };
    for (const auto& c : cases) {
        QFile::remove(spool.path());
        ASSERT_TRUE(spool.append({ sendEntry(1) }));
        const qsizetype lastEntry = QFile(spool.path()).size();
        ASSERT_TRUE(spool.append({ sendEntry(2) }));
        QByteArray bytes = test::readFile(spool.path());
        const bool zeros = QByteArray(c.name).startsWith("zeros");
        c.damage(bytes, lastEntry);
        test::writeFile(spool.path(), bytes);

        const std::vector<SpoolEntry> kept
            = zeros ? std::vector<SpoolEntry> { sendEntry(1), sendEntry(2) } : std::vector<SpoolEntry> { sendEntry(1) };
        EXPECT_EQ(spool.pending(), kept) << c.name;
        ASSERT_TRUE(spool.append({ sendEntry(3) })) << c.name;
        std::vector<SpoolEntry> after = kept;
        after.push_back(sendEntry(3));
        EXPECT_EQ(spool.pending(), after) << c.name;
    }
    // A header cut short held nothing that was ever reported kept.
    test::writeFile(spool.path(), "TNDSP");
    EXPECT_TRUE(spool.pending().empty());
    ASSERT_TRUE(spool.append({ replyEntry(1) }));
    EXPECT_EQ(spool.pending(), std::vector<SpoolEntry> { replyEntry(1) });
}

// The file is emptied after the commit: a crash in between leaves entries that are already rows.
TEST_F(SpoolTest, ACrashBetweenTheCommitAndTheEmptyingInsertsNothingTwice)
{
    ASSERT_TRUE(spool.append({ sendEntry(1), replyEntry(1) }));
    const QByteArray beforeMove = test::readFile(spool.path());
    ASSERT_TRUE(spool.moveInto(db.connection()).ok);
    test::writeFile(spool.path(), beforeMove); // the emptying never reached the disk
    EXPECT_EQ(spool.moveInto(db.connection()).moved, 0);

    test::writeFile(spool.path(), beforeMove);
    ASSERT_TRUE(spool.append({ sendEntry(2) })); // written after the moved ones, in the same file
    const Spool::Moved moved = spool.moveInto(db.connection());
    EXPECT_EQ(moved.moved, 1);
    EXPECT_EQ(sends().size(), 2u);
    EXPECT_EQ(replies().size(), 1u);
    EXPECT_TRUE(spool.pending().empty());
}

TEST_F(SpoolTest, EntriesWaitWhileTheDatabaseCannotTakeThem)
{
    const struct {
        const char* name;
        std::function<std::function<void()>()> block; // returns the release
    } cases[] = {
        { "a writer holds the file",
            [&] {
                auto lock = std::make_shared<test::DatabaseLock>(db.file());
                EXPECT_TRUE(lock->held());
                return [lock] { lock->release(); };
            } },
        { "an exclusive lock",
            [&] {
                auto lock = std::make_shared<test::DatabaseLock>(db.file(), QStringLiteral("BEGIN EXCLUSIVE"));
                EXPECT_TRUE(lock->held());
                return [lock] { lock->release(); };
            } },
        { "a full disk",
            [&] {
                QSqlDatabase c = db.connection();
                QSqlQuery q(c);
                EXPECT_TRUE(q.exec(QStringLiteral("VACUUM"))); // no free page left to reuse
                q.exec(QStringLiteral("PRAGMA page_count"));
                q.next();
                const int pages = q.value(0).toInt();
                q.finish();
                EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
                return [c] { QSqlQuery(c).exec(QStringLiteral("PRAGMA max_page_count = 1073741823")); };
            } },
    };
    for (const auto& c : cases) {
        QFile::remove(spool.path());
        sql::execute(db.connection(), QStringLiteral("delete from send"));
        // Enough text to need pages beyond the file's own.
        std::vector<SpoolEntry> entries;
        for (int i = 0; i < 40; ++i)
            entries.push_back(sms::sendRecordEntry(QStringLiteral("u1"), QString(2000, QLatin1Char('1')), i,
                QStringLiteral("m"), QStringLiteral("成功"), QStringLiteral("2026-01-05 09:00:00")));
        ASSERT_TRUE(spool.append(entries));

        const std::function<void()> release = c.block();
        const Spool::Moved refused = spool.moveInto(db.connection());
        EXPECT_FALSE(refused.ok) << c.name;
        EXPECT_FALSE(refused.error.isEmpty()) << c.name;
        EXPECT_EQ(refused.moved, 0) << c.name;
        EXPECT_EQ(refused.waiting, 40) << c.name;
        EXPECT_EQ(spool.pending().size(), 40u) << c.name;
        release();

        const Spool::Moved moved = spool.moveInto(db.connection());
        EXPECT_TRUE(moved.ok) << c.name << ": " << moved.error.toStdString();
        EXPECT_EQ(moved.moved, 40) << c.name;
        EXPECT_EQ(sends().size(), 40u) << c.name;
    }
}

TEST_F(SpoolTest, AFileThatIsNoSpoolIsSetAsideNotWrittenOver)
{
    test::writeFile(spool.path(), QByteArray(100, 'x'));
    EXPECT_TRUE(spool.pending().empty());
    ASSERT_TRUE(spool.append({ sendEntry(1) }));
    EXPECT_EQ(spool.pending(), std::vector<SpoolEntry> { sendEntry(1) });
    const QStringList aside = QDir(folder.path()).entryList({ QStringLiteral("db.spool.damaged-*") });
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(test::readFile(folder.file(aside.first())), QByteArray(100, 'x'));

    // A spool that cannot be written says so.
    QFile::remove(spool.path());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("db.spool")));
    QString error;
    EXPECT_FALSE(spool.append({ sendEntry(2) }, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A damaged entry in the middle of the file (after a kill, a bad sector) costs only itself: the
// entries after it are kept, its bytes go aside to "db.spool.damaged" (added to, never written
// over), and the move tells that it found damage.
TEST_F(SpoolTest, ADamagedEntryCostsOnlyItselfAndIsKeptAside)
{
    const struct {
        const char* name;
        int entry; // 1-based, of six
        int offset; // in the entry, from its length field
        bool oneMoreSend; // an append before the move
    } cases[] = {
        { "a byte of the payload of entry 3", 3, 12, false },
        { "the length of entry 3", 3, 1, false },
        { "the checksum of entry 3", 3, 5, false },
        { "a byte of the first entry, then one more send", 1, 10, true },
    };
    qint64 asideBefore = 0;
    for (const auto& c : cases) {
        QFile::remove(spool.path());
        ASSERT_TRUE(sql::execute(db.connection(), QStringLiteral("delete from send")));
        std::vector<qint64> starts;
        for (int i = 1; i <= 6; ++i) {
            starts.push_back(QFileInfo(spool.path()).size() ? QFileInfo(spool.path()).size() : 24);
            ASSERT_TRUE(spool.append({ sendEntry(i) })) << c.name;
        }
        starts.push_back(QFileInfo(spool.path()).size());
        QByteArray bytes = test::readFile(spool.path());
        const qint64 at = starts[c.entry - 1];
        const QByteArray damagedEntry = [&] {
            QByteArray e = bytes.mid(at, starts[c.entry] - at);
            e[c.offset] = char(e[c.offset] ^ 0x5a);
            return e;
        }();
        bytes.replace(at, damagedEntry.size(), damagedEntry);
        test::writeFile(spool.path(), bytes);

        std::vector<SpoolEntry> kept;
        for (int i = 1; i <= 6; ++i)
            if (i != c.entry)
                kept.push_back(sendEntry(i));
        EXPECT_EQ(spool.pending(), kept) << c.name;
        if (c.oneMoreSend) {
            ASSERT_TRUE(spool.append({ sendEntry(7) })) << c.name;
            kept.push_back(sendEntry(7));
            EXPECT_EQ(spool.pending(), kept) << c.name;
        }

        const Spool::Moved moved = spool.moveInto(db.connection());
        EXPECT_TRUE(moved.ok) << c.name;
        EXPECT_EQ(moved.moved, int(kept.size())) << c.name;
        EXPECT_EQ(moved.damaged, 1) << c.name;
        EXPECT_EQ(sends().size(), kept.size()) << c.name;
        EXPECT_TRUE(spool.pending().empty()) << c.name;
        // The damaged bytes are added after those of the cases before.
        const QByteArray aside = test::readFile(spool.damagedPath());
        EXPECT_EQ(aside.size(), asideBefore + damagedEntry.size()) << c.name;
        EXPECT_EQ(aside.mid(asideBefore), damagedEntry) << c.name;
        asideBefore = aside.size();
    }
    // A move of a sound file leaves the damaged bytes alone and reports none.
    ASSERT_TRUE(spool.append({ sendEntry(8) }));
    EXPECT_EQ(spool.moveInto(db.connection()).damaged, 0);
    EXPECT_EQ(QFileInfo(spool.damagedPath()).size(), asideBefore);
}

// A charged request is announced by an intent before it goes out. Its answer settles it with the
// row to keep (or none); an intent no job holds any more (the run was killed while the request was
// out) goes in as its own row; one still open outlives a move, alone in the renewed file.
TEST_F(SpoolTest, AnIntentBecomesARowOnlyWhenNoAnswerSettlesIt)
{
    auto record = [](int n, const char* tag) {
        return sms::sendRecordEntry(QStringLiteral("u1"), QStringLiteral("1380000000%1").arg(n), 1, QStringLiteral("m"),
            QString::fromUtf8(tag), QStringLiteral("2026-01-05 09:00:00"));
    };
    auto tags = [&] { return rows(QStringLiteral("select mobno, tag from send order by sid")); };

    // A killed run's intent, not settled: it is its own row.
    ASSERT_TRUE(spool.append({ SpoolEntry::intent(QStringLiteral("killed"), record(1, "结果未知")) }));
    const QString accepted = spool.openIntent(record(2, "结果未知"));
    const QString refused = spool.openIntent(record(3, "结果未知"));
    const QString inFlight = spool.openIntent(record(4, "结果未知"));
    ASSERT_FALSE(accepted.isEmpty());
    ASSERT_FALSE(refused.isEmpty());
    ASSERT_NE(accepted, refused);
    ASSERT_EQ(Spool::settle(db, accepted, record(2, "成功")), Spool::Kept::Spooled);
    ASSERT_EQ(Spool::settle(db, refused, std::nullopt), Spool::Kept::Spooled);
    ASSERT_TRUE(spool.append({ replyEntry(1) }));

    Spool::Moved moved = spool.moveInto(db.connection());
    EXPECT_TRUE(moved.ok) << moved.error.toStdString();
    EXPECT_EQ(moved.moved, 3);
    EXPECT_EQ(tags(),
        (std::vector<QStringList> {
            { "13800000001", QStringLiteral("结果未知") }, { "13800000002", QStringLiteral("成功") } }));
    EXPECT_EQ(replies().size(), 1u);
    // The request still out keeps its intent, and nothing else stays.
    EXPECT_EQ(spool.pending(), (std::vector<SpoolEntry> { SpoolEntry::intent(inFlight, record(4, "结果未知")) }));
    EXPECT_EQ(spool.moveInto(db.connection()).moved, 0);

    // Its answer comes after the move.
    ASSERT_EQ(Spool::settle(db, inFlight, record(4, "成功")), Spool::Kept::Spooled);
    moved = spool.moveInto(db.connection());
    EXPECT_EQ(moved.moved, 1);
    EXPECT_EQ(tags().back(), (QStringList { "13800000004", QStringLiteral("成功") }));
    EXPECT_TRUE(spool.pending().empty());

    // A job that gives up its intent without an answer leaves the row of an unknown outcome.
    const QString given = spool.openIntent(record(5, "结果未知"));
    EXPECT_EQ(spool.moveInto(db.connection()).moved, 0);
    spool.abandonIntent(given);
    EXPECT_EQ(spool.moveInto(db.connection()).moved, 1);
    EXPECT_EQ(tags().back(), (QStringList { "13800000005", QStringLiteral("结果未知") }));
    EXPECT_EQ(tags().size(), 4u);

    // A settlement the spool cannot take goes straight into the database, and the intent is then
    // passed over.
    const QString aside = spool.openIntent(record(6, "结果未知"));
    const QByteArray withIntent = test::readFile(spool.path());
    QFile::remove(spool.path());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("db.spool")));
    EXPECT_EQ(Spool::settle(db, aside, record(6, "成功")), Spool::Kept::Stored);
    ASSERT_TRUE(QDir(folder.path()).rmdir(QStringLiteral("db.spool")));
    test::writeFile(spool.path(), withIntent);
    EXPECT_EQ(spool.moveInto(db.connection()).moved, 0);
    EXPECT_EQ(tags().back(), (QStringList { "13800000006", QStringLiteral("成功") }));
    EXPECT_EQ(tags().size(), 5u);
}
