/*
 * Checks how a typed message is cleaned, where the caret lands after cleaning, and how the result
 * is counted and billed in parts. Each test runs a table of inputs through one function and names
 * the failing input.
 */
#include "client/sms/messagetext.h"

#include <gtest/gtest.h>

using namespace tandrel;

// Only outer whitespace is trimmed, while line breaks go wherever they are, so spaces around a
// removed break stay. A single quote becomes a double quote.
TEST(MessageText, CleaningTrimsTurnsQuotesAndJoinsLines)
{
    const struct {
        const char* input;
        const char* cleaned;
    } cases[] = {
        { "", "" },
        { "   \t\r\n", "" },
        { "第一行\r\n第二行", "第一行第二行" },
        { "a\nb\rc", "abc" },
        { "it's", "it\"s" },
        { "hello ", "hello" },
        { "  a b  ", "a b" },
        { "a \n b", "a  b" }, // spaces between characters stay, only the break goes
        { "100% & + = \"ok\"", "100% & + = \"ok\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanMessageText(QString::fromUtf8(c.input)), QString::fromUtf8(c.cleaned)) << c.input;
}

// In "x\r\n\r\ny" the caret at 5 sits just before y. The four break characters go, which leaves 1.
TEST(MessageText, CaretStaysBehindTheSameCharacters)
{
    const struct {
        const char* text;
        int caret;
        int expected;
    } cases[] = {
        { "ab\ncd", 3, 2 }, // after a pasted break: between b and c
        { "ab\ncd", 5, 4 }, // at the end
        { "ab ", 3, 2 }, // the trailing space typed vanishes
        { "  ab", 4, 2 }, // leading blanks go
        { "a'b", 2, 2 }, // a quote is replaced in place
        { "x\r\n\r\ny", 5, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanedCaretPosition(QString::fromUtf8(c.text), c.caret), c.expected) << c.text << " @" << c.caret;
}

// At 70 a long text bills in parts of 67, so 71 and 134 characters take two parts and 135 take
// three. At 60 and 1 the size stays the allowance, and only those rows set the note. An empty text
// bills no part.
TEST(MessageText, PartSizeAndPartsFollowTheAllowance)
{
    const struct {
        int m;
        int n;
        const char* sizeText;
        int parts;
        const char* note; // nullptr: the note keeps its text
    } cases[] = {
        { 60, 0, "60", 0, "个字计费，长短信按60个字计费" },
        { 60, 60, "60", 1, "个字计费，长短信按60个字计费" },
        { 60, 61, "60", 2, "个字计费，长短信按60个字计费" },
        { 70, 70, "70", 1, nullptr },
        { 70, 71, "67", 2, nullptr },
        { 70, 134, "67", 2, nullptr },
        { 70, 135, "67", 3, nullptr },
        { 67, 67, "67", 1, nullptr },
        { 67, 200, "67", 3, nullptr },
        { 1, 3, "1", 3, "个字计费，长短信按1个字计费" },
    };
    for (const auto& c : cases) {
        const MessageMeasure m = measureMessage(QString(c.n, QLatin1Char('x')), c.m, QString::number(c.m));
        EXPECT_EQ(m.characters, c.n);
        EXPECT_EQ(m.partSizeText, QLatin1String(c.sizeText)) << c.m << "/" << c.n;
        EXPECT_EQ(m.parts, c.parts) << c.m << "/" << c.n;
        if (c.note)
            EXPECT_EQ(m.note.value_or(QString()), QString::fromUtf8(c.note)) << c.m << "/" << c.n;
        else
            EXPECT_FALSE(m.note.has_value()) << c.m << "/" << c.n;
    }
}

// The emoji is two UTF-16 units yet counts once. leftCharacters counts units, so a cut at 3 would
// fall inside the pair and stops before it, while 4 takes it whole.
TEST(MessageText, EveryCharacterCountsOneEmojiIncluded)
{
    EXPECT_EQ(measureMessage(QStringLiteral("你好, a 1!"), 70, QStringLiteral("70")).characters, 8);
    EXPECT_EQ(measureMessage(QStringLiteral("ok😀"), 70, QStringLiteral("70")).characters, 3);
    // A cut never splits the emoji's two halves.
    EXPECT_EQ(leftCharacters(QStringLiteral("ab😀"), 3), QStringLiteral("ab"));
    EXPECT_EQ(leftCharacters(QStringLiteral("ab😀"), 4), QStringLiteral("ab😀"));
}
