#include "common/text.h"

#include <QRandomGenerator>
#include <QStringEncoder>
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

namespace {

// The encoding one character at a time that toGbk must keep giving, byte for byte.
QByteArray gbkOneByOne(const QString& text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Default);
    QByteArray out;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringView piece = QStringView(text).mid(i, len);
        QByteArray bytes = encoder.encode(piece);
        if (encoder.hasError() || bytes.isEmpty() || (bytes == "?" && piece != u"?")) {
            encoder = QStringEncoder("GBK", QStringConverter::Flag::Default);
            out.append('?');
        } else {
            out.append(bytes);
        }
        i += len;
    }
    return out;
}

} // namespace

TEST(Text, GbkOfEveryCharacterAndOfMixedTextsIsTheOneByOneEncoding)
{
    // Every character of the basic plane in one text, and again with the cache warm.
    QString all;
    for (int c = 0; c < 0x10000; ++c)
        if (!QChar::isSurrogate(char32_t(c)))
            all += QChar(char16_t(c));
    ASSERT_EQ(toGbk(all), gbkOneByOne(all));
    ASSERT_EQ(toGbk(all), gbkOneByOne(all));

    // Mixed texts; surrogates come in pairs (an emoji) or alone at the end.
    QRandomGenerator random(7);
    const QString pool[] = { "1", "a", "?", " ", QString(QChar(0)), "\x7F", QString(QChar(0x80)), "¤", "中", "文", "？",
        "€", QString(QChar(0xE000)), "😀", "𠀀" };
    for (int i = 0; i < 5000; ++i) {
        QString text;
        const int length = int(random.bounded(24));
        for (int k = 0; k < length; ++k)
            text += pool[random.bounded(int(std::size(pool)))];
        if (i % 7 == 0)
            text += QChar(0xD83D);
        ASSERT_EQ(toGbk(text), gbkOneByOne(text)) << i;
    }
    EXPECT_EQ(toGbk(QStringLiteral("ab\U0001F600")), QByteArray("ab?"));
    EXPECT_EQ(toGbk(QString()), QByteArray());
    // A high surrogate without its low half is one "?"; the character after it stays.
    EXPECT_EQ(toGbk(QString(QChar(0xD800)) + QStringLiteral("中a")),
        QByteArray("?\xD6\xD0"
                   "a"));
    EXPECT_EQ(toGbk(QStringLiteral("a") + QChar(0xDC00) + QChar(0xD800)), QByteArray("a??"));
}
