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

QStringList removeDuplicateLines(QStringList lines)
{
    // Equal lines must end up side by side, so lines that compare equal without regard to case are
    // ordered exactly among themselves.
    std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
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
