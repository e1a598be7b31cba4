#pragma once
// The file work of an update run: the backup and update folders, moving the copies about to be
// replaced into the backup folder, and moving the downloads into place with rollback.
#include "updater/updatelist.h"
#include "updater/updaterpaths.h"

#include <QString>
#include <vector>

namespace tandrel::updater {

class InstallJournal;

// The application folder, update folder or backup folder when it is a symbolic link (none of them
// is then touched); empty when none is.
QString linkedWorkFolder(const UpdaterPaths& paths);

// Creates the backup and update folders when missing and clears the update folder. False when a
// folder cannot be created or one of them is a link.
bool PrepareFolders(const UpdaterPaths& paths);

// Deletes every file of a folder tree except downloads (names holding ".tmp" or ".ok") and the
// install journal; folders stay. Failed deletions are ignored; a missing or linked folder is left
// alone. Links inside are deleted, never followed.
void ClearFolder(const QString& folder);

// Where each file of the list lives, is backed up and is downloaded to.
QString installedPath(const UpdaterPaths& paths, const DownloadItem& item);
QString backupPath(const UpdaterPaths& paths, const DownloadItem& item);
QString downloadBase(const UpdaterPaths& paths, const DownloadItem& item); // without ".tmp" / ".ok"

struct BackupOutcome {
    bool ok = true;
    std::vector<size_t> moved; // positions whose previous copy is now in the backup folder
};

// Every move below is announced in the journal first when one is given; a folder on the way that is
// a link fails the move. When the journal stops a move (a test's stop point), nothing more is done.

// Moves the installed copy of every listed file into the backup folder (keeping its sub-folder).
// Files without an installed copy are passed over. Stops at the first move that fails.
BackupOutcome BackupFiles(
    const UpdaterPaths& paths, const std::vector<DownloadItem>& items, InstallJournal* journal = nullptr);

// Moves the previous copies of the given positions back into place.
void RestoreBackups(const UpdaterPaths& paths, const std::vector<DownloadItem>& items, const std::vector<size_t>& moved,
    InstallJournal* journal = nullptr);

// Unpacks packed downloads and moves every download into place, creating missing folders. When one
// fails, every previous copy that BackupFiles moved is put back and the result is false; failedName
// then names the file.
bool InstallFiles(const UpdaterPaths& paths, const std::vector<DownloadItem>& items,
    const std::vector<size_t>& backedUp, qint64 maxUnpackBytes, QString* failedName = nullptr,
    InstallJournal* journal = nullptr);

// With two or more arguments whose first names a file of the application folder, moves that file
// to the backup folder with the extension ".bak". The client starts the updater without arguments,
// so that this does nothing in normal use.
void BackupDatabase(const UpdaterPaths& paths);

} // namespace tandrel::updater
