/*
 * Builds the updater's absolute paths from its executable and command line, and writes the start
 * lines to the diagnostic file.
 */
#include "updater/updaterpaths.h"

#include "updater/safefs.h"

#include <QDir>
#include <QFileInfo>

namespace tandrel::updater {

QString folderPath(const QString& folder)
{
    QString path = QDir::fromNativeSeparators(folder);
    // A relative folder is resolved against the current directory. cleanPath drops any trailing
    // slash, so one is added back: "C:\\app\\" gives "C:/app/".
    path = QDir::cleanPath(QDir(path).absolutePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString UpdaterPaths::settingsFile() const
{
    const QFileInfo info(executable);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // With dot > 0 a leading dot is not an extension: "update.exe" gives "update.ini", "a.b.exe"
    // gives "a.b.ini", ".cfg" gives ".cfg.ini".
    const QString base = dot > 0 ? name.left(dot) : name;
    return ownFolder + base + QStringLiteral(".ini");
}

UpdaterPaths UpdaterPaths::fromCommandLine(const QString& executable, const QStringList& arguments)
{
    UpdaterPaths paths;
    paths.executable = QFileInfo(executable).absoluteFilePath();
    paths.ownFolder = folderPath(QFileInfo(paths.executable).absolutePath());
    paths.arguments = arguments;
    // An empty first argument falls back to the updater's own folder, as does none at all.
    paths.appFolder
        = !arguments.isEmpty() && !arguments.at(0).isEmpty() ? folderPath(arguments.at(0)) : paths.ownFolder;
    if (arguments.size() >= 2 && !arguments.at(1).isEmpty())
        paths.givenListPath = QFileInfo(QDir::fromNativeSeparators(arguments.at(1))).absoluteFilePath();
    return paths;
}

QString diagnosticFile()
{
    const QString folder = privateFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/trelvik.txt");
}

bool writeDiagnostic(
    const QString& file, const QString& startedAs, const QString& firstArgument, const QString& executable)
{
    // The file lives in the user's private folder and is opened without following a link; a name
    // taken by a link or by a file this run did not make is left alone.
    if (file.isEmpty())
        return false;
    // Three CRLF-ended lines; the arguments are substituted in order.
    const QString text = QStringLiteral("ParamStr(0)=%1\r\nParamStr(1)=%2\r\nApplication.ExeName=%3\r\n")
                             .arg(startedAs, firstArgument, executable);
    return writePrivateFile(file, text.toUtf8());
}

} // namespace tandrel::updater
