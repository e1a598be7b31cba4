#pragma once
// Where the updater works: its own file and folder, the application folder whose files it replaces,
// and the folders and files below them. Folders are absolute and end with "/".
#include <QString>
#include <QStringList>

namespace tandrel::updater {

struct UpdaterPaths {
    QString executable; // the updater's full path
    QString ownFolder; // the updater's folder
    QString appFolder; // argument 1, else the updater's folder
    QString givenListPath; // argument 2: an update list already on disk (empty: fetch it)
    QStringList arguments; // the command line after the program name

    // The own file name with its extension replaced by ".ini" (or ".ini" added when it has none).
    QString settingsFile() const;
    QString updateFolder() const { return appFolder + QStringLiteral("updatedir/"); }
    QString backupFolder() const { return appFolder + QStringLiteral("backup/"); }
    QString scratchFile() const { return ownFolder + QStringLiteral("tmp.in_"); }

    static UpdaterPaths fromCommandLine(const QString& executable, const QStringList& arguments);
};

// A folder as an absolute path with "/" separators and a trailing "/".
QString folderPath(const QString& folder);

// The diagnostic file: "trelvik.txt" in the user's private folder (see privateFolder); empty when
// there is no such folder.
QString diagnosticFile();
// Rewrites the diagnostic file with the three lines of a start. Returns false when it cannot be written.
bool writeDiagnostic(
    const QString& file, const QString& startedAs, const QString& firstArgument, const QString& executable);

} // namespace tandrel::updater
