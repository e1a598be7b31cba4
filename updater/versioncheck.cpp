/*
 * Reads version notes of local files, compares version texts as four dot-separated numbers with a
 * text-order fallback, and parses the list's date texts in two formats.
 */
#include "updater/versioncheck.h"

#include "common/versionnote.h"

#include <QStringList>
#include <vector>

namespace tandrel::updater {
namespace {

std::optional<std::vector<quint64>> versionParts(const QString& text)
{
    // "1.2" gives 1, 2, 0, 0; five pieces, an empty piece as in "1..2", or a non-number piece
    // gives nothing.
    const QStringList pieces = text.trimmed().split(QLatin1Char('.'));
    if (pieces.size() > 4)
        return std::nullopt;
    std::vector<quint64> parts;
    for (const QString& piece : pieces) {
        bool ok = false;
        const quint64 v = piece.toULongLong(&ok);
        if (!ok || piece.isEmpty() || !piece.at(0).isDigit())
            return std::nullopt;
        parts.push_back(v);
    }
    parts.resize(4, 0);
    return parts;
}

} // namespace

QString GetFileVersionText(const QString& path)
{
    const std::optional<QString> note = readVersionNote(path);
    // A note of only spaces counts as no version.
    if (!note || note->trimmed().isEmpty())
        return kNoVersionInfo;
    return note->trimmed();
}

int compareVersionTexts(const QString& a, const QString& b)
{
    const auto pa = versionParts(a);
    const auto pb = versionParts(b);
    if (pa && pb) {
        for (size_t i = 0; i < 4; ++i) {
            if ((*pa)[i] != (*pb)[i])
                return (*pa)[i] < (*pb)[i] ? -1 : 1;
        }
        return 0;
    }
    // Not four numbers: by character code, a prefix being the smaller.
    return QString::compare(a, b, Qt::CaseSensitive);
}

std::optional<QDateTime> parseListDateTime(const QString& text)
{
    const QString t = text.trimmed();
    // The formats are tried in order and the first valid parse wins.
    for (const QString& format : { QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy/M/d H:mm:ss") }) {
        const QDateTime d = QDateTime::fromString(t, format);
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

} // namespace tandrel::updater
