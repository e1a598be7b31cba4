#include "client/store/database.h"

#include "client/store/databasecheck.h"
#include "common/fileops.h"
#include "common/logging.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

namespace tandrel {
namespace {

// intime is set by the store to the local time of the insert, in a form that compares as text.
constexpr const char* kNow = "(strftime('%Y-%m-%d %H:%M:%S','now','localtime'))";

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS send (sid INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, mobno TEXT, num INTEGER, "
    "msg TEXT, tag TEXT, intime TEXT DEFAULT %NOW%)",
    "CREATE TABLE IF NOT EXISTS backsms (bid INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, mobno TEXT, msg TEXT, "
    "msp TEXT, intime TEXT DEFAULT %NOW%)",
    "CREATE TABLE IF NOT EXISTS telbook (id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, tid INTEGER DEFAULT 0, "
    "mobno TEXT, tname TEXT, othertel TEXT, memo TEXT, intime TEXT DEFAULT %NOW%)",
    "CREATE TABLE IF NOT EXISTS mbsms (id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, tid INTEGER DEFAULT 0, "
    "msg TEXT)",
    "CREATE TABLE IF NOT EXISTS tel (ID INTEGER, PID INTEGER, Caption TEXT, uid TEXT)",
    "CREATE TABLE IF NOT EXISTS mb (ID INTEGER, PID INTEGER, Caption TEXT, uid TEXT)",
    "CREATE TABLE IF NOT EXISTS mms_list (id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, snum TEXT, "
    "mobcount INTEGER, mobno TEXT, title TEXT, coutent TEXT, mmsfiles TEXT, tag TEXT, intime TEXT DEFAULT %NOW%)",
    "CREATE TABLE IF NOT EXISTS vlist (vid INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, snum TEXT, mode TEXT, "
    "fcount INTEGER, vno TEXT, tmoney TEXT, vtxt TEXT, vfile TEXT, tag TEXT, intime TEXT DEFAULT %NOW%)",
    "CREATE TABLE IF NOT EXISTS vlog (id INTEGER PRIMARY KEY AUTOINCREMENT, snum TEXT, vno TEXT, flong TEXT, "
    "tmoney NUMERIC, tag TEXT, intime TEXT DEFAULT %NOW%)",
    "CREATE TABLE IF NOT EXISTS Faxlist (fid INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, snum TEXT, "
    "fcount INTEGER, tmoney TEXT, faxno TEXT, linkman TEXT, subject TEXT, faxfile TEXT, tag TEXT, "
    "intime TEXT DEFAULT %NOW%)",
    "CREATE TABLE IF NOT EXISTS faxlog (id INTEGER PRIMARY KEY AUTOINCREMENT, snum TEXT, faxno TEXT, flong TEXT, "
    "tmoney NUMERIC, tag TEXT, intime TEXT DEFAULT %NOW%)",
    "CREATE INDEX IF NOT EXISTS send_uid ON send(uid, intime)",
    "CREATE INDEX IF NOT EXISTS telbook_uid ON telbook(uid, tid)",
    "CREATE INDEX IF NOT EXISTS mbsms_uid ON mbsms(uid, tid)",
    "CREATE INDEX IF NOT EXISTS backsms_uid ON backsms(uid)",
};

QAtomicInteger<quint64> g_databaseCounter;

bool isSqliteFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

} // namespace

Database::Database(QString file)
    : m_file(std::move(file))
    , m_prefix(QStringLiteral("tandrel-db-%1-").arg(g_databaseCounter.fetchAndAddRelaxed(1)))
{ }

Database::~Database()
{
    // Only the connections of this thread can be removed safely; workers close their own.
    closeThreadConnection();
}

QStringList Database::tableNames()
{
    return { QStringLiteral("send"), QStringLiteral("backsms"), QStringLiteral("telbook"), QStringLiteral("mbsms"),
        QStringLiteral("tel"), QStringLiteral("mb"), QStringLiteral("mms_list"), QStringLiteral("vlist"),
        QStringLiteral("vlog"), QStringLiteral("Faxlist"), QStringLiteral("faxlog") };
}

bool Database::createSchema(QSqlDatabase& db)
{
    QSqlQuery q(db);
    for (const char* statement : kSchema) {
        QString sql = QString::fromLatin1(statement);
        sql.replace(QLatin1String("%NOW%"), QLatin1String(kNow));
        if (!q.exec(sql))
            return false;
    }
    return true;
}

QSqlDatabase Database::connection()
{
    const QString name = m_prefix + QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 16);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.isOpen())
            db.open();
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(m_file);
    QFileInfo info(m_file);
    const bool isNew = !info.exists() || info.size() == 0;
    if (!isNew && !isSqliteFile(m_file)) {
        // Not a database: never let SQLite touch it. The connection stays closed and every
        // statement on it fails.
        db.setDatabaseName(QStringLiteral("file:%1?mode=ro").arg(m_file));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        return db;
    }
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs.load()));
    if (db.open()) {
        if (isNew) {
            createSchema(db);
            makeOwnerOnly(m_file);
        }
        QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    }
    return db;
}

void Database::closeThreadConnection()
{
    const QString name = m_prefix + QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 16);
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void CampactAccessDB(const QString& file)
{
    if (!isSqliteFile(file))
        return;
    const QString target = QFileInfo(file).absolutePath() + QStringLiteral("/tmpDB.mdb");
    QFile::remove(target);
    const QString name = QStringLiteral("tandrel-compact-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("VACUUM INTO ?"));
            q.addBindValue(target);
            ok = q.exec();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok || !isSqliteFile(target)) {
        QFile::remove(target);
        return;
    }
    makeOwnerOnly(target);
    if (!moveReplacing(target, file))
        QFile::remove(target);
}

void prepareDatabaseFile(const QString& programFolder)
{
    const QString dir = QDir(programFolder).absolutePath() + QLatin1Char('/');
    const QString file = dir + QStringLiteral("db.db");
    // A file that may not be written stays as it is: compaction would put a writable copy in its place.
    if (QFileInfo(file).isWritable())
        CampactAccessDB(file);
    // The spare copy only takes the place of a missing database, and only when it is sound.
    const QString spare = dir + QStringLiteral("db.bak");
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink() && QFileInfo::exists(spare)) {
        QString detail;
        if (!passesQuickCheck(spare, &detail))
            qCWarning(lcStore) << "the spare database" << spare << "is not sound and stays unused:" << detail;
        else if (QFile::rename(spare, file))
            makeOwnerOnly(file);
    }
}

} // namespace tandrel
