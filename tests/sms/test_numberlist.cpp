/*
 * Tests how number lists are counted, split, validated, deduplicated and decoded from files. The
 * split is checked against the reply parser, so both read quoted fields alike.
 */
#include "client/service/reply.h"
#include "client/sms/numberlist.h"
#include "common/text.h"

#include <gtest/gtest.h>

using namespace tandrel;

// Commas, line breaks and tabs separate entries, but spaces and semicolons do not. Blank lines add
// nothing, yet an empty field counts: ",," gives three and a trailing comma two.
TEST(NumberList, SplitRuleCountsEntries)
{
    const struct {
        const char* text;
        int count;
    } cases[] = {
        { "", 0 },
        { "\n\n\n", 0 },
        { "13800138000\n\n13900139000", 2 },
        { "13800138000,,13900139000", 3 },
        { "138 0013 8000", 1 },
        { "13800138000;13900139000", 1 },
        { "13800138000,", 2 },
        { "13800138000\t13900139000", 2 },
        { "  13800138000  \r\n 13900139000 \r\n", 2 },
        { "\"138,001\",13900139000", 2 }, // a quoted entry may hold a comma
        { "张三 13800138000\n李四", 2 },
        { "1\n2\n3\n4\n5", 5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(countEntries(QString::fromUtf8(c.text)), c.count) << c.text;
}

TEST(NumberList, SplitIsTheReplyCutWithSpacesRemoved)
{
    const QString text = QStringLiteral("\"a\"\"b\", 138 00,,x\n");
    // Spaces go first, then the reply cut applies: the doubled quote inside quotes becomes one,
    // the empty field stays, and the final newline adds no entry.
    EXPECT_EQ(splitNumberList(text), SplitReply(QStringLiteral("\"a\"\"b\",13800,,x\n"), QLatin1Char(',')));
    EXPECT_EQ(splitNumberList(text),
        (QStringList { QStringLiteral("a\"b"), QStringLiteral("13800"), QString(), QStringLiteral("x") }));
}

TEST(NumberList, LineCountIgnoresOnlyAFinalEmptyLine)
{
    EXPECT_EQ(countLines(QString()), 0);
    EXPECT_EQ(countLines(QStringLiteral("a")), 1);
    EXPECT_EQ(countLines(QStringLiteral("a\n")), 1);
    // Only the final empty line is dropped, so the blank line in the middle still counts.
    EXPECT_EQ(countLines(QStringLiteral("a\n\nb\n")), 3);
    EXPECT_EQ(countLines(QStringLiteral("\n")), 1);
}

// The second argument lists the allowed first characters. Nine characters fail where ten pass, and
// the fax row accepts an entry holding a comma.
TEST(NumberList, EntryValidation)
{
    const struct {
        const char* entry;
        const char* first;
        bool valid;
    } cases[] = {
        { "0123456789", "01", true },
        { "13800138000", "01", true },
        { "013800138000", "01", true },
        { "2123456789", "01", false },
        { "012345678", "01", false },
        { "", "01", false },
        { "13800138000", "0", false }, // the fax list takes only numbers beginning with 0
        { "0755,12345", "0", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidEntry(QLatin1String(c.entry), QLatin1String(c.first)), c.valid) << c.entry;
}

// Sorting ignores case and puts the upper-case form first among equals, so "ab", "Abc", "abc".
// Only exact repeats go, so "138 001" and "138001" both stay, and the empty line is kept once.
TEST(NumberList, DuplicateRemovalSortsAndKeepsOneOfEach)
{
    const struct {
        QStringList in;
        QStringList out;
    } cases[] = {
        { { "13900139000", "13800138000", "13900139000", "13800138000" }, { "13800138000", "13900139000" } },
        { {}, {} },
        { { "b", "A", "a", "B", "a", "A" }, { "A", "a", "B", "b" } }, // case apart, one of each exact line
        { { "138 001", "138001", "138001" }, { "138 001", "138001" } },
        { { "", "1", "", "1" }, { "", "1" } },
        { { "ABD", "abc", "Abc", "ab" }, { "ab", "Abc", "abc", "ABD" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(removeDuplicateLines(c.in), c.out) << c.in.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(listLines(QStringLiteral("a\nb\n")), (QStringList { "a", "b" }));
}

// UTF-8, GBK and UTF-8 with a byte-order mark all give the same text, with CRLF and a lone CR both
// turned into LF.
TEST(NumberList, TextFilesInUtf8AndGbk)
{
    const QString text = QStringLiteral("13800138000 张三\r\n13900139000\r李四\n");
    const QString expected = QStringLiteral("13800138000 张三\n13900139000\n李四\n");
    EXPECT_EQ(numberFileText(text.toUtf8()), expected);
    EXPECT_EQ(numberFileText(toGbk(text)), expected);
    EXPECT_EQ(numberFileText(QByteArray("\xEF\xBB\xBF") + text.toUtf8()), expected);
}
