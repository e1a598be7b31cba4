// A database file that cannot be used is never silent, and a spare copy is only used when sound.
#include "client/store/database.h"
#include "client/store/databasecheck.h"
#include "client/store/sql.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tandrel::test {
namespace {

// A sound database of several pages with one row per number in `send`.
void makeDatabase(const QString& path, int rows)
{
    // Opening through Database, not a bare connection, is what gives a new file the send table
    // that the inserts below write to.
    Database db(path);
    QSqlDatabase c = db.connection();
    // All inserts share one transaction, so a few thousand rows reach the file in one commit
    // rather than one per row.
    sql::execute(c, QStringLiteral("begin"));
    for (int i = 0; i < rows; ++i)
        sql::execute(c, QStringLiteral("insert into send (uid, mobno, num, msg, tag) values (?, ?, ?, ?, ?)"),
            { QStringLiteral("u"), QString::number(13800000000LL + i), 1, QStringLiteral("text %1").arg(i),
                QStringLiteral("成功") });
    sql::execute(c, QStringLiteral("commit"));
}

// Cutting a real database to half its length keeps its start but loses later pages. With 3000 rows
// this is the case the check reports as Damaged, while a file of arbitrary bytes is NotADatabase.
void truncateToHalf(const QString& path)
{
    QFile f(path);
    // An ASSERT in a void helper returns only from the helper, so the calling test keeps running
    // after a failure here.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() / 2));
}

// Gives the count from send, or -1 when the query gives no row. Because it opens through Database,
// a file created in place reads as 0, not as an error.
int rowsIn(const QString& path)
{
    Database db(path);
    const auto rows = sql::fetchAll(db.connection(), QStringLiteral("select count(*) from send")).rows;
    return rows.empty() ? -1 : rows[0][0].toInt();
}

TEST(DatabaseCheck, WhatIsWrongWithAFile)
{
    TempFolder folder;
    const QString sound = folder.file("sound.db");
    makeDatabase(sound, 3);
    const QString garbage = folder.file("garbage.db");
    // 5000 repeated bytes give a file that is neither empty nor a database, which separates
    // NotADatabase from Empty.
    writeFile(garbage, QByteArray(5000, 'x'));
    const QString truncated = folder.file("truncated.db");
    makeDatabase(truncated, 3000);
    truncateToHalf(truncated);
    // A directory carrying a database file's name covers NotAFile.
    QDir(folder.path()).mkdir("folder.db");
    writeFile(folder.file("empty.db"), QByteArray());

    struct Case {
        QString path;
        DatabaseHealth::State state;
    };
    const Case cases[] = {
        { sound, DatabaseHealth::State::Usable },
        { folder.file("missing.db"), DatabaseHealth::State::Missing },
        { folder.file("empty.db"), DatabaseHealth::State::Empty },
        { garbage, DatabaseHealth::State::NotADatabase },
        { truncated, DatabaseHealth::State::Damaged },
        { folder.file("folder.db"), DatabaseHealth::State::NotAFile },
    };
    for (const Case& c : cases) {
        const DatabaseHealth health = checkDatabaseFile(c.path);
        EXPECT_EQ(int(health.state), int(c.state)) << c.path.toStdString() << " " << health.detail.toStdString();
        // Text is expected for every state except Usable and Missing, so a missing file raises no
        // message here.
        EXPECT_EQ(databaseProblemText(health, c.path).isEmpty(),
            health.state == DatabaseHealth::State::Usable || health.state == DatabaseHealth::State::Missing);
    }
}

TEST(DatabaseCheck, AnUnusableFileIsReportedAndKeptAsideOnlyWhenTheUserSaysSo)
{
    // Each kind gets its own folder, so the set-aside copy from one kind cannot be counted for
    // another.
    for (const char* kind : { "garbage", "truncated", "folder" }) {
        SCOPED_TRACE(kind);
        TempFolder folder;
        const QString path = folder.file("db.db");
        if (QByteArray(kind) == "garbage")
            writeFile(path, "not a database at all");
        else if (QByteArray(kind) == "truncated") {
            makeDatabase(path, 3000);
            truncateToHalf(path);
        } else
            QDir(folder.path()).mkdir("db.db");

        // Left as it is: said once, nothing moved.
        RecordingDialogs dialogs;
        // No leaves the file as found: the one warning is shown and the path must still exist
        // afterwards.
        dialogs.answers.enqueue(Dialogs::Answer::No);
        EXPECT_FALSE(checkDatabaseAtStart(path, dialogs).usable());
        ASSERT_EQ(dialogs.shown.size(), 1);
        // The message quotes the path in native separators, as the user would look for it.
        EXPECT_TRUE(dialogs.shown[0].text.contains(QDir::toNativeSeparators(path))) << "where the file is";
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Warning);
        EXPECT_TRUE(QFileInfo::exists(path));

        // Kept aside: a new database in its place, the damaged one still there under another name.
        dialogs.clear();
        // Yes moves the unusable entry aside under a db.db.damaged- name and leaves a fresh
        // database in its place. The test below shows nothing exists at the path after the check
        // itself.
        dialogs.answers.enqueue(Dialogs::Answer::Yes);
        EXPECT_TRUE(checkDatabaseAtStart(path, dialogs).usable());
        EXPECT_FALSE(QFileInfo::exists(path));
        // AllEntries is needed so the renamed directory of the folder kind is found as well as
        // renamed files.
        const QStringList aside = QDir(folder.path()).entryList({ "db.db.damaged-*" }, QDir::AllEntries);
        EXPECT_EQ(aside.size(), 1);
        // 0 rather than -1 shows the new file already has the send table.
        EXPECT_EQ(rowsIn(path), 0) << "the new database has its tables";
    }
}

// The spare copy is db.bak beside db.db in the same folder.
TEST(DatabaseCheck, OnlyASoundSpareCopyIsTaken)
{
    TempFolder folder;
    const QString path = folder.file("db.db");
    writeFile(path, "garbage");
    makeDatabase(folder.file("db.bak"), 5);
    RecordingDialogs dialogs;
    // With a sound spare the dialog has three buttons, and Yes takes the spare.
    dialogs.answers.enqueue(Dialogs::Answer::Yes); // the spare copy
    EXPECT_EQ(int(checkDatabaseAtStart(path, dialogs).state), int(DatabaseHealth::State::Usable));
    EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::YesNoCancel);
    // 5 rows means the spare's contents now sit at db.db, while the spare itself is kept.
    EXPECT_EQ(rowsIn(path), 5);
    EXPECT_TRUE(QFileInfo::exists(folder.file("db.bak"))) << "the spare copy stays";

    // A damaged spare is never offered, and never moved in at start for a missing database.
    TempFolder other;
    makeDatabase(other.file("db.bak"), 3000);
    truncateToHalf(other.file("db.bak"));
    writeFile(other.file("db.db"), "garbage");
    dialogs.clear();
    dialogs.answers.enqueue(Dialogs::Answer::No);
    checkDatabaseAtStart(other.file("db.db"), dialogs);
    // Only YesNo appears when the spare is damaged, so there is no choice to take it.
    EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::YesNo);
    QFile::remove(other.file("db.db"));
    // The database is missing and the spare is damaged, so nothing may be put at db.db.
    prepareDatabaseFile(other.path());
    EXPECT_FALSE(QFileInfo::exists(other.file("db.db")));
    EXPECT_TRUE(QFileInfo::exists(other.file("db.bak")));

    // A sound one takes the place of a missing database, as before.
    TempFolder third;
    makeDatabase(third.file("db.bak"), 2);
    // A sound spare with no db.db gives db.db its 2 rows before any check runs.
    prepareDatabaseFile(third.path());
    EXPECT_EQ(rowsIn(third.file("db.db")), 2);
}

TEST(DatabaseCheck, AnEmptyFileBesideASoundSpareReachesTheMessage)
{
    TempFolder folder;
    const QString path = folder.file("db.db");
    makeDatabase(folder.file("db.bak"), 7);
    writeFile(path, QByteArray());
    // prepareDatabaseFile acts only when db.db is absent. An empty file is left for
    // checkDatabaseAtStart, which can then offer the spare.
    prepareDatabaseFile(folder.path());
    EXPECT_EQ(QFileInfo(path).size(), 0) << "nothing is moved in over a file that is there";

    RecordingDialogs dialogs;
    dialogs.answers.enqueue(Dialogs::Answer::Yes); // the spare copy
    EXPECT_EQ(int(checkDatabaseAtStart(path, dialogs).state), int(DatabaseHealth::State::Usable));
    ASSERT_EQ(dialogs.shown.size(), 1);
    // The message shows the file's size and names the spare it offers.
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("0 字节")));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("db.bak")));
    EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::YesNoCancel);
    EXPECT_EQ(rowsIn(path), 7);
}

TEST(DatabaseCheck, OnlyARegularSpareWithThisProgramsTablesIsMovedIn)
{
    // A link to a sound database elsewhere: db.db would point out of the folder.
    TempFolder elsewhere;
    makeDatabase(elsewhere.file("real.db"), 4);
    TempFolder linked;
    // db.bak is a symbolic link, so taking it would make db.db lead to a file in another folder.
    ASSERT_TRUE(QFile::link(elsewhere.file("real.db"), linked.file("db.bak")));
    // Another program's database: sound, but none of these tables.
    TempFolder foreign;
    {
        const QString name = QStringLiteral("foreign");
        {
            // A named connection lets it be removed afterwards. The inner scope destroys the
            // QSqlDatabase handle first, since Qt warns when removeDatabase runs while a handle is
            // still alive.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(foreign.file("db.bak"));
            ASSERT_TRUE(db.open());
            // send exists here but with other columns, so the file is a sound SQLite database yet
            // not one of this program's.
            QSqlQuery(db).exec(QStringLiteral("create table send (id integer, body text)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    for (const TempFolder* folder : { &linked, &foreign }) {
        SCOPED_TRACE(folder->path().toStdString());
        EXPECT_FALSE(spareIsUsable(folder->file("db.bak")));
        prepareDatabaseFile(folder->path());
        // exists follows links, so a link with a missing target would read as absent; isSymLink
        // also rules out a link being created.
        EXPECT_FALSE(QFileInfo::exists(folder->file("db.db")) || QFileInfo(folder->file("db.db")).isSymLink());
        EXPECT_TRUE(QFileInfo::exists(folder->file("db.bak")));

        // Nor offered for a damaged database.
        writeFile(folder->file("db.db"), "garbage");
        RecordingDialogs dialogs;
        dialogs.answers.enqueue(Dialogs::Answer::No);
        checkDatabaseAtStart(folder->file("db.db"), dialogs);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::YesNo);
    }
    EXPECT_EQ(rowsIn(elsewhere.file("real.db")), 4) << "the linked file is untouched";
}

TEST(DatabaseCheck, AReadOnlyDatabaseIsSaidAndNotReplaced)
{
    // The superuser can write a file whatever its mode, so the read-only setup would not hold.
    if (geteuid() == 0)
        GTEST_SKIP() << "file modes do not bind the superuser";
    TempFolder folder;
    const QString path = folder.file("db.db");
    makeDatabase(path, 3);
    const QByteArray before = readFile(path);
    // Owner-read only makes the sound file unwritable without damaging it.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    prepareDatabaseFile(folder.path());
    // The byte comparison shows prepareDatabaseFile did not swap in a writable copy.
    EXPECT_EQ(readFile(path), before) << "not replaced by a writable copy";
    EXPECT_FALSE(QFileInfo(path).isWritable());
    RecordingDialogs dialogs;
    // No answer is queued, because the read-only case shows a message without asking anything.
    EXPECT_EQ(int(checkDatabaseAtStart(path, dialogs).state), int(DatabaseHealth::State::ReadOnly));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("无法保存")));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace
} // namespace tandrel::test
