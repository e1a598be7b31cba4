#include "common/text.h"

#include <gtest/gtest.h>

using namespace tandrel;

TEST(Text, TrimmedRemovesControlCharactersAndSpacesOnly)
{
    EXPECT_EQ(trimmed(QStringLiteral("\t\r\n 000|x \x01")), QStringLiteral("000|x"));
    EXPECT_EQ(trimmed(QStringLiteral("　全角　")), QStringLiteral("　全角　")); // ideographic space is above 32
    EXPECT_EQ(trimmed(QString()), QString());
}

TEST(Text, GbkCarriesChineseAndReplacesWhatItCannot)
{
    EXPECT_EQ(toGbk(QStringLiteral("中")), QByteArray("\xD6\xD0"));
    EXPECT_EQ(toGbk(QStringLiteral("a😀b")), QByteArray("a?b")); // one emoji, one replacement
    EXPECT_EQ(fromGbk(QByteArray("\xD6\xD0\xCE\xC4")), QStringLiteral("中文"));
}

TEST(Text, DecodeByDeclaredCharsetThenUtf8ThenGbk)
{
    const QByteArray gbk("\xD6\xD0");
    EXPECT_EQ(decodeText(gbk, "gb2312"), QStringLiteral("中"));
    EXPECT_EQ(decodeText(gbk), QStringLiteral("中")) << "not valid UTF-8, so GBK";
    EXPECT_EQ(decodeText(QStringLiteral("中").toUtf8()), QStringLiteral("中"));
    EXPECT_EQ(decodeText(QStringLiteral("中").toUtf8(), "utf-8"), QStringLiteral("中"));
    EXPECT_EQ(charsetOf("text/html; charset=\"GBK\""), "GBK");
    EXPECT_EQ(charsetOf("text/plain"), QString());
}
