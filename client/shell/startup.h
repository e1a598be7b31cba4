#pragma once
// Start-up pieces that need no window: the one-copy guard, the store made ready before the windows
// and starting the updater.
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

namespace tandrel {

// The named guard that keeps a second copy of the client from running, held until the process ends:
// a lock file named after it in the user's runtime folder and, given the program folder, a lock
// file "quorvane.lock" there. The second is what keeps the folder's database, spool and updates to
// one copy: a copy started from another login session (another runtime folder), or by another user
// who may write the folder, finds it too. A folder where no lock file can be made (read-only) leaves
// the runtime folder's guard alone.
class SingleInstanceGuard {
public:
    explicit SingleInstanceGuard(const QString& name, const QString& programFolder = QString());
    ~SingleInstanceGuard();
    // False when another running copy holds the guard.
    bool acquire();
    QString lockPath() const { return m_path; }
    QString folderLockPath() const { return m_folderPath; }
    const QString& name() const { return m_name; }

private:
    QString m_name;
    QString m_path;
    QString m_folderPath;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLockFile> m_folderLock;
};

// The running copy's door bell: it listens on a local socket beside the guard (for this user only),
// and a second start rings it after its message, so that the running copy comes to the front.
class RunningCopyBell : public QObject {
    Q_OBJECT
public:
    explicit RunningCopyBell(const QString& guardName, QObject* parent = nullptr);
    // Starts listening; only the copy that holds the guard does.
    bool listen();
    // Rings the running copy; true when it took the ring.
    static bool ring(const QString& guardName, int timeoutMs = 1000);
    // Where the bell listens.
    static QString socketPath(const QString& guardName);

signals:
    void rung();

private:
    QString m_path;
    QLocalServer* m_server = nullptr;
};

class Dialogs;

// Takes the guard; when another running copy holds it, shows "软件正在运行！" (caption "温馨提示"),
// then rings the running copy's bell, and returns true: the caller then ends with exit code 0.
bool refuseSecondCopy(SingleInstanceGuard& guard, Dialogs& dialogs);

class Database;

// A store on a server that cannot be reached, or a [store] section of pelto.ini that cannot be used,
// is told at start (naming the server and what it said) and the caller ends the program: it never
// runs half-working, nor falls back to a file of its own. True when the store can be used; a file
// always passes here (what is wrong with one has its own check and choices).
// `wait`, when given, runs the connection attempt to a server (it takes up to the connect time-out)
// while saying so, and returns its result, or nothing when the user chose to leave: the start then
// ends without a box. Without it the attempt runs on the calling thread.
using StartWait = std::function<std::optional<bool>(const QString& text, const std::function<bool()>& attempt)>;
bool storeUsableAtStart(Database& database, Dialogs& dialogs, const StartWait& wait = {});

class AppContext;

// Makes the store ready before any window is built, so that no window's creation code runs on a
// store that is not: on a file, its compaction and the spare copy taking the place of a missing one
// (prepareDatabaseFile), then the check of a file that cannot be used (the user is told what is
// wrong and chooses); on a server, neither (its own maintenance and backups stand in, and it was
// found reachable by storeUsableAtStart). Then the first connection, which gives a new installation
// its empty database with every table, and the spool's mover, which moves in the rows an earlier
// run left in the spool and, later on, those the database refuses for a while.
void prepareStoreAtStart(AppContext& context);

// "quorvane --copy-store-to <settings file>": brings the program folder's "db.db" into the server
// that the section [store] of the settings file names (a new store, or one already holding other
// desks' rows), checks the counts and leaves the file as it was; a file brought in before adds
// nothing. Prints a summary in Chinese (the details of a failure go to the log) and returns the
// exit code.
int runStoreCopy(const QString& programFolder, const QString& settingsFile);

// Calls `then` once, on the turn of the event loop after the first paint of `window` (a top-level
// widget, or anything that receives its paint events): by then its first picture has been put on
// the screen. Work that the window does not need for that picture waits for it this way.
void afterFirstPaint(QObject* window, std::function<void()> then);

// With TANDREL_EXIT_AT_FIRST_PAINT set in the environment, the program prints "first paint NS"
// (NS: std::chrono::steady_clock in nanoseconds) once `window` has been painted and ends: the start
// benchmark times a start by it. Without it, nothing happens.
void exitAtFirstPaintIfAsked(QObject* window);

// The updater's executable in a program folder ("update", "update.exe" on Windows).
QString updaterPath(const QString& programFolder);

// Removes "backup" and "updatedir" from the program folder and starts the updater from there,
// detached, with no arguments and the program folder as working folder. Reports nothing.
// Returns whether the updater was started.
bool StartUpdater(const QString& programFolder);

} // namespace tandrel
