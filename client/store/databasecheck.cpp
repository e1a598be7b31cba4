/*
 * Checks a database file in steps of rising cost before the program relies on it, and carries out
 * the way out the user picks. checkDatabaseFile moves from the file system (exists, regular file,
 * size) to the 16-byte header, then the size the 100-byte header promises, then a read-only open
 * that reads the table list. Only when a log file beside it is non-empty does it run the full
 * quick check, and it ends with writability. checkDatabaseAtStart reports any other state than
 * Usable or Missing, renames a damaged file aside, may copy the spare in through a ".restore"
 * file, and then checks again.
 */
#include "client/store/databasecheck.h"

#include "client/store/database.h"
#include "common/dialogs.h"
#include "common/fileops.h"
#include "common/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace tandrel {
namespace {

// A file this process is connected to is not read here (readDatabaseHeader): it opened as a database.
bool hasSqliteHeader(const QString& path)
{
    // std::nullopt means this process already has the file open as a database, so it counts as
    // having the header. The 16 bytes compared include the closing NUL, and a file shorter than 16
    // bytes gives a shorter array, which never matches.
    const std::optional<QByteArray> header = readDatabaseHeader(path, 16);
    return !header || *header == QByteArray("SQLite format 3\0", 16);
}

// The header's promise: page size times page count, when the count is known to be current.
// -1 when the header does not say.
qint64 promisedSize(const QString& path)
{
    // -1 (no size check) for a file this process holds, one it cannot read, or one shorter than
    // 100 bytes.
    const std::optional<QByteArray> header = readDatabaseHeader(path, 100);
    if (!header || header->size() < 100)
        return -1;
    const QByteArray& h = *header;
    // Reads four header bytes at an offset as one big-endian number.
    auto be32 = [&](int at) {
        return (quint32(quint8(h[at])) << 24) | (quint32(quint8(h[at + 1])) << 16) | (quint32(quint8(h[at + 2])) << 8)
            | quint32(quint8(h[at + 3]));
    };
    // The page size is the big-endian pair at offsets 16 and 17, where 1 stands for 65536. For
    // example, bytes 0x10 0x00 give 4096.
    qint64 pageSize = (quint32(quint8(h[16])) << 8) | quint8(h[17]);
    if (pageSize == 1)
        pageSize = 65536;
    // A power of two has one bit set: 4096 & 4095 is 0, while 3000 fails. The result 0 makes the
    // caller report Damaged.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return 0; // no page size the engine knows: the header itself is damaged
    // The count is current only when the change counter matches the "valid for" number.
    if (be32(24) != be32(92) || be32(28) == 0)
        return -1;
    // Example: page size 4096 times a count of 250 promises 1,024,000 bytes. A file shorter than
    // that has lost its end.
    return pageSize * qint64(be32(28));
}

// Opens the file read-only and reads its table list: what the engine does first with any file.
bool engineOpens(const QString& path, QString* detail)
{
    // A unique name per call, so that two checks never share a Qt connection name.
    const QString name = QStringLiteral("tandrel-open-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        // The mark is made before the open and ends with the inner scope, before removeDatabase.
        // By then the QSqlDatabase handle is gone, which Qt requires of a connection that is
        // removed.
        const ConnectedFile mark(path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Read-only in both the URI and the open flags, so the probe neither creates nor writes
        // anything.
        db.setDatabaseName(QStringLiteral("file:%1?mode=ro").arg(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            *detail = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // Counting sqlite_master makes the engine read and parse the schema, which fails on a
            // damaged first page.
            ok = q.exec(QStringLiteral("select count(*) from sqlite_master")) && q.next();
            if (!ok)
                *detail = q.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool writable(const QString& path)
{
    const QFileInfo info(path);
    // Both the file and its folder must be writable, since SQLite creates its journal or WAL files
    // beside the database.
    return info.isWritable() && QFileInfo(info.absolutePath()).isWritable();
}

} // namespace

bool passesQuickCheck(const QString& path, QString* detail)
{
    // The header test comes first, so a file that is not SQLite is never handed to the engine.
    if (!hasSqliteHeader(path)) {
        if (detail)
            *detail = QStringLiteral("no SQLite header");
        return false;
    }
    const QString name = QStringLiteral("tandrel-check-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        const ConnectedFile mark(path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral("file:%1?mode=ro").arg(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            if (detail)
                *detail = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // A sound file answers with a single row "ok". Otherwise the first row describes the
            // first problem, and it goes into detail.
            if (q.exec(QStringLiteral("PRAGMA quick_check")) && q.next()) {
                const QString answer = q.value(0).toString();
                ok = answer == QLatin1String("ok");
                if (detail)
                    *detail = answer;
            } else if (detail) {
                *detail = q.lastError().text();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

DatabaseHealth checkDatabaseFile(const QString& path)
{
    DatabaseHealth health;
    const QFileInfo info(path);
    // A dangling link does not exist but still stands under the name; it goes on to isFile, fails
    // it, and is reported as NotAFile.
    if (!info.exists() && !info.isSymLink()) {
        health.state = DatabaseHealth::State::Missing;
        // A missing file whose folder cannot be written can never be made, so it is reported as
        // ReadOnly instead.
        if (!QFileInfo(info.absolutePath()).isWritable()) {
            health.state = DatabaseHealth::State::ReadOnly;
            health.detail = QStringLiteral("folder not writable");
        }
        return health;
    }
    if (!info.isFile()) {
        health.state = DatabaseHealth::State::NotAFile;
        health.detail = QStringLiteral("not a regular file");
        return health;
    }
    if (info.size() == 0) {
        // This program gives a new file its tables at once: an empty one is what a cut during a
        // copy leaves, and the records it stood for are not there.
        health.state = DatabaseHealth::State::Empty;
        health.detail = QStringLiteral("0 bytes");
        return health;
    }
    if (!hasSqliteHeader(path)) {
        health.state = DatabaseHealth::State::NotADatabase;
        health.detail = info.isReadable() ? QStringLiteral("no SQLite header") : QStringLiteral("not readable");
        return health;
    }
    const qint64 promised = promisedSize(path);
    // -1 skips the size test. Example: a promise of 1,024,000 against a 1,000,000-byte file gives
    // "1000000 bytes of 1024000".
    if (promised == 0 || (promised > 0 && info.size() < promised)) {
        health.state = DatabaseHealth::State::Damaged;
        health.detail = promised == 0 ? QStringLiteral("bad page size in the header")
                                      : QStringLiteral("%1 bytes of %2").arg(info.size()).arg(promised);
        return health;
    }
    if (!engineOpens(path, &health.detail)) {
        health.state = DatabaseHealth::State::Damaged;
        return health;
    }
    // A log left beside the file: the program did not end cleanly, and the whole file is read.
    const bool uncleanEnd = QFileInfo(path + QStringLiteral("-wal")).size() > 0
        || QFileInfo(path + QStringLiteral("-journal")).size() > 0;
    // The quick check reads every page, so only a file with a log left beside it pays for it.
    if (uncleanEnd && !passesQuickCheck(path, &health.detail)) {
        health.state = DatabaseHealth::State::Damaged;
        return health;
    }
    // Writability is tested last, so ReadOnly marks only a file that passed every other test.
    if (!writable(path)) {
        health.state = DatabaseHealth::State::ReadOnly;
        health.detail = QStringLiteral("file or folder not writable");
    }
    return health;
}

QString databaseProblemText(const DatabaseHealth& health, const QString& path)
{
    // Every message ends with the file's full native path.
    const QString where = QStringLiteral("\n文件位置：") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    switch (health.state) {
    case DatabaseHealth::State::Usable:
    case DatabaseHealth::State::Missing:
        return QString();
    case DatabaseHealth::State::ReadOnly:
        return QStringLiteral("数据库文件只读，程序无法保存发送记录、通讯录和短语。") + where;
    case DatabaseHealth::State::NotADatabase:
        return QStringLiteral("数据库文件已损坏或不是本程序的数据库，无法打开。") + where;
    case DatabaseHealth::State::Damaged:
        return QStringLiteral("数据库文件已损坏，无法正常使用。") + where;
    case DatabaseHealth::State::NotAFile:
        return QStringLiteral("数据库文件的位置上是一个文件夹或其他对象，无法打开。") + where;
    case DatabaseHealth::State::Empty:
        return QStringLiteral("数据库文件是空的（0 字节），其中的记录已不在。") + where;
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

QString keepDamagedAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    // The stamp has one-second resolution. A taken name gets "-2", "-3" and so on, e.g.
    // "db.db.damaged-20240101-120000-2", and an existing link counts as taken too.
    for (int i = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++i)
        target = path + QStringLiteral(".damaged-") + stamp + QStringLiteral("-%1").arg(i);
    // Falls back to QDir::rename when QFile::rename fails; either way, nothing is deleted.
    if (!QFile::rename(path, target) && !QDir().rename(path, target)) {
        qCWarning(lcStore) << "could not move the damaged database aside:" << path;
        return QString();
    }
    // Each log takes the new name plus its own suffix. A log that cannot be moved is only logged,
    // and the moved file's name is still returned.
    for (const char* log : { "-wal", "-shm", "-journal" }) {
        const QString from = path + QLatin1String(log);
        if ((QFileInfo::exists(from) || QFileInfo(from).isSymLink())
            && !QFile::rename(from, target + QLatin1String(log)))
            qCWarning(lcStore) << "could not move the damaged database's log aside:" << from;
    }
    return target;
}

bool spareIsUsable(const QString& spare, QString* detail)
{
    const QFileInfo info(spare);
    // A link is refused even when it points at a regular file.
    if (info.isSymLink() || !info.isFile()) {
        if (detail)
            *detail
                = info.exists() || info.isSymLink() ? QStringLiteral("not a regular file") : QStringLiteral("missing");
        return false;
    }
    // Whichever test fails first leaves its reason in detail.
    return Database::hasProgramSchema(spare, detail) && passesQuickCheck(spare, detail);
}

bool restoreFromSpare(const QString& spare, const QString& path)
{
    QString detail;
    if (!spareIsUsable(spare, &detail)) {
        qCWarning(lcStore) << "the spare database" << spare << "is not usable:" << detail;
        return false;
    }
    // Nothing that stands under the name, a dangling link included, is replaced; this refusal is
    // not logged.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return false;
    const QString part = path + QStringLiteral(".restore");
    // A part left by an earlier attempt is removed first, since QFile::copy does not overwrite.
    QFile::remove(part);
    // The copy is synced before the rename, so the name only ever points at a whole copy.
    if (!QFile::copy(spare, part) || !syncPath(part) || !QFile::rename(part, path)) {
        QFile::remove(part);
        qCWarning(lcStore) << "could not copy the spare database into place:" << path;
        return false;
    }
    // Only the owner may read and write the restored file.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Syncing the folder makes the rename itself survive a stop.
    syncPath(QFileInfo(path).absolutePath());
    return true;
}

DatabaseHealth checkDatabaseAtStart(const QString& path, Dialogs& dialogs)
{
    DatabaseHealth health = checkDatabaseFile(path);
    // Nothing to ask: a Usable file is used as it is, and a Missing one is made on first use.
    if (health.state == DatabaseHealth::State::Usable || health.state == DatabaseHealth::State::Missing)
        return health;
    const QString caption = QStringLiteral("Tandrel");
    qCWarning(lcStore) << "database" << path << "state" << int(health.state) << health.detail;
    const QString problem = databaseProblemText(health, path);
    // A read-only file is only reported. Moving it aside would not make its folder writable.
    if (health.state == DatabaseHealth::State::ReadOnly) {
        dialogs.message(problem, caption, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return health;
    }
    const QString spare = QFileInfo(path).absolutePath() + QStringLiteral("/db.bak");
    // The spare is checked before the question, so that the choice of using it is offered only
    // when it is sound.
    const bool spareSound = spareIsUsable(spare);
    Dialogs::Answer answer;
    if (spareSound) {
        answer = dialogs.message(problem
                + QStringLiteral("\n\n是否把损坏的文件移到一旁，用备份 db.bak 的副本重新开始？\n"
                                 "选“否”用新的空数据库开始；选“取消”保持原样（将无法保存任何记录）。"),
            caption, Dialogs::Icon::Warning, Dialogs::Buttons::YesNoCancel);
    } else {
        answer = dialogs.message(problem
                + QStringLiteral("\n\n是否把损坏的文件移到一旁，用新的空数据库重新开始？\n"
                                 "选“否”保持原样（将无法保存任何记录）。"),
            caption, Dialogs::Icon::Warning, Dialogs::Buttons::YesNo);
        // The two-button answers are mapped onto the three-button meanings. Yes means a new
        // database (No), and No means leave it as it is (Cancel).
        if (answer == Dialogs::Answer::Yes)
            answer = Dialogs::Answer::No; // a new database
        else
            answer = Dialogs::Answer::Cancel;
    }
    if (answer == Dialogs::Answer::Cancel)
        return health;
    // The damaged file is moved aside in both choices. When the move fails, nothing else changes.
    const QString aside = keepDamagedAside(path);
    if (aside.isEmpty()) {
        dialogs.message(QStringLiteral("无法移动损坏的数据库文件，程序将无法保存记录。\n文件位置：")
                + QDir::toNativeSeparators(path),
            caption, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return health;
    }
    qCWarning(lcStore) << "the damaged database was kept aside as" << aside;
    // After "No", or after a failed restore, the path stays missing and a new empty database is
    // made on first use.
    if (answer == Dialogs::Answer::Yes && !restoreFromSpare(spare, path))
        dialogs.message(QStringLiteral("无法使用备份 db.bak，将用新的空数据库开始。"), caption, Dialogs::Icon::Warning,
            Dialogs::Buttons::Ok);
    // Checked again, so that the caller gets Missing after a fresh start, or the restored copy's
    // own state.
    return checkDatabaseFile(path);
}

} // namespace tandrel
