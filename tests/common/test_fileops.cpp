/*
 * Tests the folder-tree removal and the replacing move on real files: each test builds what it
 * needs in its own test::TempFolder, makes one call, then checks through QFileInfo and the file
 * contents. Removal must take nested, hidden and read-only files without following links, and the
 * move must replace its target both within one file system and across two.
 */
#include "common/fileops.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tandrel;

TEST(RemoveFolderTree, RemovesNestedTreeDepthFirst)
{
    test::TempFolder dir;
    const QString root = dir.file("backup");
    QDir().mkpath(root + "/a/b/c");
    test::writeFile(root + "/top.txt", "1");
    test::writeFile(root + "/a/b/c/deep.bin", "2");
    test::writeFile(root + "/a/.hidden", "3");
    QFile::setPermissions(root + "/a/b/c/deep.bin", QFileDevice::ReadOwner); // read-only files go too
    // The link is made before its target exists; by the time of the removal it points out of the
    // tree, so removal must delete the link itself and not what it points at.
    QFile::link(dir.file("outside.txt"), root + "/a/link");
    test::writeFile(dir.file("outside.txt"), "keep");

    removeFolderTree(root);

    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(test::readFile(dir.file("outside.txt")), "keep") << "a link's target outside the tree stays";
}

TEST(RemoveFolderTree, MissingFolderAndFileAreLeftAlone)
{
    test::TempFolder dir;
    removeFolderTree(dir.file("nothing-here"));
    test::writeFile(dir.file("plain"), "x");
    // A path that names a plain file is not a folder, so the call leaves it in place.
    removeFolderTree(dir.file("plain"));
    EXPECT_TRUE(QFileInfo::exists(dir.file("plain")));
}

TEST(MoveReplacing, ReplacesTheTarget)
{
    test::TempFolder dir;
    test::writeFile(dir.file("new"), "new");
    test::writeFile(dir.file("old"), "old");
    ASSERT_TRUE(moveReplacing(dir.file("new"), dir.file("old")));
    EXPECT_EQ(test::readFile(dir.file("old")), "new");
    EXPECT_FALSE(QFileInfo::exists(dir.file("new")));
    // A move that fails, here for a missing source, must leave the existing target untouched.
    EXPECT_FALSE(moveReplacing(dir.file("missing"), dir.file("old")));
    EXPECT_EQ(test::readFile(dir.file("old")), "new");
}

TEST(MoveReplacing, CopiesAcrossVolumes)
{
    // /dev/shm is a different file system from the temporary folder on most machines; when it is
    // not, the plain rename path is exercised instead and the result must be the same.
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "no /dev/shm";
    // QTemporaryDir deletes this folder when it goes out of scope.
    QTemporaryDir other(QStringLiteral("/dev/shm/tandrel-XXXXXX"));
    test::TempFolder dir;
    test::writeFile(other.path() + "/f", "payload");
    ASSERT_TRUE(moveReplacing(other.path() + "/f", dir.file("f")));
    EXPECT_EQ(test::readFile(dir.file("f")), "payload");
    EXPECT_FALSE(QFileInfo::exists(other.path() + "/f"));
}
