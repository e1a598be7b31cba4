/*
 * Tests IniFile on files and texts of many shapes: load or parse reads them whatever the encoding
 * or line ending, value looks names up without regard to case, and setValue followed by save or
 * toText writes them back. A save keeps comments, unknown keys and key order, rewrites an existing
 * key on its own line, appends a new key after its section's last key, and adds a missing section.
 * Text goes out as GBK with CRLF line endings.
 */
#include "common/inifile.h"
#include "common/text.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

using namespace tandrel;
using tandrel::test::readFile;
using tandrel::test::writeFile;

TEST(IniFile, MissingFileGivesDefaults)
{
    test::TempFolder dir;
    IniFile ini;
    // load reports the missing file, yet value still returns the caller's default.
    EXPECT_FALSE(ini.load(dir.file("pelto.ini")));
    EXPECT_EQ(ini.value("config", "agentcode", "PELTO"), "PELTO");
    EXPECT_FALSE(ini.contains("login", "uid"));
}

TEST(IniFile, RoundTripInGbkKeepsUnknownKeysAndComments)
{
    test::TempFolder dir;
    const QString path = dir.file("pelto.ini");
    writeFile(
        path, toGbk(QStringLiteral("; kept\r\n[config]\r\ncop=天德 热线\r\nmine=keep me\r\n\r\n[other]\r\nx=1\r\n")));
    IniFile ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.value("CONFIG", "Cop"), QStringLiteral("天德 热线")); // names match without regard to case
    ini.setValue("config", "lasttxt", QStringLiteral("您好，明天见"));
    ini.setValue("login", "uid", QStringLiteral("张三"));
    // An existing key keeps its place; the expected text below shows cop rewritten where it stood
    // and lasttxt added after mine.
    ini.setValue("config", "cop", QStringLiteral("新的"));
    ASSERT_TRUE(ini.save(path));

    const QByteArray bytes = readFile(path);
    // Chinese text in GBK is not valid UTF-8, so this check tells the two encodings apart.
    EXPECT_FALSE(isValidUtf8(bytes)) << "written as GBK, not UTF-8";
    const QString text = fromGbk(bytes);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("; kept\r\n[config]\r\ncop=新的\r\nmine=keep me\r\nlasttxt=您好，明天见\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[other]\r\nx=1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[login]\r\nuid=张三\r\n")));

    IniFile again;
    again.load(path);
    EXPECT_EQ(again.value("config", "lasttxt"), QStringLiteral("您好，明天见"));
    EXPECT_EQ(again.value("login", "uid"), QStringLiteral("张三"));
}

TEST(IniFile, ReadsHandWrittenFilesOfEveryShape)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "utf8 with LF", QByteArray("[login]\nuid=李四\n") },
        { "utf8 with BOM and CRLF", QByteArray("\xEF\xBB\xBF[login]\r\nuid=李四\r\n") },
        { "gbk", toGbk(QStringLiteral("[login]\r\nuid=李四\r\n")) },
        { "broken lines around",
            QByteArray("garbage line\n[unclosed\n=novalue\n[login]\n  uid =  李四  \nnoequals\n") },
    };
    for (const Case& c : cases) {
        IniFile ini;
        // decodeText picks UTF-8 or GBK per case and drops the byte-order mark, so the same lookup
        // works on all four.
        ini.parse(decodeText(c.bytes));
        EXPECT_EQ(ini.value("login", "uid"), QStringLiteral("李四")) << c.name;
    }
}

TEST(IniFile, InvalidGbkBytesDoNotStopTheRest)
{
    IniFile ini;
    // Bytes that are not valid GBK spoil only their own value; the following line still reads.
    ini.parse(decodeText(QByteArray("[config]\r\ncop=\xFF\xFE\x81\r\nagentcode=ABC\r\n")));
    EXPECT_EQ(ini.value("config", "agentcode"), "ABC");
}

TEST(IniFile, ValuesStayOnOneLine)
{
    IniFile ini;
    ini.setValue("config", "lasttxt", QStringLiteral("a\r\nb\nc"));
    IniFile again;
    again.parse(ini.toText());
    // Each line-break character becomes one space: "\r\n" gives two and "\n" one, so "a\r\nb\nc"
    // reads back as "a  b c".
    EXPECT_EQ(again.value("config", "lasttxt"), QStringLiteral("a  b c"));
    // One key only, so no part of the value came back as a line of its own.
    EXPECT_EQ(again.keys("config").size(), 1);
}
