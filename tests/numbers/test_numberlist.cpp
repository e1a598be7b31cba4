#include "client/numbers/numberlist.h"
#include "client/service/reply.h"
#include "common/text.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <string>

using namespace tandrel;
using namespace std::string_literals;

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
    EXPECT_EQ(splitNumberList(text), SplitReply(QStringLiteral("\"a\"\"b\",13800,,x\n"), QLatin1Char(',')));
    EXPECT_EQ(splitNumberList(text),
        (QStringList { QStringLiteral("a\"b"), QStringLiteral("13800"), QString(), QStringLiteral("x") }));
}

TEST(NumberList, LineCountIgnoresOnlyAFinalEmptyLine)
{
    EXPECT_EQ(countLines(QString()), 0);
    EXPECT_EQ(countLines(QStringLiteral("a")), 1);
    EXPECT_EQ(countLines(QStringLiteral("a\n")), 1);
    EXPECT_EQ(countLines(QStringLiteral("a\n\nb\n")), 3);
    EXPECT_EQ(countLines(QStringLiteral("\n")), 1);
}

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

TEST(NumberList, TextFilesInUtf8AndGbk)
{
    const QString text = QStringLiteral("13800138000 张三\r\n13900139000\r李四\n");
    const QString expected = QStringLiteral("13800138000 张三\n13900139000\n李四\n");
    EXPECT_EQ(numberFileText(text.toUtf8()), expected);
    EXPECT_EQ(numberFileText(toGbk(text)), expected);
    EXPECT_EQ(numberFileText(QByteArray("\xEF\xBB\xBF") + text.toUtf8()), expected);
}

namespace {

// Random texts over the characters that matter to the rules: separators and blanks, quotes, code 0,
// letters of both cases, Chinese, the characters around the sort key's limit, and digits.
QString randomText(QRandomGenerator& random, const std::u16string& alphabet, int maxLength)
{
    const int length = int(random.bounded(maxLength + 1));
    QString text(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        text[i] = QChar(alphabet[size_t(random.bounded(int(alphabet.size())))]);
    return text;
}

// Up to 29 bytes from the pool.
template <size_t N> QByteArray randomBytes(QRandomGenerator& random, const char (&pool)[N])
{
    QByteArray bytes(int(random.bounded(30)), Qt::Uninitialized);
    for (char& b : bytes)
        b = pool[random.bounded(int(N - 1))];
    return bytes;
}

// Long lists as the count's block scan sees them: numbers, entries and blank runs longer than a
// block, Chinese and other characters beyond Latin-1, and now and then a character that needs the
// full rule (space, comma, quote, code 0), so that the scan stops and starts again at every place
// in a block.
QString randomList(QRandomGenerator& random, int pieces)
{
    const QString special[] = { " ", ",", ", ", ",,", "\"1,2\"", "\"a\" \"b\"", QString(QChar(0)),
        QString(QChar(0)) + "\n", "\n,", " \n", "\"", ",\n" };
    QString text;
    for (int i = 0; i < pieces; ++i) {
        switch (random.bounded(8)) {
        case 0:
            text += QString(int(random.bounded(1, 40)), QChar(u"\n\r\t\x01\x1F"[random.bounded(5)]));
            break;
        case 1:
            text += QString(int(random.bounded(1, 60)), QChar(u"7\u4E2D+\u010A\uFF0C\u2020"[random.bounded(6)]));
            break;
        case 2:
            text += special[random.bounded(int(std::size(special)))];
            break;
        default:
            text += QString::number(13000000000LL + random.bounded(999999999)) + QLatin1Char('\n');
        }
    }
    return text;
}

} // namespace

TEST(NumberListEquivalence, CountInPlaceMatchesTheSplitRule)
{
    QRandomGenerator random(20261213);
    const std::u16string alphabet = u"0123456789  \"\",,\t\n\r;^a\u4E2D\u00A0\x01\0 "s;
    // Mostly digits too: long entries, with separators and quotes now and then.
    const std::u16string digits = u"01234567890123456789012345678901234567890123456789\n ,\"\0+\u4E2D"s;
    for (int i = 0; i < 30000; ++i) {
        const QString text
            = i % 2 ? randomText(random, digits, 200) : randomText(random, alphabet, i % 3 == 0 ? 8 : 40);
        ASSERT_EQ(countEntries(text), int(splitNumberList(text).size())) << text.toStdU16String().size();
    }
    for (int i = 0; i < 3000; ++i) {
        const QString text = randomList(random, int(random.bounded(1, 60)));
        ASSERT_EQ(countEntries(text), int(splitNumberList(text).size())) << text.toStdString();
    }
    // Plain numbers, the whole list in blocks, with one line of each kind at the end.
    QString numbers;
    for (int i = 0; i < 5000; ++i)
        numbers += QString::number(13000000000LL + random.bounded(999999999)) + QLatin1Char('\n');
    for (const char* last : { "", "1", "12345678901234567", " 1", "1,", "\"1\n2\"", "1\n\n", ",1" }) {
        const QString text = numbers + QLatin1String(last);
        EXPECT_EQ(countEntries(text), int(splitNumberList(text).size())) << last;
    }
}

TEST(NumberListEquivalence, FileCountOnTheBytesMatchesTheCountOfTheText)
{
    QRandomGenerator random(1213);
    QList<QByteArray> inputs = {
        QByteArray(), QByteArray("\xEF\xBB\xBF"),
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\n1"), // both marks dropped
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF\n1"), // the third one is an entry
        QByteArray("1\r\n\r2\r,\r"),
        // Not UTF-8 (read as GBK): surrogates, overlong forms, beyond U+10FFFF, cut sequences.
        QByteArray("1\n\xED\xA0\x80\n2"), QByteArray("\xC0\x80,1"), QByteArray("\xF4\x90\x80\x80 1\n"),
        QByteArray("1\n\xE4\xB8"),
        QByteArray("\xEF\xBF\xBF\n\xF0\x9F\x98\x80"), // a noncharacter and an emoji are UTF-8
    };
    for (int i = 0; i < 2000; ++i)
        inputs << randomBytes(random, "\r\n13a \",\xD6\xD0\xE4\xB8\xAD\xEF\xBB\xBF\x80\xFF");
    for (int i = 0; i < 1000; ++i) {
        const QString text = randomList(random, int(random.bounded(1, 80)));
        inputs << text.toUtf8() << toGbk(text) << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }
    for (const QByteArray& bytes : inputs)
        ASSERT_EQ(countFileEntries(bytes), countEntries(numberFileText(bytes))) << bytes.toHex().toStdString();
}

TEST(NumberListEquivalence, DuplicateRemovalOnTheTextMatchesTheLineList)
{
    QRandomGenerator random(4711);
    // Short alphabets give many equal lines and long shared prefixes; the characters 0xFD to 0x100
    // sit around the key's limit.
    const std::u16string alphabets[] = {
        u"aAbB\n"s,
        u"0123\n\n"s,
        u"aAzZ 09\n\u00FD\u00FE\u00FF\u0100\u4E2D\0\t\""s,
        u"13\n"s,
    };
    for (const auto& alphabet : alphabets) {
        for (int i = 0; i < 3000; ++i) {
            const QString text = randomText(random, alphabet, i % 10 == 0 ? 400 : 60);
            ASSERT_EQ(removeDuplicateLinesFromText(text), removeDuplicateLines(listLines(text)).join(QLatin1Char('\n')))
                << text.toStdString();
        }
    }
    // Numbers longer than the key, many of them repeated.
    QStringList numbers;
    for (int i = 0; i < 50000; ++i)
        numbers << QString::number(13800000000LL + random.bounded(20000) * 7);
    const QString text = numbers.join(QLatin1Char('\n')) + QLatin1Char('\n');
    EXPECT_EQ(removeDuplicateLinesFromText(text), removeDuplicateLines(listLines(text)).join(QLatin1Char('\n')));
}

TEST(NumberListEquivalence, FileTextDecodedOnceMatchesTheTwoStepReading)
{
    const auto twoSteps = [](const QByteArray& bytes) {
        QString text = decodeText(bytes);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    };
    const QString sample = QStringLiteral("13800138000 张三\r\n\r\r\n李四\n😀\r");
    QList<QByteArray> inputs = {
        QByteArray(),
        sample.toUtf8(),
        toGbk(sample),
        QByteArray("\xEF\xBB\xBF") + sample.toUtf8(),
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF") + sample.toUtf8(),
        QByteArray("\xEF\xBB\xBF"),
        QByteArray("1380\r"),
        sample.toUtf8().chopped(1) + "\xE4\xB8", // cut inside a character: not UTF-8
        QByteArray("\xC0\x80 overlong\r\n"),
    };
    QRandomGenerator random(99);
    for (int i = 0; i < 2000; ++i)
        inputs << randomBytes(random, "\r\n13a\xD6\xD0\xE4\xB8\xAD\xEF\xBB\xBF\x80\xFF");
    for (const QByteArray& bytes : inputs)
        ASSERT_EQ(numberFileText(bytes), twoSteps(bytes)) << bytes.toHex().toStdString();
}
