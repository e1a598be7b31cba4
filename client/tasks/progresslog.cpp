#include "client/tasks/progresslog.h"

#include "client/service/reply.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "common/logging.h"
#include "common/text.h"

#include <QStringDecoder>
#include <optional>

namespace tandrel {

namespace {

QString spaced(const QString& field)
{
    QString s = field;
    s.replace(QLatin1Char('^'), QLatin1Char(' '));
    return s;
}

} // namespace

// The spool kinds of the progress rows (6 for faxlog, 7 for vlog) are numbers written into db.spool
// files: they never change. The fax and voice features register their tables and inserts.
ProgressTable faxProgressTable()
{
    return { QStringLiteral("faxlog"), QStringLiteral("faxno"), QStringLiteral("/faxservice/faxlog.asp?uid="),
        SpoolEntry::Kind { 6 } };
}

ProgressTable voiceProgressTable()
{
    return { QStringLiteral("vlog"), QStringLiteral("vno"), QStringLiteral("/voice_service/vlog.asp?uid="),
        SpoolEntry::Kind { 7 } };
}

ProgressReader::ProgressReader(QString charset, std::function<void(ProgressItem&&)> onItem)
    : m_charset(std::move(charset))
    , m_onItem(std::move(onItem))
{
    const QString name = m_charset.toLower();
    if (name == QLatin1String("gb2312") || name == QLatin1String("gbk") || name == QLatin1String("gb18030")
        || name == QLatin1String("big5"))
        m_code = Code::Paired;
    else if (!name.isEmpty() && QStringDecoder(name.toLatin1().constData()).isValid())
        m_code = Code::Single;
    // else read as decodeText reads a page without a known character set: UTF-8 when valid, else GBK
}

void ProgressReader::feed(QByteArrayView bytes)
{
    for (const char c : bytes)
        take(c);
}

void ProgressReader::finish()
{
    // Whatever follows the last cut is not an item.
    m_state = State::Start;
    m_item.clear();
    m_held.clear();
    m_holding = false;
    m_spacesHeld = false;
    if (m_first < 0) {
        m_ignored = true;
    } else if (m_last - m_first + 1 <= kHeadBytes) {
        // A page that short may be 5 characters or fewer once decoded and trimmed.
        m_ignored = trimmed(decodeText(m_head.left(m_last - m_first + 1), m_charset)).size() <= 5;
    }
}

// Cuts items as SplitReply cuts the trimmed page at "\": a control character ends an item too, the
// blanks after it and one "\" after those belong to the same cut, and an item that starts with a
// quote runs to its closing quote ("" standing for one quote). Spaces are part of items, except at
// the very start of the page, which is trimmed.
void ProgressReader::take(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u > 32) {
        if (m_first < 0)
            m_first = m_offset;
        m_last = m_offset;
    }
    if (m_first >= 0 && m_head.size() < kHeadBytes)
        m_head.append(c);
    ++m_offset;
    if (m_malformed)
        return;
    // An item that ended without a "\" is one when anything but blanks follows it: the page is
    // trimmed before it is cut.
    if (u > 32)
        confirmHeld();
    switch (m_state) {
    case State::Start:
        if (u <= 32)
            return;
        m_state = State::Between;
        between(c);
        return;
    case State::Between:
        between(c);
        return;
    case State::Field:
        if (c == '\\' && cutsHere()) {
            // Something always follows a "\" (at least the empty piece after the last one).
            endItem();
            m_state = State::Between;
        } else if (u < 32) {
            holdItem();
            m_state = State::After;
        } else {
            append(c);
        }
        return;
    case State::Quoted:
        if (c == '"')
            m_state = State::QuoteSeen;
        else
            append(c);
        return;
    case State::QuoteSeen:
        if (c == '"') {
            append(c);
            m_state = State::Quoted;
            return;
        }
        holdItem();
        m_state = State::After;
        if (u > 32)
            confirmHeld();
        after(c);
        return;
    case State::After:
        after(c);
        return;
    }
}

void ProgressReader::between(char c)
{
    if (static_cast<unsigned char>(c) < 32)
        return;
    startItem();
    if (c == '\\') {
        endItem(); // an empty item: no six fields
        return;
    }
    if (c == '"') {
        m_state = State::Quoted;
        return;
    }
    m_state = State::Field;
    append(c);
}

// After an item that ended without a "\": blanks, then one "\" belong to the same cut; anything
// else (a space too) starts the next item.
void ProgressReader::after(char c)
{
    if (static_cast<unsigned char>(c) < 32)
        return;
    m_state = State::Between;
    if (c != '\\')
        between(c);
}

void ProgressReader::startItem()
{
    m_item.clear();
    m_tooLong = false;
    m_gbkLead = false;
    m_utf8Pending = 0;
    m_utf8Bad = false;
}

void ProgressReader::append(char c)
{
    if (m_item.size() >= kMaxItemBytes)
        m_tooLong = true;
    else
        m_item.append(c);
    const auto u = static_cast<unsigned char>(c);
    m_gbkLead = !m_gbkLead && u >= 0x81 && u <= 0xFE;
    if (m_utf8Pending > 0) {
        if ((u & 0xC0) == 0x80) {
            --m_utf8Pending;
        } else {
            m_utf8Bad = true;
            m_utf8Pending = 0;
        }
    } else if (u >= 0x80) {
        if (u >= 0xC2 && u <= 0xDF)
            m_utf8Pending = 1;
        else if (u >= 0xE0 && u <= 0xEF)
            m_utf8Pending = 2;
        else if (u >= 0xF0 && u <= 0xF4)
            m_utf8Pending = 3;
        else
            m_utf8Bad = true;
    }
}

// Whether a "\" byte in an item is one, or the second byte of a GBK character. Without a declared
// character set the item is taken as UTF-8 for as long as it is valid UTF-8, as it is decoded.
bool ProgressReader::cutsHere() const
{
    switch (m_code) {
    case Code::Paired:
        return !m_gbkLead;
    case Code::Single:
        return true;
    case Code::Auto:
        return !m_gbkLead || (!m_utf8Bad && m_utf8Pending == 0);
    }
    return true;
}

void ProgressReader::holdItem()
{
    if (m_holding) {
        // Nothing above 32 came since the held item, so this one is made of spaces.
        m_spacesHeld = true;
        m_item.clear();
        return;
    }
    m_held.swap(m_item);
    m_item.clear();
    m_heldTooLong = m_tooLong;
    m_holding = true;
}

void ProgressReader::confirmHeld()
{
    if (!m_holding)
        return;
    m_holding = false;
    readItem(m_held, m_heldTooLong);
    m_held.clear();
    if (m_spacesHeld)
        readItem(QByteArrayLiteral(" "), false); // no six fields
    m_spacesHeld = false;
}

void ProgressReader::endItem()
{
    readItem(m_item, m_tooLong);
    m_item.clear();
}

void ProgressReader::readItem(const QByteArray& bytes, bool tooLong)
{
    if (m_malformed)
        return;
    if (tooLong) {
        qCWarning(lcFax) << "progress item longer than" << kMaxItemBytes << "bytes skipped";
        ++m_skipped;
        return;
    }
    const QStringList fields = SplitReply(decodeText(bytes, m_charset), QLatin1Char('|'));
    if (fields.size() < 6) {
        m_malformed = true;
        return;
    }
    ++m_items;
    m_onItem({ spaced(fields[2]), spaced(fields[3]), spaced(fields[4]), spaced(fields[5]) });
}

ProgressReply parseProgressReply(const QString& body)
{
    ProgressReply reply;
    ProgressReader reader(QStringLiteral("UTF-8"), [&](ProgressItem&& item) { reply.items.append(std::move(item)); });
    reader.feed(body.toUtf8());
    reader.finish();
    reply.ignored = reader.ignored();
    reply.malformed = reader.malformed() && !reply.ignored;
    if (reply.ignored)
        reply.items.clear();
    return reply;
}

QString progressPageUrl(const QString& serviceHost, const ProgressTable& table, const QString& uid, const QString& pwd,
    const QString& taskNumber, const QDateTime& now)
{
    return QStringLiteral("http://") + serviceHost + table.pagePath + queryValue(trimmed(uid)) + QStringLiteral("&pwd=")
        + queryValue(trimmed(pwd)) + QStringLiteral("&snum=") + queryValue(trimmed(taskNumber)) + QStringLiteral("&o=")
        + queryValue(now.toString(QStringLiteral("yyyy/M/d H:mm:ss")));
}

QString progressListing(const ProgressTable& table)
{
    // Table and column names come from the two fixed configurations, never from outside.
    return QStringLiteral("select id, snum, %1, flong, tmoney, tag, intime from %2 where snum = ? order by id desc")
        .arg(table.numberColumn, table.table);
}

QList<QPair<QString, QString>> progressColumns(const ProgressTable& table)
{
    return { { QStringLiteral("号码"), table.numberColumn }, { QStringLiteral("通话时长"), QStringLiteral("flong") },
        { QStringLiteral("消费"), QStringLiteral("tmoney") }, { QStringLiteral("状态"), QStringLiteral("tag") },
        { QStringLiteral("时间"), QStringLiteral("intime") } };
}

QStringList progressExportTitles()
{
    return { QStringLiteral("号码"), QStringLiteral("通话时长"), QStringLiteral("消费"), QStringLiteral("状态") };
}

QStringList progressExportFields(const ProgressTable& table)
{
    return { table.numberColumn, QStringLiteral("flong"), QStringLiteral("tmoney"), QStringLiteral("tag") };
}

sql::Rows listProgress(Database& database, const ProgressTable& table, const QString& taskNumber)
{
    sql::Rows rows = sql::fetchAll(database.connection(), progressListing(table), { trimmed(taskNumber) });
    if (!rows.ok)
        qCWarning(lcFax) << "cannot list the progress rows of" << table.table << rows.error;
    return rows;
}

namespace {

// Keeps rows in the database's spool, moved in at once or by the caller later.
Spool::Kept keepRows(Database& database, const ProgressTable& table, const QString& task,
    const QList<ProgressItem>& items, bool move, QString* error, const QDateTime& at)
{
    // Stamped by the program's clock when they arrive, however late the rows go in.
    const QString now = sql::dateTimeText(at);
    std::vector<SpoolEntry> entries;
    entries.reserve(size_t(items.size()));
    for (const ProgressItem& item : items)
        entries.push_back({ table.spoolKind, { task, item.number, item.duration, item.cost, item.status, now } });
    return Spool::keep(database, entries, move, error);
}

} // namespace

int storeProgress(Database& database, const ProgressTable& table, const QString& taskNumber,
    const QList<ProgressItem>& items, Spool::Kept* where, Clock& clock)
{
    QString error;
    const Spool::Kept kept = keepRows(database, table, trimmed(taskNumber), items, true, &error, clock.now());
    if (where)
        *where = kept;
    if (kept == Spool::Kept::Lost) {
        qCWarning(lcFax) << items.size() << "progress rows of" << table.table << "were kept nowhere:" << error;
        return 0;
    }
    if (kept == Spool::Kept::Spooled)
        qCWarning(lcFax) << "progress rows of" << table.table << "wait in the spool:" << error;
    return int(items.size());
}

QString progressProblem(const PollResult& result)
{
    QStringList told;
    if (result.skipped > 0)
        told << QStringLiteral("服务返回的进度中有 %1 条记录过长，未予保存。").arg(result.skipped);
    if (result.cutShort)
        told << QStringLiteral("进度信息接收中断（%1），已保存收到的 %2 条记录，其余记录可能未能取回。")
                    .arg(result.error, QString::number(result.stored));
    return told.join(QLatin1Char('\n'));
}

PollResult ProgressPoll::operator()(Job& job) const
{
    ThreadConnection connection(*database);
    PollResult result;
    const QString task = trimmed(taskNumber);

    // The items go to the spool a batch at a time as they arrive, so that neither the page nor its
    // rows are ever held whole, and one move takes them in at the end.
    constexpr qsizetype kBatch = 1000;
    QList<ProgressItem> batch;
    int spooled = 0;
    int lost = 0;
    auto keep = [&] {
        if (batch.isEmpty())
            return;
        QString error;
        const Spool::Kept kept
            = keepRows(*database, table, task, batch, false, &error, (clock ? *clock : Clock::system()).now());
        if (kept == Spool::Kept::Lost) {
            qCWarning(lcFax) << batch.size() << "progress rows of" << table.table << "were kept nowhere:" << error;
            lost += int(batch.size());
        } else {
            result.stored += int(batch.size());
            if (kept == Spool::Kept::Spooled)
                spooled += int(batch.size());
        }
        batch.clear();
    };

    std::optional<ProgressReader> reader;
    HttpStream stream;
    stream.head = [&](const HttpResponse& head) {
        if (head.status != 200)
            return false; // an error page holds no items
        reader.emplace(charsetOf(head.contentType), [&](ProgressItem&& item) { batch.append(std::move(item)); });
        return true;
    };
    stream.body = [&](const char* data, qint64 size) {
        reader->feed(QByteArrayView(data, qsizetype(size)));
        if (batch.size() >= kBatch)
            keep();
        return true;
    };
    HttpOptions options = http;
    options.maxBodyBytes = 0; // each item is bounded instead
    const HttpResponse answer = httpExchange(url, nullptr, PostDetails(), options, &stream);
    if (reader)
        reader->finish();
    keep();

    const bool whole = reader && answer.transportOk;
    if (reader) {
        result.skipped = reader->skipped();
        // The items read before a break were handed out all the same: they are kept, and the user
        // hears that the rest may be gone.
        if (!answer.transportOk && !job.stopRequested()) {
            result.cutShort = true;
            result.error = answer.error;
            qCWarning(lcFax) << "progress page of" << table.table << "broke off after" << reader->bytes() << "bytes and"
                             << reader->items() << "items:" << answer.error;
        }
    }
    // The rows of this page go in now, with those that waited in the spool.
    if (spooled > 0 || (whole && !reader->ignored())) {
        const Spool::Moved moved = Spool::moveIn(*database);
        if (!moved.ok && spooled > 0) {
            result.waiting = true;
            qCWarning(lcFax) << "progress rows of" << table.table << "wait in the spool:" << moved.error;
        }
    }
    result.refused = lost > 0;

    if (job.stopRequested() || !reader || (whole && reader->ignored()) || (!whole && result.stored == 0))
        return result;
    if (reader->malformed() || result.refused) {
        qCWarning(lcFax) << "progress poll of" << table.table << "ended early: stored" << result.stored << "of"
                         << reader->items() << (reader->malformed() ? "(an item had fewer than six fields)" : "");
    } else {
        result.rows = listProgress(*database, table, task);
        result.relisted = result.rows.ok;
    }
    return result;
}

} // namespace tandrel
