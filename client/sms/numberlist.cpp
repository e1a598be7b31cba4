#include "client/sms/numberlist.h"

#include "client/service/reply.h"
#include "common/text.h"

#include <algorithm>

namespace tandrel {

QStringList splitNumberList(const QString& text)
{
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    return SplitReply(compact, QLatin1Char(','));
}

int countEntries(const QString& text)
{
    return int(splitNumberList(text).size());
}

int countLines(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const int breaks = int(text.count(QLatin1Char('\n')));
    return text.endsWith(QLatin1Char('\n')) ? breaks : breaks + 1;
}

QStringList listLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isValidEntry(const QString& entry, const QString& firstCharacters, int minLength)
{
    return entry.size() >= minLength && firstCharacters.contains(entry.at(0));
}

namespace {

// Character by character without regard to the case of the letters A to Z.
int compareText(const QString& a, const QString& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = pa[i].unicode();
        char16_t cb = pb[i].unicode();
        if (ca >= u'a' && ca <= u'z')
            ca -= 32;
        if (cb >= u'a' && cb <= u'z')
            cb -= 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

QStringList removeDuplicateLines(QStringList lines)
{
    // Equal lines must end up side by side, so lines that compare equal without regard to case are
    // ordered exactly among themselves.
    std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        const int c = compareText(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

QString numberFileText(const QByteArray& bytes)
{
    QString text = decodeText(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace tandrel
