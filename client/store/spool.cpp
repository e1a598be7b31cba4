#include "client/store/spool.h"

#include "client/store/database.h"
#include "client/store/dialect.h"
#include "client/store/pgrows.h"
#include "client/store/tableregistry.h"
#include "common/fileops.h"
#include "common/logging.h"
#include "common/windowthread.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QtEndian>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <zlib.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tandrel {

namespace {

constexpr char kMagic[8] = { 'T', 'N', 'D', 'S', 'P', 'O', 'O', 'L' };
constexpr qint64 kGenerationSize = 16;
constexpr qint64 kHeaderSize = sizeof(kMagic) + kGenerationSize;
constexpr qint64 kEntryHead = 8; // length and checksum
// Far above any row the program writes; a length beyond it can only be a torn or damaged entry.
constexpr quint32 kMaxPayload = 16 * 1024 * 1024;

enum ValueType : quint8 { Null = 0, Text = 1, Whole = 2 };

quint32 checksum(const char* data, qint64 size)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(data), uInt(size)));
}

// One state per spool file: its lock, so that appends and moves of the program's threads never
// interleave, and where the last append of this program ended, so that the next one need not read
// the whole file again to find its end.
struct FileState {
    std::mutex mutex;
    qint64 knownEnd = -1; // -1: not known
    qint64 lastStart = -1; // where the last entry of that append starts
    // Intents of this run whose requests are still out, and those settled straight in the database
    // because the spool could not take their settlement.
    std::set<QString> openIntents;
    std::set<QString> settledAside;
};

// A write that failed for want of room: a full disk, a quota, or the file's size limit.
bool noRoom(int error)
{
    if (error == ENOSPC || error == EFBIG)
        return true;
#ifdef EDQUOT
    if (error == EDQUOT)
        return true;
#endif
    return false;
}

// SQLite's "database or disk is full".
bool noRoom(const QSqlError& error)
{
    return error.nativeErrorCode() == QLatin1String("13");
}

// Whether the file still ends in the last entry this program wrote there, whole.
bool endsAsLeft(QFile& file, const FileState& state)
{
    if (state.knownEnd < kHeaderSize || state.lastStart < kHeaderSize || file.size() != state.knownEnd)
        return false;
    if (!file.seek(state.lastStart))
        return false;
    const QByteArray last = file.read(state.knownEnd - state.lastStart);
    if (last.size() < kEntryHead)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(last.constData());
    const quint32 sum = qFromLittleEndian<quint32>(last.constData() + 4);
    return qint64(length) == last.size() - kEntryHead && checksum(last.constData() + kEntryHead, length) == sum;
}

FileState& stateFor(const QString& path)
{
    static std::mutex guard;
    static std::map<QString, std::unique_ptr<FileState>> states;
    const QString key = QFileInfo(path).absoluteFilePath();
    std::lock_guard<std::mutex> lock(guard);
    auto& slot = states[key];
    if (!slot)
        slot = std::make_unique<FileState>();
    return *slot;
}

std::mutex& lockFor(const QString& path)
{
    return stateFor(path).mutex;
}

void putU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

QByteArray encode(const SpoolEntry& entry)
{
    QByteArray payload;
    payload.append(char(entry.kind));
    payload.append(char(entry.values.size()));
    for (const QVariant& v : entry.values) {
        if (v.isNull()) {
            payload.append(char(Null));
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            payload.append(char(Whole));
            char b[8];
            qToLittleEndian(v.toLongLong(), b);
            payload.append(b, 8);
        } else {
            const QByteArray text = v.toString().toUtf8();
            payload.append(char(Text));
            putU32(payload, quint32(text.size()));
            payload.append(text);
        }
    }
    QByteArray out;
    out.reserve(payload.size() + kEntryHead);
    putU32(out, quint32(payload.size()));
    putU32(out, checksum(payload.constData(), payload.size()));
    out.append(payload);
    return out;
}

std::optional<SpoolEntry> decode(const char* p, qint64 size)
{
    const char* const end = p + size;
    if (size < 2)
        return std::nullopt;
    SpoolEntry entry;
    entry.kind = SpoolEntry::Kind(quint8(*p++));
    const int count = quint8(*p++);
    for (int i = 0; i < count; ++i) {
        if (p >= end)
            return std::nullopt;
        const quint8 type = quint8(*p++);
        if (type == Null) {
            entry.values << QVariant();
        } else if (type == Whole) {
            if (end - p < 8)
                return std::nullopt;
            entry.values << QVariant(qFromLittleEndian<qint64>(p));
            p += 8;
        } else if (type == Text) {
            if (end - p < 4)
                return std::nullopt;
            const quint32 n = qFromLittleEndian<quint32>(p);
            p += 4;
            if (quint64(end - p) < n)
                return std::nullopt;
            entry.values << QVariant(QString::fromUtf8(p, qsizetype(n)));
            p += n;
        } else {
            return std::nullopt;
        }
    }
    if (p != end)
        return std::nullopt;
    return entry;
}

struct Scan {
    bool header = false; // the file starts with a sound header
    QByteArray generation;
    std::vector<SpoolEntry> entries;
    std::vector<qint64> ends; // offset after each entry
    qint64 validEnd = 0; // end of the last complete entry (or of the header)
    // Damaged stretches between sound entries: [first, second).
    std::vector<std::pair<qint64, qint64>> damaged;
};

// The spool's own kinds and the registered kinds of rows.
bool knownKind(quint8 kind)
{
    return kind == quint8(SpoolEntry::Kind::Intent) || kind == quint8(SpoolEntry::Kind::Settled)
        || TableRegistry::program().hasSpoolKind(kind);
}

// The sound entry at `at`, if one starts there.
std::optional<SpoolEntry> entryAt(const QByteArray& bytes, qint64 at, qint64* end)
{
    if (bytes.size() - at < kEntryHead)
        return std::nullopt;
    const char* data = bytes.constData();
    const quint32 length = qFromLittleEndian<quint32>(data + at);
    if (length < 2 || length > kMaxPayload || bytes.size() - at - kEntryHead < qint64(length))
        return std::nullopt;
    const char* payload = data + at + kEntryHead;
    if (!knownKind(quint8(payload[0])) || checksum(payload, length) != qFromLittleEndian<quint32>(data + at + 4))
        return std::nullopt;
    std::optional<SpoolEntry> entry = decode(payload, length);
    if (entry)
        *end = at + kEntryHead + length;
    return entry;
}

Scan scan(const QByteArray& bytes)
{
    Scan s;
    if (bytes.size() < kHeaderSize || memcmp(bytes.constData(), kMagic, sizeof(kMagic)) != 0)
        return s;
    s.header = true;
    s.generation = bytes.mid(sizeof(kMagic), kGenerationSize);
    qint64 at = kHeaderSize;
    s.validEnd = at;
    while (at < bytes.size()) {
        qint64 end = 0;
        std::optional<SpoolEntry> entry = entryAt(bytes, at, &end);
        if (!entry) {
            // A damaged entry whose length still holds is passed over in one step; otherwise the
            // next sound entry is looked for byte by byte. Nothing sound after it: a torn tail.
            qint64 next = -1;
            if (bytes.size() - at >= kEntryHead) {
                const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + at);
                const qint64 skip = at + kEntryHead + qint64(length);
                qint64 unused = 0;
                if (length <= kMaxPayload && skip < bytes.size() && entryAt(bytes, skip, &unused))
                    next = skip;
            }
            for (qint64 p = at + 1; next < 0 && p + kEntryHead <= bytes.size(); ++p) {
                qint64 unused = 0;
                if (entryAt(bytes, p, &unused))
                    next = p;
            }
            if (next < 0)
                break;
            s.damaged.emplace_back(at, next);
            at = next;
            continue;
        }
        at = end;
        s.entries.push_back(std::move(*entry));
        s.ends.push_back(at);
        s.validEnd = at;
    }
    return s;
}

bool syncFile(QFile& file, int* error = nullptr)
{
    errno = 0;
    bool ok = file.flush();
    if (ok) {
#ifdef Q_OS_WIN
        ok = _commit(file.handle()) == 0;
#else
        ok = ::fsync(file.handle()) == 0;
#endif
    }
    if (!ok && error)
        *error = errno;
    return ok;
}

// A new file's name in its folder reaches the disk with the folder.
void syncFolder(const QString& file)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(file);
#endif
}

QByteArray newHeader()
{
    QByteArray header(kMagic, sizeof(kMagic));
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    header.append(reinterpret_cast<const char*>(random), sizeof(random));
    return header;
}

// A file that is not a spool is never written over: it is set aside under a name of its own.
void setAside(const QString& path)
{
    const QString aside
        = path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    qCWarning(lcStore) << "the spool" << path << "is not readable and is kept as" << aside;
    if (!QFile::rename(path, aside))
        qCWarning(lcStore) << "the spool" << path << "could not be set aside";
}

// The engine's own words ("database is locked"), without the driver's.
QString errorText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

QString fileError(const QFile& file)
{
    return file.fileName() + QStringLiteral(": ") + file.errorString();
}

} // namespace

SpoolEntry SpoolEntry::intent(const QString& id, const SpoolEntry& unknown)
{
    SpoolEntry entry { Kind::Intent, { id, int(unknown.kind) } };
    entry.values += unknown.values;
    return entry;
}

SpoolEntry SpoolEntry::settled(const QString& id, const std::optional<SpoolEntry>& row)
{
    SpoolEntry entry { Kind::Settled, { id, row ? QVariant(int(row->kind)) : QVariant() } };
    if (row)
        entry.values += row->values;
    return entry;
}

QString SpoolEntry::insertStatement(Kind kind)
{
    if (kind == Kind::Intent || kind == Kind::Settled)
        return QString();
    return TableRegistry::program().spoolInsert(quint8(kind));
}

int SpoolEntry::columnCount(Kind kind)
{
    return int(insertStatement(kind).count(QLatin1Char('?')));
}

QString Spool::besideDatabase(const QString& databaseFile)
{
    return QFileInfo(databaseFile).absolutePath() + QStringLiteral("/db.spool");
}

Spool::Spool(QString path)
    : m_path(std::move(path))
{ }

Spool::Spool(const Database& database)
    : m_path(besideDatabase(database.file()))
{ }

QString Spool::markTable()
{
    return QStringLiteral("spool_moved");
}

bool Spool::append(const std::vector<SpoolEntry>& entries, QString* error, bool* diskFull)
{
    if (diskFull)
        *diskFull = false;
    if (entries.empty())
        return true;
    FileState& state = stateFor(m_path);
    std::lock_guard<std::mutex> lock(state.mutex);
    QFile file(m_path);
    const bool existed = file.exists();
    auto failed = [&](int err) {
        if (error)
            *error = fileError(file);
        if (diskFull)
            *diskFull = noRoom(err) || file.error() == QFileDevice::ResourceError;
        return false;
    };
    errno = 0;
    if (!file.open(QIODevice::ReadWrite))
        return failed(errno);
    Scan s;
    if (endsAsLeft(file, state)) {
        s.header = true; // as this program's last append left it
        s.validEnd = state.knownEnd;
    } else {
        file.seek(0);
        s = scan(file.readAll());
    }
    state.knownEnd = -1;
    if (!s.header && file.size() >= kHeaderSize) {
        file.close();
        setAside(m_path);
        errno = 0;
        if (!file.open(QIODevice::ReadWrite))
            return failed(errno);
    }
    QByteArray out;
    if (!s.header) {
        // New, emptied, or cut before its header was whole: nothing in it was ever kept.
        s.validEnd = 0;
        out = newHeader();
    }
    qint64 lastStart = 0;
    for (const SpoolEntry& entry : entries) {
        lastStart = out.size();
        out.append(encode(entry));
    }
    int err = 0;
    errno = 0;
    bool written = file.resize(s.validEnd) && file.seek(s.validEnd) && file.write(out) == out.size();
    if (!written)
        err = errno;
    written = written && syncFile(file, &err);
    if (!written) {
        failed(err);
        file.resize(s.validEnd);
        return false;
    }
    state.knownEnd = s.validEnd + out.size();
    state.lastStart = s.validEnd + lastStart;
    file.close();
    if (!existed) {
        makeOwnerOnly(m_path);
        syncFolder(m_path);
    }
    return true;
}

std::vector<SpoolEntry> Spool::pending() const
{
    std::lock_guard<std::mutex> lock(lockFor(m_path));
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return scan(file.readAll()).entries;
}

bool Spool::mayHoldEntries() const
{
    return QFileInfo(m_path).size() > kHeaderSize;
}

QString Spool::openIntent(const SpoolEntry& unknown, QString* error, bool* diskFull)
{
    const QString id = QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16));
    FileState& state = stateFor(m_path);
    {
        // Open before it is in the file: a move in between finds nothing to take for its own row.
        std::lock_guard<std::mutex> lock(state.mutex);
        state.openIntents.insert(id);
    }
    if (append({ SpoolEntry::intent(id, unknown) }, error, diskFull))
        return id;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.openIntents.erase(id);
    return QString();
}

void Spool::abandonIntent(const QString& id)
{
    FileState& state = stateFor(m_path);
    std::lock_guard<std::mutex> lock(state.mutex);
    state.openIntents.erase(id);
}

bool Spool::hasOpenIntents() const
{
    FileState& state = stateFor(m_path);
    std::lock_guard<std::mutex> lock(state.mutex);
    return !state.openIntents.empty();
}

bool Spool::moveAside(const QByteArray& damaged)
{
    QFile aside(damagedPath());
    const bool existed = aside.exists();
    if (!aside.open(QIODevice::WriteOnly | QIODevice::Append) || aside.write(damaged) != damaged.size()
        || !syncFile(aside)) {
        qCWarning(lcStore) << "damaged entries of" << m_path << "could not be kept in" << aside.fileName() << ":"
                           << aside.errorString();
        return false;
    }
    aside.close();
    if (!existed) {
        makeOwnerOnly(aside.fileName());
        syncFolder(aside.fileName());
    }
    return true;
}

Spool::Moved Spool::moveInto(QSqlDatabase db)
{
    expectOffWindowThread("Spool::moveInto");
    Moved out;
    // A program that never registered its features' tables would take every row for damage: the
    // spool waits untouched for one that did.
    if (TableRegistry::program().tables().empty()) {
        out.ok = false;
        out.error = QStringLiteral("no tables are registered");
        qCCritical(lcStore) << "the spool" << m_path << "is not moved: the program registered no tables";
        return out;
    }
    FileState& state = stateFor(m_path);
    std::lock_guard<std::mutex> lock(state.mutex);
    QFile file(m_path);
    if (!file.exists() || !file.open(QIODevice::ReadWrite))
        return out;
    const QByteArray bytes = file.readAll();
    const Scan s = scan(bytes);
    if (s.entries.empty())
        return out;
    out.damaged = int(s.damaged.size());
    for (const auto& [from, to] : s.damaged)
        qCWarning(lcStore) << "the spool" << m_path << "has" << (to - from) << "damaged bytes at" << from
                           << "; the entries after them are kept";

    // What becomes of each intent: the last copy of it counts, and a settlement anywhere after it
    // replaces its row.
    std::map<QString, size_t> lastIntent;
    std::set<QString> settled;
    for (size_t i = 0; i < s.entries.size(); ++i) {
        const SpoolEntry& entry = s.entries[i];
        if (entry.values.isEmpty())
            continue;
        if (entry.kind == SpoolEntry::Kind::Intent)
            lastIntent[entry.values.at(0).toString()] = i;
        else if (entry.kind == SpoolEntry::Kind::Settled)
            settled.insert(entry.values.at(0).toString());
    }
    auto rowOf = [](const SpoolEntry& entry) -> std::optional<SpoolEntry> {
        if (entry.values.size() < 2 || entry.values.at(1).isNull())
            return std::nullopt;
        SpoolEntry row;
        row.kind = SpoolEntry::Kind(entry.values.at(1).toInt());
        row.values = entry.values.mid(2);
        return row;
    };
    for (const SpoolEntry& entry : s.entries) {
        const QString id = entry.values.value(0).toString();
        if (entry.kind == SpoolEntry::Kind::Settled)
            out.waiting += rowOf(entry) ? 1 : 0;
        else if (entry.kind == SpoolEntry::Kind::Intent)
            out.waiting += settled.count(id) || state.settledAside.count(id) || state.openIntents.count(id) ? 0 : 1;
        else
            ++out.waiting;
    }
    const QString generation = QString::fromLatin1(s.generation.toHex());

    auto fail = [&](const QSqlQuery& q) {
        out.ok = false;
        out.moved = 0;
        out.movedByKind.clear();
        out.error = errorText(q.lastError());
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        qCWarning(lcStore) << out.waiting << "spooled rows wait in" << m_path << ":" << out.error;
        return out;
    };

    const sql::Dialect& dialect = sql::dialectOf(db);
    QSqlQuery q(db);
    if (!db.isOpen() || !q.exec(dialect.beginWrite())) {
        out.ok = false;
        out.error = errorText(db.isOpen() ? q.lastError() : db.lastError());
        qCWarning(lcStore) << out.waiting << "spooled rows wait in" << m_path << ":" << out.error;
        return out;
    }
    // On a server the schema step made the mark's table (a role limited by grants could not), and
    // the mark is read, then the rows, the mark and the commit sent, in a round trip each.
    const bool pipelined = sql::postgresHandle(db) != nullptr;
    if (!pipelined && !q.exec(dialect.markTableDefinition(markTable())))
        return fail(q);
    qint64 upto = 0;
    const QString markRead
        = QStringLiteral("select upto from ") + markTable() + QStringLiteral(" where generation = ?");
    if (pipelined) {
        const sql::RowSet mark = sql::fetchRowSet(db, markRead, { generation });
        if (!mark.ok) {
            out.ok = false;
            out.error = mark.error;
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            qCWarning(lcStore) << out.waiting << "spooled rows wait in" << m_path << ":" << out.error;
            return out;
        }
        if (mark.rowCount() > 0)
            upto = mark.text(0, 0).toLongLong();
    } else {
        q.prepare(markRead);
        q.addBindValue(generation);
        if (!q.exec())
            return fail(q);
        if (q.next())
            upto = q.value(0).toLongLong();
        q.finish();
    }

    std::vector<sql::Statement> batch;
    std::map<SpoolEntry::Kind, std::unique_ptr<QSqlQuery>> inserts;
    std::vector<size_t> carried; // open intents of this run: they stay for a later move
    for (size_t i = 0; i < s.entries.size(); ++i) {
        if (s.ends[i] <= upto)
            continue; // moved before the file could be emptied
        std::optional<SpoolEntry> row = s.entries[i];
        if (row->kind == SpoolEntry::Kind::Intent || row->kind == SpoolEntry::Kind::Settled) {
            const QString id = row->values.value(0).toString();
            if (row->kind == SpoolEntry::Kind::Intent) {
                if (lastIntent[id] != i || settled.count(id) || state.settledAside.count(id))
                    continue;
                if (state.openIntents.count(id)) {
                    carried.push_back(i);
                    continue;
                }
                // No answer will come for it any more: its row, whose state says so, is kept.
            }
            row = rowOf(*row);
            if (!row)
                continue;
        }
        const SpoolEntry& entry = *row;
        const QString statement = SpoolEntry::insertStatement(entry.kind);
        if (statement.isEmpty() || SpoolEntry::columnCount(entry.kind) != entry.values.size()) {
            // Only a program that writes entries this one does not know can leave one here.
            qCWarning(lcStore) << "a spooled entry of kind" << int(entry.kind) << "with" << entry.values.size()
                               << "values is not a row of this program and stays out of the database";
            continue;
        }
        if (pipelined && sql::bindsOnServer(entry.values)) {
            batch.push_back({ statement, entry.values });
            ++out.moved;
            ++out.movedByKind[entry.kind];
            continue;
        }
        auto& insert = inserts[entry.kind];
        if (!insert) {
            insert = std::make_unique<QSqlQuery>(db);
            if (!insert->prepare(statement))
                return fail(*insert);
        }
        for (int v = 0; v < entry.values.size(); ++v)
            insert->bindValue(v, entry.values.at(v));
        if (!insert->exec())
            return fail(*insert);
        ++out.moved;
        ++out.movedByKind[entry.kind];
    }
    inserts.clear();
    // The open intents are written again after everything this move takes, before the commit: the
    // mark passes over the first copies only, so a crash before the file is replaced leaves the
    // copies for the next move.
    QByteArray carry;
    for (size_t i : carried)
        carry.append(encode(s.entries[i]));
    if (!carry.isEmpty()) {
        state.knownEnd = -1;
        if (!file.resize(s.validEnd) || !file.seek(s.validEnd) || file.write(carry) != carry.size()
            || !syncFile(file)) {
            out.ok = false;
            out.moved = 0;
            out.movedByKind.clear();
            out.error = fileError(file);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            file.resize(s.validEnd);
            qCWarning(lcStore) << out.waiting << "spooled rows wait in" << m_path << ":" << out.error;
            return out;
        }
    }
    // The spool is named by the machine and its path: on a server, the marks of other clients' spools stay.
    const QString spoolName = QSysInfo::machineHostName() + QLatin1Char(':') + QFileInfo(m_path).absoluteFilePath();
    if (pipelined) {
        batch.push_back(dialect.markUpsert(markTable(), generation, s.validEnd, spoolName));
        batch.push_back(dialect.markPrune(markTable(), generation, spoolName));
        batch.push_back({ QStringLiteral("COMMIT"), {} });
        QString error;
        if (!sql::executeOnServer(db, batch, &error)) {
            out.ok = false;
            out.moved = 0;
            out.movedByKind.clear();
            out.error = error;
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            qCWarning(lcStore) << out.waiting << "spooled rows wait in" << m_path << ":" << out.error;
            return out;
        }
    }
    for (const sql::Statement& mark : { dialect.markUpsert(markTable(), generation, s.validEnd, spoolName),
             dialect.markPrune(markTable(), generation, spoolName) }) {
        if (pipelined)
            break;
        q.prepare(mark.text);
        for (const QVariant& v : mark.values)
            q.addBindValue(v);
        if (!q.exec())
            return fail(q);
    }
    if (!pipelined && !q.exec(QStringLiteral("COMMIT")))
        return fail(q);
    out.waiting = 0;
    // The rows are in. Damaged bytes go aside before the file is emptied; where they cannot, the
    // file stays as it is, and the mark tells the next move to pass over what went in.
    QByteArray damaged;
    for (const auto& [from, to] : s.damaged)
        damaged.append(bytes.mid(from, to - from));
    if (!damaged.isEmpty() && !moveAside(damaged))
        return out;
    if (!carry.isEmpty()) {
        // A new generation holding only the open intents takes the file's place at once.
        const QString next = m_path + QStringLiteral(".new");
        QFile fresh(next);
        const QByteArray content = newHeader() + carry;
        if (!fresh.open(QIODevice::WriteOnly | QIODevice::Truncate) || fresh.write(content) != content.size()
            || !syncFile(fresh)) {
            qCWarning(lcStore) << "the spool" << m_path << "could not be renewed:" << fresh.errorString();
            fresh.remove();
            return out;
        }
        fresh.close();
        file.close();
        makeOwnerOnly(next);
        QString error;
        if (!moveReplacing(next, m_path, &error)) {
            qCWarning(lcStore) << "the spool" << m_path << "could not be renewed:" << error;
            QFile::remove(next);
            return out;
        }
        syncFolder(m_path);
        return out;
    }
    // A crash before the emptying leaves entries that the mark tells the next move to pass over.
    if (!file.resize(0) || !syncFile(file))
        qCWarning(lcStore) << "the spool" << m_path << "could not be emptied:" << file.errorString();
    return out;
}

Spool::Moved Spool::moveIn(Database& database)
{
    return Spool(database).moveInto(database.connection());
}

namespace {

// Rows straight into the database, in one transaction: where the spool cannot be written.
bool insertDirectly(Database& database, const std::vector<SpoolEntry>& entries, QString* error, bool* full)
{
    expectOffWindowThread("Spool::keep");
    QSqlDatabase db = database.connection();
    const bool transaction = db.transaction();
    auto failed = [&](const QSqlError& e) {
        *error += QStringLiteral("; ") + errorText(e);
        *full = *full || noRoom(e);
        if (transaction)
            db.rollback();
        return false;
    };
    for (const SpoolEntry& entry : entries) {
        QSqlQuery q(db);
        if (!q.prepare(SpoolEntry::insertStatement(entry.kind)))
            return failed(q.lastError());
        for (int v = 0; v < entry.values.size(); ++v)
            q.bindValue(v, entry.values.at(v));
        if (!q.exec())
            return failed(q.lastError());
    }
    if (transaction && !db.commit())
        return failed(db.lastError());
    return true;
}

} // namespace

Spool::Kept Spool::keep(
    Database& database, const std::vector<SpoolEntry>& entries, bool move, QString* error, bool* diskFull)
{
    Spool spool(database);
    QString spoolError;
    bool full = false;
    if (diskFull)
        *diskFull = false;
    if (spool.append(entries, &spoolError, &full)) {
        if (!move)
            return Kept::Spooled;
        const Moved moved = spool.moveInto(database.connection());
        if (moved.ok)
            return Kept::Stored;
        if (error)
            *error = moved.error;
        return Kept::Spooled;
    }
    // No spool (a full disk, a folder that may not be written): the database is the only place left.
    qCWarning(lcStore) << "rows could not be spooled:" << spoolError;
    const bool stored = insertDirectly(database, entries, &spoolError, &full);
    if (!stored) {
        if (error)
            *error = spoolError;
        if (diskFull)
            *diskFull = full;
    }
    return stored ? Kept::Stored : Kept::Lost;
}

Spool::Kept Spool::settle(
    Database& database, const QString& id, const std::optional<SpoolEntry>& row, QString* error, bool* diskFull)
{
    Spool spool(database);
    FileState& state = stateFor(spool.path());
    QString spoolError;
    bool full = false;
    if (diskFull)
        *diskFull = false;
    if (spool.append({ SpoolEntry::settled(id, row) }, &spoolError, &full)) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.openIntents.erase(id);
        return Kept::Spooled;
    }
    qCWarning(lcStore) << "a settlement could not be spooled:" << spoolError;
    const bool stored = !row || insertDirectly(database, { *row }, &spoolError, &full);
    std::lock_guard<std::mutex> lock(state.mutex);
    state.openIntents.erase(id);
    if (stored) {
        state.settledAside.insert(id); // the intent in the file is passed over
        return Kept::Stored;
    }
    // Kept nowhere: the intent's own row, whose state says the outcome is unknown, stands for it.
    if (error)
        *error = spoolError;
    if (diskFull)
        *diskFull = full;
    return Kept::Lost;
}

} // namespace tandrel
