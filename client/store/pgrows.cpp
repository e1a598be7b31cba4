/*
 * Works on the libpq connection beneath an open QtSql PostgreSQL connection. Values become Bound
 * entries held in BoundValues, whose parallel arrays go to PQsendQueryParams, and each statement
 * first has its "?" placeholders numbered "$1", "$2". executeOnServer sends a batch in pipeline
 * mode and reads every result up to the sync. fetchFromServer reads one listing in single-row
 * mode, takes the column types from its first result and passes each cell to RowSet::appendCell.
 */
#include "client/store/pgrows.h"
#include "client/store/pqapi.h"

#include "client/store/dialect.h"

#include <QByteArray>
#include <QLocale>
#include <QSqlDriver>
#include <QVariant>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace tandrel::sql {

namespace {

// The type numbers of the server's built-in types that a value is bound as, or a cell read as.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt4Oid = 23;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

// Frees a result when the Result owning it goes out of scope, so a continue or break in the
// reading loops still releases it.
struct ResultDeleter {
    void operator()(PGresult* result) const { pq().clear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The connection's message with its trailing newline trimmed.
QString serverError(PGconn* conn)
{
    return QString::fromUtf8(pq().errorMessage(conn)).trimmed();
}

// One bound value as the server takes it: its text (or bytes), its type and format. A value is
// typed as the Qt driver's literal of it would be: integers as integer, a real as numeric, a truth
// value as boolean; text stays of unknown type, so the server takes it as the column it meets.
struct Bound {
    QByteArray data;
    Oid type = 0;
    int format = 0; // 0 text, 1 binary
    bool null = false;
};

// An Int of 5 becomes "5" typed int4; a LongLong of 5000000000 lies outside qint32 and becomes
// int8. A null QVariant, or a QString or QByteArray that is null, goes as SQL NULL with no data.
// Bytes go in binary as bytea; any other type goes as UTF-8 text of type 0, which the server
// infers.
Bound bind(const QVariant& v)
{
    Bound out;
    const bool null = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())
        || (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull());
    if (null) {
        out.null = true;
        return out;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        out.data = v.toBool() ? QByteArray("true") : QByteArray("false");
        out.type = kBoolOid;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: {
        const qint64 n = v.toLongLong();
        out.data = QByteArray::number(n);
        out.type
            = n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max() ? kInt4Oid : kInt8Oid;
        break;
    }
    case QMetaType::Double:
        // A Double of 0.1 goes as "0.1", the shortest digits that read back to the same double.
        out.data = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        out.type = kNumericOid;
        break;
    case QMetaType::QByteArray:
        out.data = v.toByteArray();
        out.type = kByteaOid;
        out.format = 1;
        break;
    default:
        out.data = v.toString().toUtf8();
        break;
    }
    return out;
}

// A statement's values as libpq takes them: the bound values kept alive beside the arrays that
// point into them.
struct BoundValues {
    // bound is filled before any pointer is taken, so the pointers in data point into byte arrays
    // that no longer move.
    explicit BoundValues(const QVariantList& values)
    {
        bound.reserve(size_t(values.size()));
        for (const QVariant& v : values)
            bound.push_back(bind(v));
        for (const Bound& b : bound) {
            types.push_back(b.type);
            // A null pointer is what libpq reads as SQL NULL; the length beside it is 0.
            data.push_back(b.null ? nullptr : b.data.constData());
            lengths.push_back(int(b.data.size()));
            formats.push_back(b.format);
        }
    }
    // Sends the statement with these values; false when it could not be sent.
    bool send(PGconn* conn, const QByteArray& text) const
    {
        // The last argument asks for every result column in text format, the form appendCell
        // reads.
        return pq().sendQueryParams(conn, text.constData(), int(bound.size()), types.data(), data.data(),
                   lengths.data(), formats.data(), 0)
            != 0;
    }
    // bound owns the bytes; the four arrays below run beside it, one entry for each value, in the
    // order given.
    std::vector<Bound> bound;
    std::vector<Oid> types;
    std::vector<const char*> data;
    std::vector<int> lengths;
    std::vector<int> formats;
};

// A cell's text as the Qt driver's value of it prints.
void appendCell(RowSet& out, const PGresult* result, int column, Oid type)
{
    // Always row 0: in single-row mode each result carries one row.
    if (pq().getisnull(result, 0, column)) {
        out.appendCell(QByteArrayView());
        return;
    }
    const char* cell = pq().getvalue(result, 0, column);
    const int length = pq().getlength(result, 0, column);
    switch (type) {
    case kBoolOid:
        // The server's text for a boolean starts with "t" or "f".
        out.appendCell(QByteArrayView(cell[0] == 't' ? "true" : "false"));
        return;
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid: {
        bool ok = false;
        // fromRawData wraps the cell without copying it; a numeric "12.50" reads as 12.5 and is
        // stored as "12.5".
        const double value = QByteArray::fromRawData(cell, length).toDouble(&ok);
        if (ok) {
            out.appendCell(QByteArrayView(QByteArray::number(value, 'g', QLocale::FloatingPointShortest)));
            return;
        }
        break; // NaN and the infinities as the server writes them
    }
    case kByteaOid: {
        size_t size = 0;
        // In text format bytea arrives escaped; the decoded bytes sit in a buffer libpq allocates,
        // which is freed once appendCell has copied them.
        unsigned char* bytes = pq().unescapeBytea(reinterpret_cast<const unsigned char*>(cell), &size);
        out.appendCell(QByteArrayView(reinterpret_cast<const char*>(bytes), qsizetype(size)));
        pq().freemem(bytes);
        return;
    }
    default:
        break;
    }
    out.appendCell(QByteArrayView(cell, length));
}

} // namespace

// The driver's handle is a QVariant holding the connection pointer. Its type name is checked under
// both spellings before the cast, and loadPq must succeed, so every pq() call after a non-null
// return is bound.
PGconn* postgresHandle(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver() || db.driverName() != QLatin1String("QPSQL"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        || !loadPq())
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

bool connectionLost(const QSqlDatabase& db)
{
    PGconn* conn = postgresHandle(db);
    return conn && pq().status(conn) == CONNECTION_BAD;
}

// The same types bind() handles; any other type, such as a date, sends fetchRowSet to the QtSql
// driver instead.
bool bindsOnServer(const QVariantList& values)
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

// "where a = ? and b = 'x?' -- why?" followed by a newline and "and c = ?" becomes "where a = $1
// and b = 'x?' -- why?", the newline, then "and c = $2", with count 2.
QByteArray numberedPlaceholders(const QString& statement, int* count)
{
    const QByteArray in = statement.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int n = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char ch = in.at(i);
        // "'it''s ?'" is copied whole: the doubled quote does not end the text.
        if (ch == '\'' || ch == '"') {
            // A quoted text or name to its closing quote; a doubled quote stays inside.
            out.append(ch);
            for (++i; i < in.size(); ++i) {
                out.append(in.at(i));
                if (in.at(i) == ch) {
                    if (i + 1 < in.size() && in.at(i + 1) == ch) {
                        out.append(ch);
                        ++i;
                        continue;
                    }
                    break;
                }
            }
        } else if (ch == '-' && i + 1 < in.size() && in.at(i + 1) == '-') {
            // The comment is copied up to its newline; i is set one short so the loop's ++i lands
            // on the newline, which is then copied as an ordinary character.
            const qsizetype end = in.indexOf('\n', i);
            const qsizetype stop = end < 0 ? in.size() : end;
            out.append(in.constData() + i, stop - i);
            i = stop - 1;
        } else if (ch == '?') {
            out.append('$').append(QByteArray::number(++n));
        } else {
            out.append(ch);
        }
    }
    if (count)
        *count = n;
    return out;
}

bool executeOnServer(const QSqlDatabase& db, const std::vector<Statement>& statements, QString* error)
{
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    PGconn* conn = postgresHandle(db);
    if (!conn)
        return failed(QStringLiteral("no connection to a server"));
    // The connection must be idle: a driver query still running, or results not yet read, would
    // mix with these in the pipeline.
    if (pq().transactionStatus(conn) == PQTRANS_ACTIVE || pq().isBusy(conn) || !pq().enterPipelineMode(conn))
        return failed(serverError(conn));
    QString first;
    for (const Statement& statement : statements) {
        int placeholders = 0;
        const QByteArray text = numberedPlaceholders(statement.text, &placeholders);
        const BoundValues bound(statement.values);
        // A count mismatch stops the sending before this statement goes; the ones already sent
        // still run, and the sync below still goes so that their results can be read.
        if (placeholders != int(bound.bound.size()) && first.isEmpty())
            first = QStringLiteral("Parameter count mismatch");
        if (!first.isEmpty())
            break;
        if (!bound.send(conn, text)) {
            first = serverError(conn);
            break;
        }
    }
    // The server runs the statements up to the sync together; after an error it skips every later
    // one up to it, so the first failure stops the rest.
    if (!pq().pipelineSync(conn) && first.isEmpty())
        first = serverError(conn);
    // Every result up to the sync: a statement's results end with a null, the sync's does not; two
    // nulls in a row, or a lost connection, mean nothing more comes.
    int nulls = 0;
    // Two statements give COMMAND_OK, null, COMMAND_OK, null, then the sync's result; a result
    // resets nulls to 0, so single nulls between them never end the loop.
    for (;;) {
        PGresult* raw = pq().getResult(conn);
        if (!raw) {
            if (++nulls > 1 || pq().status(conn) == CONNECTION_BAD)
                break;
            continue;
        }
        nulls = 0;
        const Result result(raw);
        const ExecStatusType status = pq().resultStatus(raw);
        if (status == PGRES_PIPELINE_SYNC)
            break;
        // Statements skipped after a failure also report a status other than success; only the
        // first message is kept, so the user sees the cause.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && first.isEmpty()) {
            first = QString::fromUtf8(pq().resultErrorMessage(raw)).trimmed();
            if (first.isEmpty())
                first = QStringLiteral("a statement was not run");
        }
    }
    // Gives the connection back to the QtSql driver outside pipeline mode.
    pq().exitPipelineMode(conn);
    if (!first.isEmpty())
        return failed(first);
    return true;
}

RowSet fetchFromServer(
    PGconn* conn, const QString& statement, const QVariantList& values, const std::function<bool()>& stop)
{
    RowSet out;
    int placeholders = 0;
    const QByteArray text = numberedPlaceholders(statement, &placeholders);
    // A mismatch is caught before anything reaches the server.
    if (placeholders != values.size()) {
        out.error = QStringLiteral("Parameter count mismatch");
        return out;
    }
    const BoundValues bound(values);
    if (!bound.send(conn, text)) {
        out.error = serverError(conn);
        return out;
    }
    // Comes right after the send, before any result is read: each row then arrives as its own
    // PGRES_SINGLE_TUPLE result, and a last PGRES_TUPLES_OK with no row ends the listing.
    pq().setSingleRowMode(conn);
    // Every result up to the last is taken, whatever happens: the connection is then ready for the
    // next statement.
    bool headed = false;
    bool stopped = false;
    std::vector<Oid> columnTypes;
    int rows = 0;
    while (PGresult* raw = pq().getResult(conn)) {
        const Result result(raw);
        const ExecStatusType status = pq().resultStatus(raw);
        // An error is kept but the reading goes on; the loop ends only when getResult has no
        // result left.
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            if (out.error.isEmpty()) {
                out.error = QString::fromUtf8(pq().resultErrorMessage(raw)).trimmed();
                if (out.error.isEmpty())
                    out.error = QStringLiteral("the statement gives no rows");
            }
            continue;
        }
        if (!out.error.isEmpty())
            continue;
        // The header comes from the first result that has rows, the closing zero-row one included,
        // so a listing without rows still has its columns. out is replaced before any cell was
        // added.
        if (!headed) {
            QStringList names;
            const int n = pq().nfields(raw);
            for (int i = 0; i < n; ++i) {
                names << QString::fromUtf8(pq().fname(raw, i));
                columnTypes.push_back(pq().ftype(raw, i));
            }
            out = RowSet(names);
            headed = true;
        }
        if (status != PGRES_SINGLE_TUPLE)
            continue;
        // stop is asked at rows 0, 1024, 2048 and so on. Once stopped, rows no longer grows, so
        // stopped keeps stop from being asked at every later row.
        if (stop && (rows & 1023) == 0 && !stopped && stop()) {
            stopped = true;
            out.error = QStringLiteral("stopped");
            // What the server still sends is taken and dropped.
            if (PGcancel* cancel = pq().getCancel(conn)) {
                char why[256];
                pq().cancel(cancel, why, sizeof why);
                pq().freeCancel(cancel);
            }
            continue;
        }
        ++rows;
        for (int i = 0; i < int(columnTypes.size()); ++i)
            appendCell(out, raw, i, columnTypes[size_t(i)]);
    }
    if (!out.error.isEmpty()) {
        out.ok = false;
        return out;
    }
    // Reached only when getResult gave no result at all.
    if (!headed) {
        out.error = serverError(conn);
        if (out.error.isEmpty())
            out.error = QStringLiteral("no rows were given");
        return out;
    }
    // Gives back the room the last text piece and the offsets grew into.
    out.squeeze();
    out.ok = true;
    return out;
}

} // namespace tandrel::sql
