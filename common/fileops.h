#pragma once
// File-system operations shared by the client and the updater.
#include <QString>

namespace tandrel {

// Deletes a folder with its files and sub-folders, depth first. Entries that cannot be removed
// stay, and so does the folder then; a missing folder is simply skipped. Never follows a symbolic
// link out of the tree: a link is removed as a file.
void removeFolderTree(const QString& path);

// Moves a file to a new name, replacing an existing target. Falls back to copy and remove when a
// rename cannot cross volumes. Returns false (and leaves the source) on failure.
bool moveReplacing(const QString& from, const QString& to, QString* error = nullptr);

// Restricts a file to its owner (read and write), as befits files holding the user's data.
void makeOwnerOnly(const QString& path);

// The folder of the running executable, or the folder named by TANDREL_PROGRAM_DIR when set
// (tests point it at a temporary folder).
QString programFolder();

} // namespace tandrel
