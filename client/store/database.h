#pragma once
// The store: the local database file "db.db" or, when pelto.ini says so, a database on a PostgreSQL
// server that a team shares (storesettings.h). Its schema, the start-up preparation of the file
// (compaction and the spare copy), and one connection per thread to the same store.
#include "client/store/storesettings.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tandrel {

class Clock;

class Database {
public:
    // file: full path of the database file; with a server as the store, the place beside which
    // the spool is kept. Making a store makes its engine the one the windows' statements are
    // written for.
    explicit Database(QString file, StoreSettings store = StoreSettings());
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& file() const { return m_file; }
    const StoreSettings& store() const { return m_store; }
    bool isServer() const { return m_store.isServer(); }
    const sql::Dialect& dialect() const { return sql::dialectOf(m_store.engine); }

    // Whether the store can be used now: the calling thread's connection opens (and the schema
    // step has run). On a server, message says which server could not be reached and why.
    bool reachable(QString* message = nullptr);

    // The connection of the calling thread, opened on first use; a new, empty file gets every
    // table. A file that is not a database (or is locked) is never overwritten: the connection then
    // fails, and so does every statement on it.
    QSqlDatabase connection();

    // A server's connection that is gone: the server closed it or ended the session (SQLSTATE class
    // 08, 57P01 to 57P03), the link failed, or it could not be opened. Always false on a file.
    bool connectionLost(const QSqlDatabase& db, const QSqlError& error) const;
    static bool lostConnectionState(const QString& sqlState);
    // After a lost connection: the calling thread's connection is opened afresh, once. While the
    // server could not be reached less than the cool-down ago, no attempt is made (statements
    // fail at once instead of each waiting for the connect time-out). True when it is open again;
    // a read may then be run again, once. Never call it inside a transaction.
    bool reconnect();
    static constexpr int kReconnectCoolDownMs = 3000;
    // The last attempt to reach the server failed, and none succeeded since. False on a file.
    bool serverUnreachable() const { return m_unreachable.load(); }
    // The clock of the cool-down (tests drive it); the system's by default.
    void setClock(Clock& clock) { m_clock = &clock; }

    // How long a statement waits for another connection's lock before it fails; connections
    // opened afterwards take it (tests make a lock fail at once).
    void setBusyTimeoutMs(int ms) { m_busyTimeoutMs = ms; }

    // Closes the calling thread's connection. Program code never calls it: a job's work holds a
    // ThreadConnection, which does. Tests use it to open a thread's connection afresh.
    void closeThreadConnection();

    // The schema step, for a new store and an existing one alike, on either engine: creates every
    // table and index that is missing, drops the indexes that newer ones replaced and writes the
    // schema's version into the table "store_version", all in one transaction (on a server, one
    // client at a time). Returns false when the store is not usable.
    static bool createSchema(QSqlDatabase& db);
    static QStringList tableNames();
    // The version the schema step writes; a store below it gets the step when it is first opened.
    static int schemaVersion();
    // The version a store was made with: the table "store_version", or for a file from before the
    // table, its "PRAGMA user_version"; 0 for an empty store.
    static int storedSchemaVersion(QSqlDatabase& db);
    // Whether a database file has every table of this program with at least its columns. Opens the
    // file read-only; false for anything that is not such a database.
    static bool hasProgramSchema(const QString& path, QString* detail = nullptr);

private:
    friend class ThreadConnection;
    QString threadConnectionName() const;
    bool openMarked(QSqlDatabase& db, const QString& name);

    QSqlDatabase openFile(const QString& name);
    // Opens a file connection and sets it up as every one is (log, syncs, schema): at its first
    // open and at a later one after that failed.
    bool openFileConnection(QSqlDatabase& db, const QString& name);
    QSqlDatabase openServer(const QString& name);
    bool openServerConnection(QSqlDatabase& db, const QString& name);
    bool linkAlive(const QSqlDatabase& db) const;
    void dropServerConnection(QSqlDatabase& db, const QString& name);
    qint64 nowMs() const;

    QString m_file;
    StoreSettings m_store;
    QString m_prefix;
    std::atomic<int> m_busyTimeoutMs { 5000 };
    std::atomic<bool> m_serverSchemaDone { false };
    std::atomic<bool> m_unreachable { false };
    std::atomic<qint64> m_retryAtMs { 0 }; // no attempt to reach the server before this
    Clock* m_clock;
    // Cuts a server connection that waits for a reply longer than the link may stay silent.
    class LinkWatch;
    std::unique_ptr<LinkWatch> m_watch;
};

// The calling thread's connection for the length of a scope. The work of a background job makes
// one before it touches the store; when it goes, the connection it opened is closed, so a worker
// thread leaves none behind. A connection that was open before (the user-interface thread's own)
// stays open. On a server, a worker thread keeps its connection for its next jobs and closes it
// when the thread ends; one that libpq knows to be lost is opened afresh by the next scope.
class ThreadConnection {
public:
    // A server connection this thread kept from before that the server has since closed is opened
    // afresh here, where no transaction of the thread can be open.
    explicit ThreadConnection(Database& database);
    ~ThreadConnection();
    ThreadConnection(const ThreadConnection&) = delete;
    ThreadConnection& operator=(const ThreadConnection&) = delete;

    QSqlDatabase connection() const { return m_database.connection(); }

private:
    Database& m_database;
    bool m_opened;
};

// The line a window shows in place of a listing that could not be read (the reason is in the log).
QString unreadableLine(bool serverUnreachable);

// Reads the first bytes of a database file through a descriptor of its own, unless this process
// has SQLite connections on the file: then nothing (std::nullopt), since closing that descriptor
// would drop their locks, and the file opened as a database. A file that cannot be read gives an
// empty array.
std::optional<QByteArray> readDatabaseHeader(const QString& path, int bytes);

// Marks an SQLite connection this process holds on a file for the length of a scope, so that no
// header read opens a descriptor of the file meanwhile. Made before the connection opens, it goes
// after the connection has closed. A store's thread connections are marked by the store itself.
class ConnectedFile {
public:
    explicit ConnectedFile(const QString& path);
    ~ConnectedFile();
    ConnectedFile(const ConnectedFile&) = delete;
    ConnectedFile& operator=(const ConnectedFile&) = delete;

private:
    quint64 m_device = 0;
    quint64 m_inode = 0;
    bool m_marked = false;
};

// Start-up preparation of the program folder's database: compaction of "db.db" into "tmpDB.mdb"
// and back when it gains space (failures silent), then the spare copy "db.bak" taking the place
// of a missing "db.db" when it is a sound regular file with this program's schema.
void prepareDatabaseFile(const QString& programFolder);

// Compaction only pays when the file holds enough free pages: at least a quarter of the file and
// at least 1 MiB. Below that the pages are simply reused by the next inserts, and copying the
// whole file at every start would cost time in proportion to the data for nothing.
bool worthCompacting(qint64 pageCount, qint64 freePages, qint64 pageSize);

enum class CompactionStep { BeforeCopy, Copied, Synced, Renamed };
enum class CompactionResult { NotNeeded, Compacted, Failed };

// Compacts a database file in place through folder + "tmpDB.mdb" when worthCompacting() says so:
// the copy is written, checked and synced, renamed over the file and the folder synced, so a stop
// at any moment leaves either the old file or the new one, each whole. A failure (a full disk, a
// lock) leaves the file as it was. atStep is called as each step is reached (tests stop there).
CompactionResult compactDatabase(
    const QString& file, const std::function<void(CompactionStep)>& atStep = std::function<void(CompactionStep)>());

// Compacts a database file in place as compactDatabase() does; failures are silent.
void CampactAccessDB(const QString& file);

// Writes a consistent copy of a database (what its log holds included) to target, replacing a file
// there only once the copy is whole and synced. Other connections may go on writing meanwhile.
bool copyDatabase(const QString& file, const QString& target, QString* error = nullptr);

// Flushes a file, or a folder's entries, to the disk. False when the system refuses.
bool syncPath(const QString& path);

} // namespace tandrel
