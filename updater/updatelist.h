#pragma once
// The update list: an ini text naming one file per section with its folder, version, date and URL.
// Parsing it selects the files that are missing or older here; names and folders that would reach
// outside the application folder are refused.
#include "common/inifile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tandrel::updater {

struct UrlParts {
    QString host;
    QString lastSegment;
};
// Host part and last path segment of a URL ("http://h/a/b.ini" -> "h", "b.ini").
UrlParts SplitUrl(const QString& url);

// One file to download: a row of the list view.
struct DownloadItem {
    QString name; // the section name: the file's name
    QString loadUrl; // "loadurl"
    QString localDir; // "localdir" relative to the application folder, "/" separated, ending in "/" or empty
    QString sha256; // "sha256" in lower-case hex, or empty when the list gives none
    bool packed() const { return loadUrl.endsWith(QLatin1String(".qdx"), Qt::CaseInsensitive); }
};

struct RefusedEntry {
    QString name;
    bool missingDigest = false; // listed without "sha256" while the list is signed; else an unsafe name
};

struct ParsedList {
    std::vector<DownloadItem> items;
    std::vector<RefusedEntry> refused;
    int sectionCount = 0;
    bool readError = false; // a section could not be read ("datetime" not a date); items so far stay
};

// A file name from the list as it may be used: one name, no folder, not "." or "..".
bool isSafeFileName(const QString& name);
// "localdir" made relative and "/" separated ("data\\" -> "data/"); nothing when it is absolute or
// holds "..".
std::optional<QString> safeLocalDir(const QString& localDir);
// True when path, with every link of its existing part resolved, lies inside folder.
bool staysInside(const QString& folder, const QString& path);

// Selects the sections that need an update. requireDigest: a listed file without "sha256" is refused.
// progress is called once per section read. ownFiles: absolute paths of the updater's own files
// (ending in "/" for a folder); an entry that is one of them, or lies in one of the folders, is
// refused. Names are compared without regard to case, as the list may come from any system.
ParsedList ParseUpdateList(const IniFile& list, const QString& appFolder, const QDateTime& now, bool requireDigest,
    const std::function<void()>& progress = {}, const QStringList& ownFiles = {});

} // namespace tandrel::updater
