#pragma once
// File-system work that never goes through a symbolic link: the folders the updater clears, fills
// and moves into are checked component by component without a trailing separator and opened with
// O_NOFOLLOW, and the diagnostic file lives in a private folder of the user's own.
#include <QString>

namespace tandrel::updater {

// True when `relative` (a "/" separated path below `root`, possibly empty) names no symbolic link
// in any of its existing components; a component that does not exist yet is fine. `root` itself
// is checked too. False when a component exists and is a link (or is not a folder where a folder
// must be: every component but the last).
bool noLinkBelow(const QString& root, const QString& relative);

// True when the path (any trailing "/" removed) is a symbolic link itself.
bool isLink(const QString& path);

// Deletes every file of a folder tree except downloads (names holding ".tmp" or ".ok") and the
// names given in `keep`; sub-folders are cleared and stay. Opens each folder relative to its parent
// without following links, so a link anywhere in the tree is deleted as a file and never entered.
// A folder that is a link, or missing, is left alone. Deletions that fail are ignored.
void clearFolderNoFollow(const QString& folder, const QString& keep = QString());

// A folder only this user can enter (0700), created when missing: below $XDG_RUNTIME_DIR when set,
// else "tandrel-update-<uid>" in the temporary folder. Empty when such a folder cannot be had (it
// is a link, belongs to someone else, or cannot be created).
QString privateFolder();

// Writes bytes to a file of a private folder: opened without following a link, refused when the
// name is taken by anything but a plain file of this user with a single name; replaces the
// content. False when refused or not written.
bool writePrivateFile(const QString& path, const QByteArray& bytes);

// The process survives a write beyond the file-size limit (RLIMIT_FSIZE): the write fails with an
// error instead, which the caller reports as it would a full disk.
void ignoreFileSizeSignal();

} // namespace tandrel::updater
