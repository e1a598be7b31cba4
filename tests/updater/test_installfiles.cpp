// The file work of a run: clearing the update folder, backing up and installing with rollback.
#include "tests/support/simsupport.h"
#include "tools/servicesim/updateserver.h"
#include "updater/installfiles.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tandrel;
using namespace tandrel::updater;
using test::readFile;
using test::writeFile;

namespace {

// A temporary application with its update and backup folders made by PrepareFolders; put writes a
// file of the application, creating its sub-folders first.
struct Folders {
    Folders()
    {
        paths = UpdaterPaths::fromCommandLine(dir.file(QStringLiteral("update")), {});
        EXPECT_TRUE(PrepareFolders(paths));
    }
    void put(const QString& relative, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(paths.appFolder + relative).absolutePath());
        writeFile(paths.appFolder + relative, bytes);
    }
    test::TempFolder dir;
    UpdaterPaths paths;
};

} // namespace

// ClearFolder keeps .tmp and .ok downloads, in sub-folders too, and the folders themselves, while
// other files go; x.okay is expected to stay as well, and a symbolic link into another folder is
// not entered.
TEST(ClearFolder, KeepsDownloadsAndFolders)
{
    test::TempFolder dir;
    const QString root = dir.path() + QStringLiteral("/updatedir");
    QDir().mkpath(root + QStringLiteral("/sub"));
    for (const char* name : { "a.tmp", "b.ok", "c.dat", "sub/d.ok", "sub/e.bin", "x.okay" })
        writeFile(root + QLatin1Char('/') + QLatin1String(name), "x");
    QTemporaryDir outside;
    writeFile(outside.path() + QStringLiteral("/keep.dat"), "x");
    QFile::link(outside.path(), root + QStringLiteral("/linked"));

    ClearFolder(root);

    QStringList left;
    for (const char* name : { "a.tmp", "b.ok", "c.dat", "sub/d.ok", "sub/e.bin", "x.okay", "sub" })
        if (QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(name)))
            left << QLatin1String(name);
    // c.dat and sub/e.bin are the only files removed.
    EXPECT_EQ(left, (QStringList { "a.tmp", "b.ok", "sub/d.ok", "x.okay", "sub" }));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + QStringLiteral("/keep.dat"))) << "a link is never followed";
    ClearFolder(dir.path() + QStringLiteral("/missing")); // left alone
}

TEST(InstallFiles, SecondOfThreeFailingPutsEveryPreviousCopyBack)
{
    Folders f;
    f.put(QStringLiteral("one.txt"), "old one");
    f.put(QStringLiteral("two.txt"), "old two");
    f.put(QStringLiteral("data/three.txt"), "old three");
    // A root file named like the sub-folder's three.txt must not be taken for it during backup.
    f.put(QStringLiteral("three.txt"), "a root file of the same name");
    const std::vector<DownloadItem> items = {
        { QStringLiteral("one.txt"), QStringLiteral("http://127.0.0.1/one.txt"), QString(), QString() },
        { QStringLiteral("two.txt"), QStringLiteral("http://127.0.0.1/two.qdx"), QString(), QString() },
        { QStringLiteral("three.txt"), QStringLiteral("http://127.0.0.1/three.txt"), QStringLiteral("data/"),
            QString() },
    };
    writeFile(f.paths.updateFolder() + QStringLiteral("one.txt.ok"), "new one");
    writeFile(f.paths.updateFolder() + QStringLiteral("two.txt.ok"), "not a zlib stream");
    writeFile(f.paths.updateFolder() + QStringLiteral("three.txt.ok"), "new three");

    const BackupOutcome backup = BackupFiles(f.paths, items);
    ASSERT_TRUE(backup.ok);
    // moved lists the indexes of the items whose old copy went to the backup folder; all three had
    // one.
    EXPECT_EQ(backup.moved, (std::vector<size_t> { 0, 1, 2 }));
    EXPECT_EQ(readFile(f.paths.backupFolder() + QStringLiteral("data/three.txt")), "old three");
    EXPECT_EQ(readFile(f.paths.appFolder + QStringLiteral("three.txt")), "a root file of the same name");

    QString failed;
    // With item 0 already installed, item 1 failing must put back every previous copy, item 0's
    // included, and name the failing file.
    EXPECT_FALSE(InstallFiles(f.paths, items, backup.moved, 1 << 20, &failed));
    EXPECT_EQ(failed, QStringLiteral("two.txt"));
    EXPECT_EQ(readFile(f.paths.appFolder + QStringLiteral("one.txt")), "old one");
    EXPECT_EQ(readFile(f.paths.appFolder + QStringLiteral("two.txt")), "old two");
    EXPECT_EQ(readFile(f.paths.appFolder + QStringLiteral("data/three.txt")), "old three");
    EXPECT_TRUE(QFileInfo::exists(f.paths.updateFolder() + QStringLiteral("three.txt.ok")))
        << "downloads not moved stay for the next run";
}

TEST(InstallFiles, UnpacksCreatesFoldersAndRemovesThePatchHelper)
{
    Folders f;
    f.put(QStringLiteral("updatepf.exe"), "left over");
    const std::vector<DownloadItem> items = {
        { QStringLiteral("help.txt"), QStringLiteral("http://127.0.0.1/help.QDX"), QStringLiteral("doc/en/"),
            QString() },
    };
    // An upper-case .QDX URL is unpacked as well; no backup was made, so moved is empty.
    writeFile(f.paths.updateFolder() + QStringLiteral("help.txt.ok"),
        QByteArray::fromStdString(servicesim::packQdx("help text")));
    EXPECT_TRUE(InstallFiles(f.paths, items, {}, 1 << 20));
    EXPECT_EQ(readFile(f.paths.appFolder + QStringLiteral("doc/en/help.txt")), "help text");
    EXPECT_TRUE(
        QFileInfo(f.paths.appFolder + QStringLiteral("doc/en/help.txt")).permissions().testFlag(QFileDevice::ReadOther))
        << "a new file is readable by all";
    // The download is gone once installed, and the leftover updatepf.exe in the application folder
    // is removed.
    EXPECT_FALSE(QFileInfo::exists(f.paths.updateFolder() + QStringLiteral("help.txt.ok")));
    EXPECT_FALSE(QFileInfo::exists(f.paths.appFolder + QStringLiteral("updatepf.exe")));
}

TEST(InstallFiles, AProgramStaysExecutable)
{
    Folders f;
    f.put(QStringLiteral("quorvane"), "old program");
    // Owner and user bits with group read and execute, but no group write and nothing for others,
    // so a copy with default bits would not compare equal.
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup;
    QFile::setPermissions(f.paths.appFolder + QStringLiteral("quorvane"), executable);
    const std::vector<DownloadItem> items
        = { { QStringLiteral("quorvane"), QStringLiteral("http://127.0.0.1/quorvane.qdx"), QString(), {} } };
    writeFile(f.paths.updateFolder() + QStringLiteral("quorvane.ok"),
        QByteArray::fromStdString(servicesim::packQdx("new program")));
    const BackupOutcome backup = BackupFiles(f.paths, items);
    ASSERT_TRUE(backup.ok);
    EXPECT_TRUE(InstallFiles(f.paths, items, backup.moved, 1 << 20));
    EXPECT_EQ(readFile(f.paths.appFolder + QStringLiteral("quorvane")), "new program");
    // The installed file takes the old file's permission bits, where the previous test expects a
    // fresh file to be readable by others.
    EXPECT_EQ(QFile::permissions(f.paths.appFolder + QStringLiteral("quorvane")), executable);
}

// With one argument nothing is backed up; with two, the first names the database, and db.bak in
// the backup folder holds its bytes.
TEST(BackupDatabase, OnlyWithTwoArgumentsNamingAFile)
{
    test::TempFolder dir;
    writeFile(dir.file(QStringLiteral("db.db")), "data");
    UpdaterPaths paths = UpdaterPaths::fromCommandLine(dir.file(QStringLiteral("update")), {});
    paths.arguments = { QStringLiteral("db.db") };
    BackupDatabase(paths);
    // A single argument must leave db.db where it is.
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("db.db"))));
    paths.arguments = { QStringLiteral("db.db"), QStringLiteral("list.ini") };
    BackupDatabase(paths);
    EXPECT_EQ(readFile(paths.backupFolder() + QStringLiteral("db.bak")), "data");
    paths.arguments = { QStringLiteral("../x"), QStringLiteral("list.ini") };
    BackupDatabase(paths); // nothing outside the application folder
}
