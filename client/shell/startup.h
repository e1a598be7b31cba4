#pragma once
// Start-up pieces that need no window: the one-copy guard and starting the updater.
#include <QLockFile>
#include <QString>
#include <memory>

namespace tandrel {

// The named guard that keeps a second copy of the client from running: a lock file named after it
// in the user's runtime folder, held until the process ends.
class SingleInstanceGuard {
public:
    explicit SingleInstanceGuard(const QString& name);
    // False when another running copy holds the guard.
    bool acquire();
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

class Dialogs;

// Takes the guard; when another running copy holds it, shows "软件正在运行！" (caption "温馨提示") and
// returns true: the caller then ends with exit code 0.
bool refuseSecondCopy(SingleInstanceGuard& guard, Dialogs& dialogs);

// The updater's executable in a program folder ("update", "update.exe" on Windows).
QString updaterPath(const QString& programFolder);

// Removes "backup" and "updatedir" from the program folder and starts the updater from there,
// detached, with no arguments and the program folder as working folder. Reports nothing.
// Returns whether the updater was started.
bool StartUpdater(const QString& programFolder);

} // namespace tandrel
