// The install journal: a run cut short between any two moves of its backup and install steps is
// undone at the next start, leaving every file of the application whole.
#include "tests/updater/updaterfixture.h"
#include "tools/servicesim/updateserver.h"
#include "updater/installfiles.h"
#include "updater/installjournal.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace tandrel;
using namespace tandrel::updater;
using test::readFile;
using test::writeFile;

namespace {

// The application's own files with their bytes: everything but the updater's work folders.
std::map<QString, QByteArray> appFiles(const UpdaterPaths& paths)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(paths.appFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(paths.appFolder).relativeFilePath(path);
        if (!rel.startsWith(QLatin1String("updatedir/")) && !rel.startsWith(QLatin1String("backup/")))
            out[rel] = readFile(path);
    }
    return out;
}

} // namespace

class Journal : public test::UpdaterFixture {
protected:
    // Three files with a previous copy (one of them packed, one in a sub-folder) and a new one;
    // brokenPacked: the packed download is not a zlib stream, so the install fails and rolls back.
    void prepare(bool brokenPacked)
    {
        QDir(paths.appFolder).removeRecursively();
        QDir().mkpath(paths.appFolder);
        writeAppFile(QStringLiteral("one.txt"), "old one");
        writeAppFile(QStringLiteral("readme.txt"), "old readme");
        writeAppFile(QStringLiteral("data/two.txt"), "old two");
        writeAppFile(QStringLiteral("keep.dat"), "not listed");
        ASSERT_TRUE(PrepareFolders(paths));
        const QString u = paths.updateFolder();
        writeFile(u + QStringLiteral("one.txt.ok"), "new one");
        writeFile(u + QStringLiteral("readme.txt.ok"),
            brokenPacked ? QByteArray("not zlib") : QByteArray::fromStdString(servicesim::packQdx("new readme")));
        writeFile(u + QStringLiteral("two.txt.ok"), "new two");
        writeFile(u + QStringLiteral("fresh.txt.ok"), "new fresh");
    }
    const std::vector<DownloadItem> items = {
        { QStringLiteral("one.txt"), QStringLiteral("http://127.0.0.1/one.txt"), QString(), {} },
        { QStringLiteral("readme.txt"), QStringLiteral("http://127.0.0.1/readme.qdx"), QString(), {} },
        { QStringLiteral("two.txt"), QStringLiteral("http://127.0.0.1/two.txt"), QStringLiteral("data/"), {} },
        { QStringLiteral("fresh.txt"), QStringLiteral("http://127.0.0.1/fresh.txt"), QStringLiteral("new/"), {} },
    };
    // The backup and install steps as the run makes them, cut short before move number `stopAt`.
    // Returns whether they were cut short.
    bool backupAndInstall(int stopAt)
    {
        InstallJournal journal(paths);
        journal.stopAfter = stopAt;
        EXPECT_TRUE(journal.begin());
        const BackupOutcome backup = BackupFiles(paths, items, &journal);
        if (journal.stopped())
            return true;
        EXPECT_TRUE(backup.ok);
        InstallFiles(paths, items, backup.moved, 1 << 20, nullptr, &journal);
        if (journal.stopped())
            return true;
        journal.finish();
        return false;
    }
};

TEST_F(Journal, ACutBetweenAnyTwoMovesIsUndoneAtTheNextStart)
{
    for (const bool broken : { false, true }) {
        prepare(broken);
        const auto before = appFiles(paths);
        std::map<QString, QByteArray> finished;
        int moves = 0;
        // One cut before each move, until a run gets through whole.
        for (int stopAt = 0;; ++stopAt) {
            SCOPED_TRACE((broken ? "failing install, cut before move " : "cut before move ") + std::to_string(stopAt));
            prepare(broken);
            const bool cut = backupAndInstall(stopAt);
            if (!cut) {
                moves = stopAt;
                finished = appFiles(paths);
                EXPECT_FALSE(QFileInfo::exists(paths.updateFolder() + kJournalName));
                break;
            }
            ASSERT_TRUE(QFileInfo::exists(paths.updateFolder() + kJournalName));
            newRun(); // the next start
            EXPECT_FALSE(QFileInfo::exists(paths.updateFolder() + kJournalName)) << "undone, the journal goes";
            EXPECT_EQ(appFiles(paths), before) << "every file is back as it was";
            EXPECT_TRUE(QFileInfo::exists(paths.updateFolder() + QStringLiteral("one.txt.ok")))
                << "the downloads stay for the next run";
            if (stopAt > 20) {
                ADD_FAILURE() << "the run never got through";
                break;
            }
        }
        if (broken) {
            EXPECT_EQ(moves, 3 + 1 + 3) << "backup, one install, three put back";
            EXPECT_EQ(finished, before);
        } else {
            EXPECT_EQ(moves, 3 + 4);
            EXPECT_EQ(finished.at(QStringLiteral("readme.txt")), "new readme");
            EXPECT_EQ(finished.at(QStringLiteral("new/fresh.txt")), "new fresh");
            EXPECT_EQ(finished.at(QStringLiteral("data/two.txt")), "new two");
        }
    }
}

TEST_F(Journal, AProcessKilledBetweenTwoMovesLeavesWhatTheNextStartUndoes)
{
    // As above, but the process dies at the cut (SIGKILL: no destructor, no buffer flushed).
    for (int stopAt : { 2, 4, 6 }) {
        SCOPED_TRACE("killed before move " + std::to_string(stopAt));
        prepare(false);
        const auto before = appFiles(paths);
        const pid_t child = fork();
        if (child == 0) {
            if (backupAndInstall(stopAt))
                raise(SIGKILL);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_TRUE(RecoverUnfinishedInstall(paths));
        EXPECT_EQ(appFiles(paths), before);
        EXPECT_FALSE(QFileInfo::exists(paths.updateFolder() + kJournalName));
    }
}

TEST_F(Journal, AJournalThatLeadsOutsideIsPassedOver)
{
    test::TempFolder outside;
    writeFile(outside.file(QStringLiteral("victim.txt")), "outside");
    QDir().mkpath(paths.updateFolder());
    writeFile(paths.updateFolder() + kJournalName,
        "tandrel install journal 1\nM ..%2Fhome.txt " + QFile::encodeName(outside.file(QStringLiteral("victim.txt")))
            + "\nM a.txt ../../victim.txt\n");
    EXPECT_TRUE(RecoverUnfinishedInstall(paths));
    EXPECT_EQ(readFile(outside.file(QStringLiteral("victim.txt"))), "outside");
    EXPECT_FALSE(QFileInfo::exists(paths.updateFolder() + kJournalName));

    // A move that cannot be undone (its folder is a file now) keeps the journal, and no new run
    // starts moving files over it.
    writeAppFile(QStringLiteral("sub"), "a file where a folder was");
    writeAppFile(QStringLiteral("b.txt"), "moved");
    writeFile(paths.updateFolder() + kJournalName, "tandrel install journal 1\nM sub/a.txt b.txt\n");
    EXPECT_TRUE(RecoverUnfinishedInstall(paths));
    EXPECT_TRUE(QFileInfo::exists(paths.updateFolder() + kJournalName));
    InstallJournal journal(paths);
    EXPECT_FALSE(journal.begin());
}
