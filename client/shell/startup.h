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

// The updater's executable in a program folder ("update", "update.exe" on Windows).
QString updaterPath(const QString& programFolder);

// Removes "backup" and "updatedir" from the program folder and starts the updater from there,
// detached, with no arguments and the program folder as working folder. Reports nothing.
// Returns whether the updater was started.
bool StartUpdater(const QString& programFolder);

} // namespace tandrel
