/*
 * Checks readVersionNote against real files. The client executable's note must equal the build's
 * version string, and the updater must carry a note. Text, a broken ELF header, a missing or empty
 * file, a folder, a half-copied executable and a system binary must all yield no value.
 */
#include "common/versionnote.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tandrel;

TEST(VersionNote, ReadsTheNoteOfOurExecutables)
{
    // value_or turns a missing note into an empty string, so a failure shows up as a mismatch
    // rather than a throw.
    EXPECT_EQ(readVersionNote(QStringLiteral(TANDREL_CLIENT_EXE)).value_or(QString()), QStringLiteral(TANDREL_VERSION));
    EXPECT_TRUE(readVersionNote(QStringLiteral(TANDREL_UPDATER_EXE)).has_value());
}

TEST(VersionNote, FilesWithoutOneHaveNone)
{
    test::TempFolder dir;
    test::writeFile(dir.file("text.exe"), "not an executable");
    // The literal is split so the hex escape ends at 7f instead of taking the E with it, seven
    // bytes in all.
    QByteArray truncatedElf("\x7f"
                            "ELF\x02\x01\x01",
        7);
    truncatedElf.append(QByteArray(80, '\xff'));
    test::writeFile(dir.file("broken"), truncatedElf);
    EXPECT_FALSE(readVersionNote(dir.file("text.exe")).has_value());
    EXPECT_FALSE(readVersionNote(dir.file("broken")).has_value());
    EXPECT_FALSE(readVersionNote(dir.file("missing")).has_value());
    test::writeFile(dir.file("empty"), QByteArray());
    EXPECT_FALSE(readVersionNote(dir.file("empty")).has_value());
    EXPECT_FALSE(readVersionNote(dir.path()).has_value()) << "a folder";
    // Our own executable cut before its section table: the table would lie beyond the end.
    QFile exe(QStringLiteral(TANDREL_CLIENT_EXE));
    ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
    // Half of the real executable keeps a valid start, so only the out-of-range table can make the
    // read fail.
    test::writeFile(dir.file("cut"), exe.read(exe.size() / 2));
    EXPECT_FALSE(readVersionNote(dir.file("cut")).has_value());
    EXPECT_FALSE(readVersionNote(QStringLiteral("/bin/sh")).has_value()) << "an ELF file of someone else";
}
