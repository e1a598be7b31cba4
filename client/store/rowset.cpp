#include "client/store/rowset.h"
#include "client/store/pqapi.h"

#include "client/store/pgrows.h"
#include "client/store/sql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <sqlite3.h>

namespace tandrel::sql {

RowSet::RowSet(QStringList names)
    : columns(std::move(names))
{ }

namespace {

// A new piece is as large as the text so far (so that a short listing stays small), within these.
constexpr quint32 kFirstPiece = 4096;
constexpr quint32 kLargestPiece = 1024 * 1024;

} // namespace

QString RowSet::text(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return QString();
    const qsizetype cell = qsizetype(row) * columnCount() + column;
    const quint32 begin = cell == 0 ? 0 : m_ends.at(cell - 1);
    const quint32 end = m_ends.at(cell);
    // The last piece starting at or before the cell holds it whole.
    const auto after = std::upper_bound(m_pieceStarts.cbegin(), m_pieceStarts.cend(), begin);
    const qsizetype piece = qsizetype(after - m_pieceStarts.cbegin()) - 1;
    const char* data = m_pieces.at(piece).constData() + (begin - m_pieceStarts.at(piece));
    return QString::fromUtf8(data, qsizetype(end - begin));
}

QStringList RowSet::row(int row) const
{
    QStringList out;
    out.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        out << text(row, c);
    return out;
}

void RowSet::appendCell(QByteArrayView utf8)
{
    if (m_pieces.isEmpty() || m_pieces.last().capacity() - m_pieces.last().size() < utf8.size()) {
        if (!m_pieces.isEmpty())
            m_pieces.last().squeeze(); // a long cell may leave room behind
        QByteArray piece;
        piece.reserve(qMax(qsizetype(qBound(kFirstPiece, m_size, kLargestPiece)), utf8.size()));
        m_pieces.append(piece);
        m_pieceStarts.append(m_size);
    }
    m_pieces.last().append(utf8.data(), utf8.size());
    m_size += quint32(utf8.size());
    m_ends.append(m_size);
    if (++m_cellsInRow == columnCount()) {
        m_cellsInRow = 0;
        ++m_rows;
    }
}

void RowSet::appendCell(const QString& text)
{
    appendCell(QByteArrayView(text.toUtf8()));
}

void RowSet::appendRow(const QStringList& values)
{
    for (int c = 0; c < columnCount(); ++c)
        appendCell(c < values.size() ? values.at(c) : QString());
}

void RowSet::squeeze()
{
    if (!m_pieces.isEmpty())
        m_pieces.last().squeeze();
    m_pieceStarts.squeeze();
    m_ends.squeeze();
}

size_t RowSet::memoryBytes() const
{
    size_t bytes = size_t(m_ends.capacity() + m_pieceStarts.capacity()) * sizeof(quint32)
        + size_t(m_pieces.capacity()) * sizeof(QByteArray);
    for (const QByteArray& piece : m_pieces)
        bytes += size_t(piece.capacity());
    return bytes;
}

RowSet RowSet::fromRows(const Rows& rows)
{
    RowSet out(rows.columns);
    out.ok = rows.ok;
    out.error = rows.error;
    for (const QStringList& r : rows.rows)
        out.appendRow(r);
    out.squeeze();
    return out;
}

namespace {

// The SQLite connection under a QtSql one, when the driver is SQLite's (the Qt driver is built on
// the system's libsqlite3, the library this program links). Null for any other engine.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.driver() || db.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Whether every value is of a type bound here exactly as the Qt driver binds it.
bool bindsDirectly(const QVariantList& values)
{
    for (const QVariant& v : values) {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
        case QMetaType::QString:
        case QMetaType::QByteArray:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Double:
            break;
        default:
            return false;
        }
    }
    return true;
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

QString sqliteError(sqlite3* handle)
{
    return QString::fromUtf8(sqlite3_errmsg(handle));
}

// Reads the rows straight from SQLite: each cell's text goes from the engine's UTF-8 into the
// rows' buffer with no string or variant between. A cell reads as the Qt driver's value would
// print: integers and text as stored, a real in its shortest form, null as empty.
RowSet fetchDirect(
    sqlite3* handle, const QString& statement, const QVariantList& values, const std::function<bool()>& stop)
{
    RowSet out;
    Statement s;
    const QByteArray text = statement.toUtf8();
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &s.stmt, nullptr) != SQLITE_OK) {
        out.error = sqliteError(handle);
        return out;
    }
    if (!s.stmt) {
        out.error = QStringLiteral("no statement");
        return out;
    }
    if (sqlite3_bind_parameter_count(s.stmt) != values.size()) {
        out.error = QStringLiteral("Parameter count mismatch");
        return out;
    }
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        int rc = SQLITE_OK;
        // A null string or byte array goes in as NULL, as the Qt driver binds it.
        const bool null = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())
            || (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull());
        if (null) {
            rc = sqlite3_bind_null(s.stmt, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob64(
                    s.stmt, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Bool:
            case QMetaType::Int:
                rc = sqlite3_bind_int(s.stmt, i + 1, v.toInt());
                break;
            case QMetaType::UInt:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(s.stmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(s.stmt, i + 1, v.toDouble());
                break;
            default: {
                const QByteArray utf8 = v.toString().toUtf8();
                rc = sqlite3_bind_text64(
                    s.stmt, i + 1, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) {
            out.error = sqliteError(handle);
            return out;
        }
    }
    const int n = sqlite3_column_count(s.stmt);
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QString::fromUtf8(sqlite3_column_name(s.stmt, i)).remove(QLatin1Char('"'));
    out = RowSet(names);
    for (int rows = 0;; ++rows) {
        if (stop && (rows & 1023) == 0 && stop()) {
            out.error = QStringLiteral("stopped");
            return out;
        }
        const int rc = sqlite3_step(s.stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            out.error = sqliteError(handle);
            return out;
        }
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(s.stmt, i)) {
            case SQLITE_NULL:
                out.appendCell(QByteArrayView());
                break;
            case SQLITE_FLOAT:
                out.appendCell(QByteArrayView(
                    QByteArray::number(sqlite3_column_double(s.stmt, i), 'g', QLocale::FloatingPointShortest)));
                break;
            case SQLITE_BLOB: {
                const void* blob = sqlite3_column_blob(s.stmt, i);
                out.appendCell(QByteArrayView(static_cast<const char*>(blob), sqlite3_column_bytes(s.stmt, i)));
                break;
            }
            default: { // text, and integers in their decimal form
                const unsigned char* cell = sqlite3_column_text(s.stmt, i);
                out.appendCell(QByteArrayView(reinterpret_cast<const char*>(cell), sqlite3_column_bytes(s.stmt, i)));
                break;
            }
            }
        }
    }
    out.squeeze();
    out.ok = true;
    return out;
}

} // namespace

RowSet fetchRowSet(
    QSqlDatabase db, const QString& statement, const QVariantList& values, const std::function<bool()>& stop)
{
    if (sqlite3* handle = sqliteHandle(db); handle && bindsDirectly(values))
        return fetchDirect(handle, statement, values, stop);
    // On a server the connection must be idle: a query of the driver's still reading its rows
    // keeps it (then the driver goes on).
    if (PGconn* conn = postgresHandle(db);
        conn && pq().transactionStatus(conn) != PQTRANS_ACTIVE && !pq().isBusy(conn) && bindsOnServer(values))
        return fetchFromServer(conn, statement, values, stop);
    return fetchRowSetThroughDriver(db, statement, values, stop);
}

RowSet fetchRowSetThroughDriver(
    QSqlDatabase db, const QString& statement, const QVariantList& values, const std::function<bool()>& stop)
{
    RowSet out;
    QSqlQuery q = run(db, statement, values);
    if (!q.isActive()) {
        out.error = q.lastError().text();
        return out;
    }
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    out = RowSet(names);
    const int n = int(names.size());
    for (int rows = 0; q.next(); ++rows) {
        if (stop && (rows & 1023) == 0 && stop()) {
            out.error = QStringLiteral("stopped");
            return out;
        }
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            out.appendCell(QByteArrayView(v.toString().toUtf8()));
        }
    }
    if (q.lastError().isValid()) {
        out.error = q.lastError().text();
        return out;
    }
    out.squeeze();
    out.ok = true;
    return out;
}

} // namespace tandrel::sql
