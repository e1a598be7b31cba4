/*
 * Tests reply splitting and GBK URL encoding. SplitReply is checked against a table of edge cases
 * and against large input, and UrlEncode against fixed expected strings. The one-buffer UrlEncode
 * and formBody are compared with appending reference versions defined here, fed seeded random
 * text. Any change to the encoders must keep matching those references.
 */
#include "client/service/reply.h"
#include "common/http.h"
#include "common/text.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace tandrel;

namespace {
struct SplitCase {
    const char* name;
    QString text;
    QChar delimiter;
    QStringList fields;
};
} // namespace

TEST(SplitReply, Cases)
{
    // Per the table, spaces inside or around a field become carets instead of being trimmed, and
    // tabs, line breaks and control characters end a field. Line breaks after a delimiter are
    // skipped, while a space there becomes a caret. Double quotes protect delimiters, a doubled
    // quote stands for one quote, and an unclosed quote runs to the end.
    const SplitCase cases[] = {
        { "line breaks around are skipped", QStringLiteral("\r\n000|x\r\n"), '|', { "000", "x" } },
        { "spaces around are not trimmed here", QStringLiteral(" 000|x "), '|', { "^000", "x^" } },
        { "space becomes caret", QStringLiteral("000|a b|c"), '|', { "000", "a^b", "c" } },
        { "empty text has no fields", QString(), '|', {} },
        { "only line breaks", QStringLiteral("\r\n\t"), '|', {} },
        { "only delimiters", QStringLiteral("||"), '|', { "", "", "" } },
        { "two delimiters give an empty field", QStringLiteral("a||b"), '|', { "a", "", "b" } },
        { "trailing delimiter gives an empty field", QStringLiteral("000|"), '|', { "000", "" } },
        { "leading delimiter", QStringLiteral("|x"), '|', { "", "x" } },
        { "tab ends a field", QStringLiteral("a\tb|c"), '|', { "a", "b", "c" } },
        { "line breaks end fields", QStringLiteral("13800138000\r\n13900139000\n"), ',',
            { "13800138000", "13900139000" } },
        { "blanks after a delimiter are skipped", QStringLiteral("a,\r\n b"), ',', { "a", "^b" } },
        { "quoted field keeps the delimiter", QStringLiteral("\"a|b\"|c"), '|', { "a|b", "c" } },
        { "doubled quote is one quote", QStringLiteral("\"say \"\"hi\"\"\"|x"), '|', { "say^\"hi\"", "x" } },
        { "quote left open runs to the end", QStringLiteral("\"abc|def"), '|', { "abc|def" } },
        { "empty quoted field", QStringLiteral("\"\"|x"), '|', { "", "x" } },
        { "backslash records", QStringLiteral("n1|10|0.1|ok\\n2|0|0|busy"), '\\', { "n1|10|0.1|ok", "n2|0|0|busy" } },
        { "control characters", QStringLiteral("a\x01\x02|b"), '|', { "a", "b" } },
        { "chinese text", QStringLiteral("000|您好 世界"), '|', { "000", "您好^世界" } },
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitReply(c.text, c.delimiter), c.fields) << c.name;
}

TEST(SplitReply, NulAndHugeRepliesDoNotHang)
{
    QString withNul = QStringLiteral("a|b");
    withNul.insert(1, QChar(0));
    // A NUL inside the text must neither hang the scan nor leave it with no fields.
    EXPECT_FALSE(SplitReply(withNul, '|').isEmpty());

    QString big;
    for (int i = 0; i < 200000; ++i)
        big += QStringLiteral("13800138000,");
    const QStringList fields = SplitReply(big, ',');
    // Each of the 200000 numbers is followed by a comma, giving 200001 fields with the last one
    // empty, as in the trailing-delimiter case.
    EXPECT_EQ(fields.size(), 200001);
    EXPECT_EQ(fields.last(), QString());
}

TEST(UrlEncode, EncodesGbkBytes)
{
    // "中" is two GBK bytes, hence two escapes, and a space goes as %20, never as '+'.
    EXPECT_EQ(UrlEncode(QStringLiteral("a b/中")), QStringLiteral("a%20b%2F%D6%D0"));
    EXPECT_EQ(UrlEncode(QStringLiteral("AZaz09-._")), QStringLiteral("AZaz09-._"));
    EXPECT_EQ(UrlEncode(QStringLiteral("&=+%?#'\"")), QStringLiteral("%26%3D%2B%25%3F%23%27%22"));
    EXPECT_EQ(UrlEncode(QStringLiteral("2026-01-05 09:30")), QStringLiteral("2026-01-05%2009%3A30"));
    EXPECT_EQ(UrlEncode(QStringLiteral("😀")), QStringLiteral("%3F")) << "what GBK cannot carry goes as its replacement";
    EXPECT_EQ(UrlEncode(QString()), QString());
}

namespace {

// The encodings as first written, a character and a field at a time: what the one-buffer versions
// must keep giving.
QString urlEncodeByAppending(const QString& value)
{
    // Bytes of the GBK form pass unchanged only in the set A-Z, a-z, 0-9, '-', '.' and '_'. A
    // space becomes %20, and any other byte becomes '%' plus two uppercase hex digits, high nibble
    // first, so '/' (0x2F) gives "%2F".
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (char c : toGbk(value)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.'
            || c == '_')
            out += QLatin1Char(c);
        else if (c == ' ')
            out += QLatin1String("%20");
        else
            out += QString(QLatin1Char('%')) + QLatin1Char(hex[u >> 4]) + QLatin1Char(hex[u & 15]);
    }
    return out;
}

QByteArray formBodyByAppending(const QStringList& fields)
{
    if (fields.isEmpty())
        return QByteArray();
    // A single field is used as it stands; with several, each is followed by '&'. The joined text
    // goes through trimmed before GBK conversion, so formBody must match whatever that does with
    // the final '&'.
    QString body = fields.size() == 1 ? fields.first() : QString();
    if (fields.size() > 1)
        for (const QString& f : fields)
            body += f + QLatin1Char('&');
    return toGbk(trimmed(body));
}

} // namespace

TEST(UrlEncode, OneBufferEncodingsMatchTheAppendingOnes)
{
    // Seed 13 makes every run draw the same 3000 inputs, so a failure reported at index i can be
    // reproduced.
    QRandomGenerator random(13);
    // The pool mixes unreserved and reserved ASCII, a line break, NUL, DEL, CJK and fullwidth
    // characters, and the two halves of a surrogate pair. The halves are drawn independently, so
    // they often appear unpaired.
    const char16_t pool[] = { u'1', u'a', u'Z', u' ', u'-', u'.', u'_', u'~', u'%', u'&', u'=', u'\n', u'\0', 0x7F,
        0x4E2D, 0xFF0C, 0xD83D, 0xDE00 };
    auto text = [&](int maxLength) {
        QString t;
        // bounded(maxLength + 1) gives lengths from 0 to maxLength inclusive, so empty text is
        // drawn too.
        const int length = int(random.bounded(maxLength + 1));
        for (int k = 0; k < length; ++k)
            t += QChar(pool[random.bounded(int(std::size(pool)))]);
        return t;
    };
    for (int i = 0; i < 3000; ++i) {
        const QString value = text(30);
        ASSERT_EQ(UrlEncode(value), urlEncodeByAppending(value)) << i;
        QStringList fields;
        // Zero to four fields, covering the empty and single-field branches as well as joining.
        const int n = int(random.bounded(5));
        for (int f = 0; f < n; ++f)
            fields << text(8);
        ASSERT_EQ(formBody(fields), formBodyByAppending(fields)) << i;
    }
}
