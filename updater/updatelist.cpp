/*
 * Reads the update list into download items while keeping every listed name and folder within the
 * application folder. SplitUrl takes a URL apart. isSafeFileName, safeLocalDir and staysInside
 * each check one part of an entry's path. ParseUpdateList applies those checks together with
 * noLinkBelow and the own-file check, and refuses any entry that fails. For an accepted entry it
 * compares the local file's version, or failing that its modification time, with the list's values
 * to decide whether a download is needed.
 */
#include "updater/updatelist.h"

#include "updater/safefs.h"
#include "updater/versioncheck.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tandrel::updater {

UrlParts SplitUrl(const QString& url)
{
    UrlParts parts;
    if (url.isEmpty())
        return parts;
    QString rest = url;
    if (rest.contains(QLatin1String("http://")))
        rest = rest.mid(7);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    parts.host = slash < 0 ? rest : rest.left(slash);
    // The segment after the last slash: "h/a/b.ini" gives "b.ini". A URL with no slash, such as
    // "host", leaves lastSegment empty, and isSafeFileName refuses an empty name.
    if (slash >= 0)
        parts.lastSegment = rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1);
    return parts;
}

bool isSafeFileName(const QString& name)
{
    // Separators of both systems, NUL and ":" (as in a drive prefix "C:") are all refused, so a
    // name can only ever be one entry of its folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0))
        && !name.contains(QLatin1Char(':'));
}

std::optional<QString> safeLocalDir(const QString& localDir)
{
    QString dir = localDir.trimmed();
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty or blank localdir means the application folder itself: an empty string, not a
    // refusal.
    if (dir.isEmpty())
        return QString();
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // Absolute paths are refused, including a backslash path such as "\\x", which became "/x"
    // above.
    if (dir.startsWith(QLatin1Char('/')) || drive.match(dir).hasMatch() || dir.contains(QChar(0)))
        return std::nullopt;
    QStringList kept;
    // Example: ".\\data\\.\\x\\" becomes "./data/./x/", its "." parts are dropped, and the result
    // is "data/x/". A single ".." anywhere refuses the whole folder, even "a/../a".
    for (const QString& part : dir.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            kept << part;
    }
    return kept.isEmpty() ? QString() : kept.join(QLatin1Char('/')) + QLatin1Char('/');
}

bool staysInside(const QString& folder, const QString& path)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist has no canonical path, so nothing can be inside it.
    if (root.isEmpty())
        return false;
    // Resolve the deepest part that exists; what is still to be created cannot be a link.
    QString existing = QDir::cleanPath(path);
    QString pending;
    // Walks up to the deepest existing entry. A dangling link does not "exist" but does stop the
    // walk. Example: with only the application folder present, "app/new/sub/f.dll" leaves pending
    // "/new/sub/f.dll" and existing "app".
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        // The walk reached the top, or a path with no slash, without finding anything that exists.
        if (slash <= 0)
            return false;
        pending = existing.mid(slash) + pending;
        existing = existing.left(slash);
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        return false; // a dangling link
    const QString full = resolved + pending;
    // The check against root plus "/" keeps "/app2" from passing as inside "/app".
    return full == root || full.startsWith(root + QLatin1Char('/'));
}

namespace {

bool isOwnFile(const QString& path, const QStringList& ownFiles)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString& own : ownFiles) {
        if (own.isEmpty())
            continue;
        const QString ownClean = QDir::cleanPath(own);
        if (clean.compare(ownClean, Qt::CaseInsensitive) == 0)
            return true;
        // An own entry ending in "/" is a folder and also covers everything below it.
        if (own.endsWith(QLatin1Char('/')) && clean.startsWith(ownClean + QLatin1Char('/'), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

ParsedList ParseUpdateList(const IniFile& list, const QString& appFolder, const QDateTime& now, bool requireDigest,
    const std::function<void()>& progress, const QStringList& ownFiles)
{
    ParsedList out;
    const QStringList sections = list.sections();
    out.sectionCount = int(sections.size());
    QStringList seen;
    for (const QString& section : sections) {
        // A name listed twice reads the first section's keys both times: one download of it is all
        // there is, and two threads on the same N.tmp would write over each other.
        if (seen.contains(section, Qt::CaseInsensitive)) {
            if (progress)
                progress();
            continue;
        }
        seen << section;
        const QString loadUrl = list.value(section, QStringLiteral("loadurl")).trimmed();
        const QString rawDir = list.value(section, QStringLiteral("localdir"));
        // A section without a URL is never a download, so it needs no check at all.
        if (!loadUrl.isEmpty()) {
            const std::optional<QString> localDir = safeLocalDir(rawDir);
            // When localDir is empty (nullopt), localPath stays empty, but the check below refuses
            // the entry before localPath is used.
            const QString localPath = localDir ? appFolder + *localDir + section : QString();
            // A folder on the way that is a link is refused even when it points back inside: the
            // install never moves anything through a link.
            if (!isSafeFileName(section) || !localDir || !staysInside(appFolder, localPath)
                || !noLinkBelow(appFolder, *localDir) || isOwnFile(localPath, ownFiles)) {
                // Refused as unsafe: missingDigest stays false.
                out.refused.push_back({ section, false });
            } else if (requireDigest && list.value(section, QStringLiteral("sha256")).trimmed().isEmpty()) {
                out.refused.push_back({ section, true });
            } else {
                bool needed = false;
                const QString localVersion = GetFileVersionText(localPath);
                if (localVersion != kNoVersionInfo) {
                    const QString serverVersion
                        = list.value(section, QStringLiteral("version"), QStringLiteral("0.0.0.0"));
                    needed = compareVersionTexts(localVersion, serverVersion) < 0;
                } else {
                    // With no date, the server time is "now", so an existing file is replaced only
                    // when its time lies in the future.
                    QDateTime serverTime = now;
                    // "datetime=" with nothing after it reads as no date at all, as an ini date always has.
                    const QString dateText = list.value(section, QStringLiteral("datetime")).trimmed();
                    if (!dateText.isEmpty()) {
                        const std::optional<QDateTime> t = parseListDateTime(dateText);
                        if (!t) {
                            out.readError = true;
                            // The first bad date ends the parse: later sections are not read, and
                            // items found so far are returned.
                            return out;
                        }
                        serverTime = *t;
                    }
                    const QFileInfo local(localPath);
                    needed = !local.exists() || serverTime > local.lastModified();
                }
                if (needed) {
                    // The digest is stored lower-case so it compares against lower-case hex.
                    out.items.push_back({ section, loadUrl, *localDir,
                        list.value(section, QStringLiteral("sha256")).trimmed().toLower() });
                }
            }
        }
        // Refused and skipped sections count too, so progress reaches the section count.
        if (progress)
            progress();
    }
    return out;
}

} // namespace tandrel::updater
