#include "updater/updaterpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tandrel::updater {

QString folderPath(const QString& folder)
{
    QString path = QDir::fromNativeSeparators(folder);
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
    const QString base = dot > 0 ? name.left(dot) : name;
    return ownFolder + base + QStringLiteral(".ini");
}

UpdaterPaths UpdaterPaths::fromCommandLine(const QString& executable, const QStringList& arguments)
{
    UpdaterPaths paths;
    paths.executable = QFileInfo(executable).absoluteFilePath();
    paths.ownFolder = folderPath(QFileInfo(paths.executable).absolutePath());
    paths.arguments = arguments;
    paths.appFolder
        = !arguments.isEmpty() && !arguments.at(0).isEmpty() ? folderPath(arguments.at(0)) : paths.ownFolder;
    if (arguments.size() >= 2 && !arguments.at(1).isEmpty())
        paths.givenListPath = QFileInfo(QDir::fromNativeSeparators(arguments.at(1))).absoluteFilePath();
    return paths;
}

QString diagnosticFile()
{
    return QDir::tempPath() + QStringLiteral("/trelvik.txt");
}

bool writeDiagnostic(
    const QString& file, const QString& startedAs, const QString& firstArgument, const QString& executable)
{
    // Written through a new file and a rename, so that a link planted under this fixed name in the
    // shared temporary folder is replaced, never followed.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("ParamStr(0)=%1\r\nParamStr(1)=%2\r\nApplication.ExeName=%3\r\n")
                             .arg(startedAs, firstArgument, executable);
    out.write(text.toUtf8());
    return out.commit();
}

} // namespace tandrel::updater
