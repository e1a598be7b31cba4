#include "client/service/reply.h"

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
    EXPECT_FALSE(SplitReply(withNul, '|').isEmpty());

    QString big;
    for (int i = 0; i < 200000; ++i)
        big += QStringLiteral("13800138000,");
    const QStringList fields = SplitReply(big, ',');
    EXPECT_EQ(fields.size(), 200001);
    EXPECT_EQ(fields.last(), QString());
}

TEST(UrlEncode, EncodesGbkBytes)
{
    EXPECT_EQ(UrlEncode(QStringLiteral("a b/中")), QStringLiteral("a%20b%2F%D6%D0"));
    EXPECT_EQ(UrlEncode(QStringLiteral("AZaz09-._")), QStringLiteral("AZaz09-._"));
    EXPECT_EQ(UrlEncode(QStringLiteral("&=+%?#'\"")), QStringLiteral("%26%3D%2B%25%3F%23%27%22"));
    EXPECT_EQ(UrlEncode(QStringLiteral("2026-01-05 09:30")), QStringLiteral("2026-01-05%2009%3A30"));
    EXPECT_EQ(UrlEncode(QStringLiteral("😀")), QStringLiteral("%3F")) << "what GBK cannot carry goes as its replacement";
    EXPECT_EQ(UrlEncode(QString()), QString());
}
