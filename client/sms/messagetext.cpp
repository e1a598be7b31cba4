/*
 * Cleans the text typed into the send window, keeps the caret behind the same characters across
 * that cleaning, and measures the cleaned text into billed parts. It also cuts text to a length
 * without splitting a surrogate pair, and converts the last sent text between its stored and
 * displayed forms.
 */
#include "client/sms/messagetext.h"

#include "common/text.h"

namespace tandrel {

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

} // namespace

int characterCount(const QString& text)
{
    // A character outside the basic plane (an emoji) is one character, not two code units.
    int n = 0;
    // Only low surrogates are skipped, so a pair counts once, and a lone low surrogate counts
    // nothing.
    for (QChar c : text)
        n += c.isLowSurrogate() ? 0 : 1;
    return n;
}

QString cleanMessageText(const QString& text)
{
    QString out = trimmed(text);
    out.replace(QLatin1Char('\''), QLatin1Char('"'));
    out.removeIf(isLineBreak);
    return out;
}

int cleanedCaretPosition(const QString& text, int caret)
{
    caret = qBound(0, caret, int(text.size()));
    // Characters before the caret that survive: line breaks go, and so does a blank lead-in.
    QString before = text.left(caret);
    before.removeIf(isLineBreak);
    int lead = 0;
    // Code units of 32 or less at the start are counted as the dropped lead-in. The result is
    // capped at the cleaned length, so a caret among trailing blanks lands at the end.
    while (lead < before.size() && before.at(lead).unicode() <= 32)
        ++lead;
    return qMin(int(before.size()) - lead, int(cleanMessageText(text).size()));
}

MessageMeasure measureMessage(const QString& cleanedText, int maxLength, const QString& maxLengthText)
{
    MessageMeasure m;
    m.characters = characterCount(cleanedText);
    // With maxLength 70, a 100-character text goes out in parts of 67, which is (100-1)/67+1 = 2
    // parts. A 60-character text stays one part of 70.
    if (m.characters > maxLength && maxLength > kLongSmsPartSize) {
        m.partSize = kLongSmsPartSize;
        m.partSizeText = QString::number(kLongSmsPartSize);
    } else {
        m.partSize = maxLength;
        m.partSizeText = maxLengthText;
        if (maxLength < kLongSmsPartSize)
            m.note = QStringLiteral("个字计费，长短信按%1个字计费").arg(maxLength);
    }
    // This guards the division when the part size is zero or negative.
    const int size = qMax(1, m.partSize);
    m.parts = m.characters == 0 ? 0 : (m.characters - 1) / size + 1;
    return m;
}

QString leftCharacters(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    int n = limit;
    // Example: limit 5 with a high surrogate at index 4 returns 4 code units.
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

QString lastTextForDisplay(const QString& stored)
{
    QString text = trimmed(stored);
    text.remove(QLatin1Char('\n'));
    // Line feeds go first, so a stored "\r\n" shows as a single ",".
    text.replace(QLatin1Char('\r'), QLatin1Char(','));
    return text;
}

QString lastTextForStorage(const QString& text)
{
    QString out = trimmed(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral(","));
    out.replace(QLatin1Char('\r'), QLatin1Char(','));
    out.replace(QLatin1Char('\n'), QLatin1Char(','));
    return out;
}

} // namespace tandrel
