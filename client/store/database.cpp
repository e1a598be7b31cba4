#include "client/store/database.h"
#include "client/store/pqapi.h"

#include "client/store/databasecheck.h"
#include "client/store/pgrows.h"
#include "client/store/tableregistry.h"
#include "common/clock.h"
#include "common/fileops.h"
#include "common/logging.h"
#include "common/windowthread.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimeZone>
#include <QUuid>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <linux/tcp.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tandrel {
namespace {

// The store's own table, made after the features' (TableRegistry): the version of the schema, one row.
const char* const kStoreSchema[] = {
    "CREATE TABLE IF NOT EXISTS store_version (version INTEGER)",
};

// Raised whenever the store's own schema changes; a feature's table raises it further with its
// own version (StoredTable::schemaVersion). Stores below it get the schema step when first opened.
// 3: the version is kept in the table store_version on both engines.
constexpr int kBaseSchemaVersion = 3;

// The key of the server's advisory lock that lets one client at a time take the schema step.
constexpr qint64 kSchemaLockKey = 0x74616e6472656c; // "tandrel"

QAtomicInteger<quint64> g_databaseCounter;
QAtomicInteger<quint64> g_threadCounter;

// The files this process has SQLite connections on, by device and inode, with how many. On Linux
// closing any descriptor of a file drops every POSIX lock the process holds on it, SQLite's
// included: another program would then take itself for the only user, checkpoint, and delete the
// log our connections still read. So nothing of ours opens such a file with a descriptor of its
// own while a connection is on it; SQLite's own descriptors it manages itself.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator<(const FileKey& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

std::optional<FileKey> keyOf(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileKey { st.st_dev, st.st_ino };
}

std::mutex g_connectedMutex;
std::map<FileKey, int> g_connected;

// The thread connections of every store, by name, and the file each one marked.
std::map<QString, FileKey> g_connectionFiles;

void markConnected(const FileKey& key)
{
    ++g_connected[key];
}

void unmarkConnected(const FileKey& key)
{
    auto it = g_connected.find(key);
    if (it != g_connected.end() && --it->second <= 0)
        g_connected.erase(it);
}

bool isSqliteFile(const QString& path)
{
    const std::optional<QByteArray> header = readDatabaseHeader(path, 16);
    // A file this process is connected to opened as a database.
    return !header || *header == QByteArray("SQLite format 3\0", 16);
}

QStringList columnsOf(QSqlDatabase& db, const QString& table)
{
    QStringList out;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table))) {
        while (q.next())
            out << q.value(1).toString();
    }
    return out;
}

qint64 pragmaNumber(QSqlDatabase& db, const char* pragma)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA ") + QLatin1String(pragma)) && q.next())
        return q.value(0).toLongLong();
    return -1;
}

// libpq's handle of a server connection the driver holds; null for any other.
PGconn* serverHandle(const QSqlDatabase& db)
{
    const QSqlDriver* driver = db.driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    // The driver names the type as libpq declares it ("pg_conn*") or by its alias ("PGconn*").
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        || !loadPq())
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

} // namespace

// A link that stops answering while TCP still holds (a server that hangs, a relay that stalls, a
// path that drops packets after the last acknowledgement) leaves libpq waiting for a reply with no
// end. Each open server connection's socket is looked at a few times a second: one that sent a
// statement and has heard nothing for longer than the link may stay silent is shut down, so that
// the statement fails as a lost connection instead of hanging its thread.
class Database::LinkWatch {
public:
    explicit LinkWatch(int silentLimitMs)
        : m_limitMs(silentLimitMs)
        , m_thread([this] { run(); })
    { }
    ~LinkWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void add(const QString& name, int socket)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sockets[name] = Link { socket };
    }
    // Before the connection closes its socket: no shutdown may reach a number reused meanwhile.
    void remove(const QString& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sockets.erase(name);
    }

private:
    struct Link {
        int socket = -1;
        quint64 sent = 0;
        quint64 received = 0;
        bool waiting = false; // data went out after the last that came in
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto period = std::chrono::milliseconds(qBound(20, m_limitMs / 20, 500));
        while (!m_stop) {
            m_wake.wait_for(lock, period);
            for (auto& [name, link] : m_sockets) {
                tcp_info info {};
                socklen_t length = sizeof info;
                if (::getsockopt(link.socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
                    || length < socklen_t(offsetof(tcp_info, tcpi_bytes_sent) + sizeof info.tcpi_bytes_sent))
                    continue; // not TCP (a socket folder): the server is on this machine
                const bool sent = info.tcpi_bytes_sent != link.sent;
                const bool received = info.tcpi_bytes_received != link.received;
                if (sent && received) {
                    // Which came last is known to the kernel's tick only; within one tick the
                    // link counts as waiting. An idle connection wrongly given up is opened
                    // again before its next statement.
                    link.waiting = info.tcpi_last_data_sent <= info.tcpi_last_data_recv;
                } else if (sent || received) {
                    link.waiting = sent;
                }
                link.sent = info.tcpi_bytes_sent;
                link.received = info.tcpi_bytes_received;
                if (link.waiting && info.tcpi_last_data_recv >= unsigned(m_limitMs)) {
                    qCWarning(lcStore) << "no answer from the server for" << info.tcpi_last_data_recv
                                       << "ms: the connection is given up";
                    ::shutdown(link.socket, SHUT_RDWR);
                    link.waiting = false;
                }
            }
        }
    }

    const int m_limitMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::map<QString, Link> m_sockets;
    std::thread m_thread; // last: it starts once the rest is made
};

std::optional<QByteArray> readDatabaseHeader(const QString& path, int bytes)
{
    std::lock_guard<std::mutex> lock(g_connectedMutex);
    const std::optional<FileKey> key = keyOf(path);
    if (key && g_connected.count(*key))
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(bytes);
}

ConnectedFile::ConnectedFile(const QString& path)
{
    std::lock_guard<std::mutex> lock(g_connectedMutex);
    if (const std::optional<FileKey> key = keyOf(path)) {
        m_device = quint64(key->device);
        m_inode = quint64(key->inode);
        m_marked = true;
        markConnected(*key);
    }
}

ConnectedFile::~ConnectedFile()
{
    if (!m_marked)
        return;
    std::lock_guard<std::mutex> lock(g_connectedMutex);
    unmarkConnected(FileKey { dev_t(m_device), ino_t(m_inode) });
}

Database::Database(QString file, StoreSettings store)
    : m_file(std::move(file))
    , m_store(std::move(store))
    , m_prefix(QStringLiteral("tandrel-db-%1-").arg(g_databaseCounter.fetchAndAddRelaxed(1)))
    , m_clock(&Clock::system())
{
    sql::useEngine(m_store.engine);
    if (isServer())
        m_watch = std::make_unique<LinkWatch>(m_store.silentLinkLimitMs());
}

Database::~Database()
{
    // Only the connections of this thread can be removed safely; workers close their own.
    closeThreadConnection();
}

qint64 Database::nowMs() const
{
    return m_clock->now().toMSecsSinceEpoch();
}

bool Database::lostConnectionState(const QString& sqlState)
{
    // Class 08: connection exceptions; 57P01-57P03: the administrator or a crash ended the
    // session, or the server cannot take connections now.
    return sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01")
        || sqlState == QLatin1String("57P02") || sqlState == QLatin1String("57P03");
}

bool Database::connectionLost(const QSqlDatabase& db, const QSqlError& error) const
{
    if (!isServer())
        return false;
    if (lostConnectionState(error.nativeErrorCode()) || !db.isOpen())
        return true;
    const PGconn* handle = serverHandle(db);
    return handle && pq().status(handle) == CONNECTION_BAD;
}

bool Database::linkAlive(const QSqlDatabase& db) const
{
    PGconn* handle = serverHandle(db);
    if (!handle)
        return db.isOpen();
    if (pq().status(handle) != CONNECTION_OK)
        return false;
    // Between statements nothing is due from the server: what is there is its closing (an ending
    // notice, then the end of the stream), or a notice libpq takes in.
    pollfd p { pq().socket(handle), POLLIN | POLLRDHUP, 0 };
    if (::poll(&p, 1, 0) <= 0)
        return true;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
        return false;
    return pq().consumeInput(handle) == 1 && pq().status(handle) == CONNECTION_OK;
}

void Database::dropServerConnection(QSqlDatabase& db, const QString& name)
{
    if (m_watch)
        m_watch->remove(name);
    db.close();
}

bool Database::reconnect()
{
    if (!isServer())
        return false;
    const QString name = threadConnectionName();
    if (!QSqlDatabase::contains(name))
        return connection().isOpen();
    QSqlDatabase db = QSqlDatabase::database(name, false);
    dropServerConnection(db, name);
    return openServerConnection(db, name);
}

QStringList Database::tableNames()
{
    return TableRegistry::program().tableNames();
}

int Database::schemaVersion()
{
    return TableRegistry::program().schemaVersion(kBaseSchemaVersion);
}

bool Database::createSchema(QSqlDatabase& db)
{
    const sql::Dialect& dialect = sql::dialectOf(db);
    QSqlQuery q(db);
    if (!q.exec(dialect.beginWrite()))
        return false;
    auto failed = [&] {
        qCWarning(lcStore) << "schema step failed:" << q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    // Two clients starting at once against a new server: the second waits and then finds
    // every table in place.
    if (dialect.isServer() && !q.exec(QStringLiteral("select pg_advisory_xact_lock(%1)").arg(kSchemaLockKey)))
        return failed();
    QStringList statements;
    for (const StoredTable& table : TableRegistry::program().tables())
        statements << table.statements << (dialect.isServer() ? table.serverStatements : table.fileStatements);
    for (const char* statement : kStoreSchema)
        statements << QString::fromLatin1(statement);
    for (QString text : statements) {
        text.replace(QLatin1String("%KEY%"), dialect.identityKey());
        text.replace(QLatin1String("%NOW%"), dialect.insertMoment());
        text.replace(QLatin1String("%DECIMAL%"), dialect.decimal());
        if (!q.exec(text))
            return failed();
    }
    // The spool's marks: on a file the spool makes its table when it first moves rows; on a
    // server the table has a column more and is made here.
    if (dialect.isServer() && !q.exec(dialect.markTableDefinition(QStringLiteral("spool_moved"))))
        return failed();
    if (!q.exec(QStringLiteral("delete from store_version")))
        return failed();
    q.prepare(QStringLiteral("insert into store_version (version) values (?)"));
    q.addBindValue(schemaVersion());
    if (!q.exec())
        return failed();
    // An older program of this kind reads the file's version from its header.
    if (!dialect.isServer() && !q.exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion())))
        return failed();
    if (!q.exec(QStringLiteral("COMMIT")))
        return failed();
    return true;
}

int Database::storedSchemaVersion(QSqlDatabase& db)
{
    const sql::Dialect& dialect = sql::dialectOf(db);
    QSqlQuery q(db);
    q.prepare(dialect.tableExists());
    q.addBindValue(QStringLiteral("store_version"));
    if (!q.exec())
        return 0;
    if (q.next()) {
        q.finish();
        if (q.exec(QStringLiteral("select max(version) from store_version")) && q.next())
            return q.value(0).toInt();
        return 0;
    }
    q.finish();
    return dialect.isServer() ? 0 : int(pragmaNumber(db, "user_version"));
}

bool Database::hasProgramSchema(const QString& path, QString* detail)
{
    // The tables and columns the schema step makes, read back from a database made by it.
    static const std::vector<std::pair<QString, QStringList>> expected = [] {
        std::vector<std::pair<QString, QStringList>> out;
        const QString name = QStringLiteral("tandrel-schema-") + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (db.open() && createSchema(db)) {
                for (const QString& table : tableNames())
                    out.emplace_back(table, columnsOf(db, table));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }();
    if (!isSqliteFile(path)) {
        if (detail)
            *detail = QStringLiteral("not an SQLite file");
        return false;
    }
    bool ok = !expected.empty();
    const QString name = QStringLiteral("tandrel-schema-") + QUuid::createUuid().toString();
    {
        const ConnectedFile mark(path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral("file:%1?mode=ro").arg(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            ok = false;
            if (detail)
                *detail = db.lastError().text();
        } else {
            for (const auto& [table, columns] : expected) {
                const QStringList present = columnsOf(db, table);
                for (const QString& column : columns) {
                    if (!present.contains(column, Qt::CaseInsensitive)) {
                        ok = false;
                        if (detail)
                            *detail = QStringLiteral("no column %1 in table %2").arg(column, table);
                        break;
                    }
                }
                if (!ok)
                    break;
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QString Database::threadConnectionName() const
{
    // Each thread's own number, never given to another: a QThread's address is reused by a later
    // thread once the first has ended, and a connection the first left registered under it would be
    // taken for the later thread's (Qt then refuses it: it belongs to another thread).
    thread_local const quint64 serial = g_threadCounter.fetchAndAddRelaxed(1);
    return m_prefix + QString::number(serial, 16);
}

QSqlDatabase Database::connection()
{
    // On a server every statement is a round trip over the network: none may hold up the windows.
    if (isServer())
        expectOffWindowThread("a statement on the server store");
    const QString name = threadConnectionName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (isServer()) {
            // A connection the server closed while none of its transactions was open (a restart,
            // an ended session) is opened afresh at once: the statement to come need not fail
            // first. Inside a transaction it is left to fail, so that no part of it runs on a new one.
            if (db.isOpen() && !linkAlive(db)) {
                const PGconn* handle = serverHandle(db);
                const PGTransactionStatusType status = handle ? pq().transactionStatus(handle) : PQTRANS_UNKNOWN;
                if (status == PQTRANS_IDLE || status == PQTRANS_UNKNOWN) {
                    qCInfo(lcStore) << "the connection to" << m_store.describe() << "was closed; opening it again";
                    dropServerConnection(db, name);
                }
            }
            if (!db.isOpen())
                openServerConnection(db, name);
            return db;
        }
        // A file whose first open failed (its folder was missing, the disk refused) is set up
        // when it opens, as at a first open; one that is no database stays closed.
        if (!db.isOpen() && !db.connectOptions().contains(QStringLiteral("QSQLITE_OPEN_READONLY")))
            openFileConnection(db, name);
        return db;
    }
    return isServer() ? openServer(name) : openFile(name);
}

bool Database::openMarked(QSqlDatabase& db, const QString& name)
{
    if (isServer())
        return openServerConnection(db, name);
    // The mark is taken with the open, under the lock the header reads take: no read of ours can
    // fall between them. Opening reads nothing yet; a new file is made by it.
    std::lock_guard<std::mutex> lock(g_connectedMutex);
    if (!db.open())
        return false;
    if (const std::optional<FileKey> key = keyOf(m_file)) {
        auto& slot = g_connectionFiles[name];
        if (slot.inode != 0 || slot.device != 0)
            unmarkConnected(slot);
        slot = *key;
        markConnected(*key);
    }
    return true;
}

QSqlDatabase Database::openFile(const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(m_file);
    QFileInfo info(m_file);
    const bool isNew = !info.exists() || info.size() == 0;
    // The header is read only while no connection of this process is on the file; once one is,
    // the file opened as a database.
    if (!isNew && !isSqliteFile(m_file)) {
        // Not a database: never let SQLite touch it. The connection stays closed and every
        // statement on it fails.
        db.setDatabaseName(QStringLiteral("file:%1?mode=ro").arg(m_file));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        return db;
    }
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs.load()));
    openFileConnection(db, name);
    return db;
}

bool Database::openFileConnection(QSqlDatabase& db, const QString& name)
{
    QFileInfo info(m_file);
    const bool isNew = !info.exists() || info.size() == 0;
    if (openMarked(db, name)) {
        QSqlQuery q(db);
        // A record is kept once its commit returns, through a crash of the program and, as far as
        // the engine promises, a power cut: the log is synced at every commit (see the README for
        // the figures behind this choice).
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        if (isNew || storedSchemaVersion(db) < schemaVersion())
            createSchema(db);
        if (isNew)
            makeOwnerOnly(m_file);
        return true;
    }
    return false;
}

QSqlDatabase Database::openServer(const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (!m_store.problems.isEmpty())
        return db; // never opened: every statement fails
    db.setHostName(m_store.host);
    db.setPort(m_store.port);
    db.setDatabaseName(m_store.database);
    db.setUserName(m_store.user);
    // No password here: libpq takes it from ~/.pgpass or the service file.
    db.setConnectOptions(m_store.connectOptions());
    openServerConnection(db, name);
    return db;
}

bool Database::openServerConnection(QSqlDatabase& db, const QString& name)
{
    if (!m_store.problems.isEmpty())
        return false;
    // Shortly after a failed attempt none is made: during an outage every statement fails at once
    // instead of waiting for the connect time-out on each thread.
    if (nowMs() < m_retryAtMs.load())
        return false;
    if (!db.open()) {
        m_unreachable.store(true);
        m_retryAtMs.store(nowMs() + kReconnectCoolDownMs);
        qCWarning(lcStore) << "the store on" << m_store.describe() << "cannot be reached:" << db.lastError().text();
        if (const QString file = ignoredPasswordFile(); !file.isEmpty())
            qCWarning(lcStore) << "the password file" << file
                               << "is passed over: it is no plain file, or others may access it";
        return false;
    }
    if (m_unreachable.exchange(false))
        qCInfo(lcStore) << "the store on" << m_store.describe() << "can be reached again";
    m_retryAtMs.store(0);
    // Watched from the first statement on: the session's settings and the schema step go over
    // the same link.
    if (m_watch) {
        if (const PGconn* handle = serverHandle(db))
            m_watch->add(name, pq().socket(handle));
    }
    QSqlQuery q(db);
    // The moments the server stamps are in the client's own time zone, as on the file; a lock
    // another client holds is waited for as long as the file's busy time.
    q.exec(QStringLiteral("select set_config('client_min_messages', 'warning', false)"));
    q.prepare(QStringLiteral("select set_config('TimeZone', ?, false), set_config('lock_timeout', ?, false)"));
    q.addBindValue(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    q.addBindValue(QStringLiteral("%1ms").arg(m_busyTimeoutMs.load()));
    if (!q.exec()) {
        q.prepare(QStringLiteral("select set_config('lock_timeout', ?, false)"));
        q.addBindValue(QStringLiteral("%1ms").arg(m_busyTimeoutMs.load()));
        q.exec();
    }
    q.finish();
    if (!m_serverSchemaDone.load()) {
        if (storedSchemaVersion(db) >= schemaVersion() || createSchema(db))
            m_serverSchemaDone.store(true);
    }
    return true;
}

bool Database::reachable(QString* message)
{
    if (!m_store.problems.isEmpty()) {
        if (message)
            *message
                = QStringLiteral("pelto.ini 中 [store] 的设置无法使用：\n") + m_store.problems.join(QLatin1Char('\n'));
        return false;
    }
    QSqlDatabase db = connection();
    if (db.isOpen() && (!isServer() || m_serverSchemaDone.load()))
        return true;
    if (message) {
        // What the user reads says what to look at; libpq's and SQLite's own text is in the log.
        if (!isServer())
            qCWarning(lcStore) << "the database" << m_file << "cannot be opened:" << db.lastError().text();
        const QString why = db.isOpen() ? QStringLiteral("无法建立数据表")
            : isServer()                ? QStringLiteral("服务器没有应答或拒绝了连接，请检查网络、服务器和登录设置（详情见日志）")
                         : QStringLiteral("文件无法读写或不是本程序的数据库（详情见日志）");
        *message = isServer() ? QStringLiteral("无法连接数据库服务器 %1：%2").arg(m_store.describe(), why)
                              : QStringLiteral("无法打开数据库 %1：%2").arg(m_file, why);
        // libpq only says that no password was supplied when it passed over the user's password file.
        const QString note = isServer() && !db.isOpen() ? passwordFileNote() : QString();
        if (!note.isEmpty())
            *message += QLatin1Char('\n') + note;
    }
    return false;
}

void Database::closeThreadConnection()
{
    const QString name = threadConnectionName();
    if (!QSqlDatabase::contains(name))
        return;
    if (m_watch)
        m_watch->remove(name);
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Closed: SQLite let go of the descriptors it could (those it keeps for the locks of other
    // connections it closes with them).
    std::lock_guard<std::mutex> lock(g_connectedMutex);
    auto it = g_connectionFiles.find(name);
    if (it != g_connectionFiles.end()) {
        unmarkConnected(it->second);
        g_connectionFiles.erase(it);
    }
}

namespace {

// A worker thread's connections to a server, kept from one job to the next (a connection costs
// round trips and, over a network, an encrypted handshake) and closed when the thread ends.
struct KeptConnections {
    QStringList names;
    int depth = 0; // ThreadConnections alive on this thread
    ~KeptConnections()
    {
        for (const QString& name : names) {
            if (!QSqlDatabase::contains(name))
                continue;
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
};
thread_local KeptConnections t_kept;

// A transaction left open on a server connection is rolled back; a statement still running ends the
// connection (the next job opens another).
void endLeftTransaction(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    PGconn* handle = db.isOpen() ? serverHandle(db) : nullptr;
    if (!handle)
        return;
    const PGTransactionStatusType status = pq().transactionStatus(handle);
    if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR) {
        qCWarning(lcStore) << "a job ended inside a transaction on" << name << ": it is rolled back";
        pq().clear(pq().exec(handle, "ROLLBACK"));
    } else if (status == PQTRANS_ACTIVE) {
        qCWarning(lcStore) << "a job ended while a statement ran on" << name << ": the connection is closed";
        db.close();
    }
}

bool onWorkerThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

} // namespace

ThreadConnection::ThreadConnection(Database& database)
    : m_database(database)
    , m_opened(!QSqlDatabase::contains(database.threadConnectionName()))
{
    ++t_kept.depth;
    if (!m_opened && database.isServer()) {
        QSqlDatabase db = QSqlDatabase::database(database.threadConnectionName(), false);
        if (db.isOpen() && !database.linkAlive(db))
            database.dropServerConnection(db, database.threadConnectionName());
    }
}

ThreadConnection::~ThreadConnection()
{
    // A worker keeps its server connection for its next jobs: what a job left open must not reach
    // them (a transaction would hold their writes uncommitted).
    if (--t_kept.depth == 0 && m_database.isServer() && onWorkerThread())
        endLeftTransaction(m_database.threadConnectionName());
    if (!m_opened)
        return;
    if (m_database.isServer() && onWorkerThread()) {
        const QString name = m_database.threadConnectionName();
        if (!t_kept.names.contains(name))
            t_kept.names << name;
        return;
    }
    m_database.closeThreadConnection();
}

QString unreadableLine(bool serverUnreachable)
{
    return serverUnreachable ? QStringLiteral("无法读取数据：数据库服务器无法连接。")
                             : QStringLiteral("无法读取数据：数据库出错，详情已记入日志。");
}

bool syncPath(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool worthCompacting(qint64 pageCount, qint64 freePages, qint64 pageSize)
{
    if (pageCount <= 0 || freePages <= 0 || pageSize <= 0)
        return false;
    return freePages * 4 >= pageCount && freePages * pageSize >= 1024 * 1024;
}

CompactionResult compactDatabase(const QString& file, const std::function<void(CompactionStep)>& atStep)
{
    auto step = [&](CompactionStep s) {
        if (atStep)
            atStep(s);
    };
    if (!isSqliteFile(file))
        return CompactionResult::Failed;
    const QString folder = QFileInfo(file).absolutePath();
    const QString target = folder + QStringLiteral("/tmpDB.mdb");
    // What a stopped compaction left behind is only ever a copy: db.db was not touched yet.
    for (const QString& leftover : { target, target + QStringLiteral("-journal") })
        QFile::remove(leftover);
    const QString name = QStringLiteral("tandrel-compact-") + QUuid::createUuid().toString();
    CompactionResult result = CompactionResult::Failed;
    {
        const ConnectedFile mark(file);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
        if (db.open()) {
            const qint64 pages = pragmaNumber(db, "page_count");
            const qint64 freePages = pragmaNumber(db, "freelist_count");
            const qint64 pageSize = pragmaNumber(db, "page_size");
            if (!worthCompacting(pages, freePages, pageSize)) {
                result = CompactionResult::NotNeeded;
            } else {
                step(CompactionStep::BeforeCopy);
                QSqlQuery q(db);
                q.prepare(QStringLiteral("VACUUM INTO ?"));
                q.addBindValue(target);
                if (q.exec()) {
                    result = CompactionResult::Compacted;
                } else {
                    qCWarning(lcStore) << "compaction of" << file << "failed:" << q.lastError().text();
                }
            }
            // Closing the last connection writes the log back into the file and removes it.
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (result != CompactionResult::Compacted) {
        QFile::remove(target);
        return result;
    }
    step(CompactionStep::Copied);
    auto fail = [&](const char* why) {
        qCWarning(lcStore) << "compaction of" << file << "stopped:" << why;
        QFile::remove(target);
        return CompactionResult::Failed;
    };
    // A log still beside the file belongs to it (another program has it open): the copy could
    // miss what is in there, and the log would be laid over the copy.
    if (QFileInfo(file + QStringLiteral("-wal")).size() > 0)
        return fail("the file is in use");
    if (!isSqliteFile(target))
        return fail("the copy is not a database");
    makeOwnerOnly(target);
    if (!syncPath(target))
        return fail("the copy could not be synced");
    step(CompactionStep::Synced);
    if (::rename(QFile::encodeName(target).constData(), QFile::encodeName(file).constData()) != 0)
        return fail("the copy could not be renamed");
    step(CompactionStep::Renamed);
    if (!syncPath(folder))
        qCWarning(lcStore) << "the folder of" << file << "could not be synced after compaction";
    return CompactionResult::Compacted;
}

bool copyDatabase(const QString& file, const QString& target, QString* error)
{
    expectOffWindowThread("database copy");
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!isSqliteFile(file))
        return failed(QStringLiteral("not a database"));
    // The copy takes the target's name by a rename: onto the database itself, or its log or index,
    // it would put a file in place of the one the connections are on, and what they write next
    // would go nowhere.
    if (const std::optional<FileKey> to = keyOf(target)) {
        for (const char* own : { "", "-wal", "-shm", "-journal" }) {
            const std::optional<FileKey> key = keyOf(file + QLatin1String(own));
            if (key && !(*key < *to) && !(*to < *key))
                return failed(QStringLiteral("the target is the database's own file"));
        }
    }
    const QString target0 = QFileInfo(target).absoluteFilePath();
    for (const char* own : { "", "-wal", "-shm", "-journal" }) {
        if (target0 == QFileInfo(file).absoluteFilePath() + QLatin1String(own))
            return failed(QStringLiteral("the target is the database's own file"));
    }
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    const QString name = QStringLiteral("tandrel-copy-") + QUuid::createUuid().toString();
    QString why;
    {
        const ConnectedFile mark(file);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            why = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("VACUUM INTO ?"));
            q.addBindValue(part);
            if (!q.exec())
                why = q.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (why.isEmpty() && !syncPath(part))
        why = QStringLiteral("the copy could not be synced");
    if (why.isEmpty() && !moveReplacing(part, target, &why) && why.isEmpty())
        why = QStringLiteral("the copy could not take the name");
    if (!why.isEmpty()) {
        QFile::remove(part);
        return failed(why);
    }
    syncPath(QFileInfo(target).absolutePath());
    return true;
}

void CampactAccessDB(const QString& file)
{
    compactDatabase(file);
}

void prepareDatabaseFile(const QString& programFolder)
{
    const QString dir = QDir(programFolder).absolutePath() + QLatin1Char('/');
    const QString file = dir + QStringLiteral("db.db");
    // A file that may not be written stays as it is: compaction would put a writable copy in its place.
    if (QFileInfo(file).isWritable())
        CampactAccessDB(file);
    // The spare copy only takes the place of a missing database, and only when it is a sound
    // regular file of this program: never a link to somewhere else, nor another program's file.
    const QString spare = dir + QStringLiteral("db.bak");
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink()
        && (QFileInfo::exists(spare) || QFileInfo(spare).isSymLink())) {
        QString detail;
        if (!spareIsUsable(spare, &detail))
            qCWarning(lcStore) << "the spare database" << spare << "stays unused:" << detail;
        else if (::rename(QFile::encodeName(spare).constData(), QFile::encodeName(file).constData()) == 0) {
            makeOwnerOnly(file);
            syncPath(dir);
        }
    }
}

} // namespace tandrel
