#include "updater/installfiles.h"

#include "common/fileops.h"
#include "updater/unpackfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tandrel::updater {
namespace {

// A file deleted at the end of every install, left over from earlier patch runs.
const QString kPatchHelper = QStringLiteral("updatepf.exe");

bool moveInto(const QString& from, const QString& to)
{
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        return false;
    return moveReplacing(from, to);
}

} // namespace

bool PrepareFolders(const UpdaterPaths& paths)
{
    if (!QDir().mkpath(paths.backupFolder()) || !QDir().mkpath(paths.updateFolder()))
        return false;
    ClearFolder(paths.updateFolder());
    return true;
}

void ClearFolder(const QString& folder)
{
    QDir dir(folder);
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
        return;
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            ClearFolder(entry.filePath());
            continue;
        }
        const QString name = entry.fileName();
        if (name.contains(QLatin1String(".tmp")) || name.contains(QLatin1String(".ok")))
            continue;
        QFile::remove(entry.filePath());
    }
}

QString installedPath(const UpdaterPaths& paths, const DownloadItem& item)
{
    return paths.appFolder + item.localDir + item.name;
}

QString backupPath(const UpdaterPaths& paths, const DownloadItem& item)
{
    return paths.backupFolder() + item.localDir + item.name;
}

QString downloadBase(const UpdaterPaths& paths, const DownloadItem& item)
{
    return paths.updateFolder() + item.name;
}

BackupOutcome BackupFiles(const UpdaterPaths& paths, const std::vector<DownloadItem>& items)
{
    BackupOutcome outcome;
    for (size_t i = 0; i < items.size(); ++i) {
        const QString installed = installedPath(paths, items[i]);
        if (!QFileInfo::exists(installed))
            continue;
        if (!staysInside(paths.appFolder, installed) || !moveInto(installed, backupPath(paths, items[i]))) {
            outcome.ok = false;
            return outcome;
        }
        outcome.moved.push_back(i);
    }
    return outcome;
}

void RestoreBackups(const UpdaterPaths& paths, const std::vector<DownloadItem>& items, const std::vector<size_t>& moved)
{
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        moveInto(backupPath(paths, items[*it]), installedPath(paths, items[*it]));
}

bool InstallFiles(const UpdaterPaths& paths, const std::vector<DownloadItem>& items,
    const std::vector<size_t>& backedUp, qint64 maxUnpackBytes, QString* failedName)
{
    bool ok = true;
    for (const DownloadItem& item : items) {
        const QString download = downloadBase(paths, item) + QStringLiteral(".ok");
        const QString target = installedPath(paths, item);
        ok = QFileInfo::exists(download)
            && (!item.packed() || UnpackFile(download, paths.scratchFile(), maxUnpackBytes))
            && QDir().mkpath(paths.appFolder + item.localDir) && staysInside(paths.appFolder, target)
            && moveReplacing(download, target);
        if (!ok) {
            if (failedName)
                *failedName = item.name;
            RestoreBackups(paths, items, backedUp);
            break;
        }
    }
    const QString helper = paths.appFolder + kPatchHelper;
    if (QFileInfo::exists(helper))
        QFile::remove(helper);
    return ok;
}

void BackupDatabase(const UpdaterPaths& paths)
{
    if (paths.arguments.size() < 2)
        return;
    const std::optional<QString> dir = safeLocalDir(paths.arguments.at(0));
    if (!dir || dir->isEmpty())
        return;
    const QString name = dir->chopped(1); // a relative file name of the application folder
    const QString file = paths.appFolder + name;
    if (!QFileInfo(file).isFile() || !staysInside(paths.appFolder, file))
        return;
    const QFileInfo info(name);
    const QString bak = (info.path() == QLatin1String(".") ? QString() : info.path() + QLatin1Char('/'))
        + info.completeBaseName() + QStringLiteral(".bak");
    moveInto(file, paths.backupFolder() + bak);
}

} // namespace tandrel::updater
