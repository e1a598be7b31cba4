#include "updater/installfiles.h"

#include "common/fileops.h"
#include "updater/installjournal.h"
#include "updater/safefs.h"
#include "updater/unpackfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tandrel::updater {
namespace {

// A file deleted at the end of every install, left over from earlier patch runs.
const QString kPatchHelper = QStringLiteral("updatepf.exe");

// The folder part of a path below the application folder, relative to it.
QString relativeFolder(const UpdaterPaths& paths, const QString& path)
{
    if (!path.startsWith(paths.appFolder))
        return QStringLiteral("..");
    const QString relative = path.mid(paths.appFolder.size());
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

// Moves a file within the application folder: both folders are checked for links component by
// component right before, the target's folder is created when missing, and the journal (when
// there is one) announces the move before it is made.
bool moveInto(const UpdaterPaths& paths, InstallJournal* journal, const QString& from, const QString& to)
{
    if (!noLinkBelow(paths.appFolder, relativeFolder(paths, from))
        || !noLinkBelow(paths.appFolder, relativeFolder(paths, to)))
        return false;
    if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !noLinkBelow(paths.appFolder, relativeFolder(paths, to)))
        return false;
    if (journal && !journal->announce(from, to))
        return false;
    return moveReplacing(from, to);
}

// A new file takes its previous copy's permissions, so that a program stays executable; a file new
// to the folder is readable by all and writable by its owner.
void takePermissions(const QString& file, const QString& previous)
{
    const QFileDevice::Permissions permissions = QFileInfo::exists(previous)
        ? QFile::permissions(previous)
        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
            | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(file, permissions);
}

bool stopped(const InstallJournal* journal)
{
    return journal && journal->stopped();
}

} // namespace

QString linkedWorkFolder(const UpdaterPaths& paths)
{
    if (!noLinkBelow(paths.appFolder, QString()))
        return paths.appFolder;
    for (const QString& folder : { paths.updateFolder(), paths.backupFolder() }) {
        if (isLink(folder))
            return folder;
    }
    return QString();
}

bool PrepareFolders(const UpdaterPaths& paths)
{
    if (!linkedWorkFolder(paths).isEmpty())
        return false;
    if (!QDir().mkpath(paths.backupFolder()) || !QDir().mkpath(paths.updateFolder()))
        return false;
    if (!linkedWorkFolder(paths).isEmpty())
        return false;
    ClearFolder(paths.updateFolder());
    return true;
}

void ClearFolder(const QString& folder)
{
    // The journal of an unfinished install is never a download to clear away.
    clearFolderNoFollow(folder, kJournalName);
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

BackupOutcome BackupFiles(const UpdaterPaths& paths, const std::vector<DownloadItem>& items, InstallJournal* journal)
{
    BackupOutcome outcome;
    if (!linkedWorkFolder(paths).isEmpty()) {
        outcome.ok = false;
        return outcome;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const QString installed = installedPath(paths, items[i]);
        if (!QFileInfo::exists(installed))
            continue;
        if (!staysInside(paths.appFolder, installed)
            || !moveInto(paths, journal, installed, backupPath(paths, items[i]))) {
            outcome.ok = false;
            return outcome;
        }
        outcome.moved.push_back(i);
    }
    return outcome;
}

void RestoreBackups(const UpdaterPaths& paths, const std::vector<DownloadItem>& items, const std::vector<size_t>& moved,
    InstallJournal* journal)
{
    for (auto it = moved.rbegin(); it != moved.rend() && !stopped(journal); ++it)
        moveInto(paths, journal, backupPath(paths, items[*it]), installedPath(paths, items[*it]));
}

bool InstallFiles(const UpdaterPaths& paths, const std::vector<DownloadItem>& items,
    const std::vector<size_t>& backedUp, qint64 maxUnpackBytes, QString* failedName, InstallJournal* journal)
{
    bool ok = linkedWorkFolder(paths).isEmpty();
    for (const DownloadItem& item : items) {
        if (!ok)
            break;
        const QString download = downloadBase(paths, item) + QStringLiteral(".ok");
        // A packed download is unpacked beside itself and stays packed until the file is in place,
        // so that a run cut short finds it as it was downloaded.
        const QString unpacked = downloadBase(paths, item) + QStringLiteral(".new");
        const QString source = item.packed() ? unpacked : download;
        const QString target = installedPath(paths, item);
        ok = QFileInfo(download).isFile() && !isLink(download)
            && (!item.packed() || UnpackFile(download, paths.scratchFile(), maxUnpackBytes, nullptr, unpacked))
            && staysInside(paths.appFolder, target);
        if (ok) {
            takePermissions(source, backupPath(paths, item));
            ok = moveInto(paths, journal, source, target);
        }
        if (ok && item.packed())
            QFile::remove(download);
        if (stopped(journal))
            return false; // cut short: nothing more happens in this run
        if (!ok) {
            if (item.packed())
                QFile::remove(unpacked);
            if (failedName)
                *failedName = item.name;
            RestoreBackups(paths, items, backedUp, journal);
            if (stopped(journal))
                return false;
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
    moveInto(paths, nullptr, file, paths.backupFolder() + bak);
}

} // namespace tandrel::updater
