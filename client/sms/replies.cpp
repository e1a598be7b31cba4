#include "client/sms/replies.h"
#include "client/sms/smsfeature.h"

#include "client/numbers/optoutlist.h"
#include "client/service/reply.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "common/logging.h"
#include "common/text.h"

#include <QSqlError>
#include <optional>

namespace tandrel::replies {

namespace {

const QString kSelect = QStringLiteral("select backsms.bid, backsms.mobno, backsms.msp, backsms.uid, backsms.msg, "
                                       "backsms.intime, telbook.tname from ")
    + sms::repliesWithNames() + QStringLiteral(" where backsms.uid = ?");
const QString kNewestFirst = QStringLiteral(" order by backsms.bid desc");

} // namespace

QString readTime(const QString& text)
{
    static const char* const kForms[] = { "yyyy-MM-dd HH:mm:ss", "yyyy-M-d H:m:s", "yyyy-MM-dd HH:mm", "yyyy-M-d H:m",
        "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "yyyy-M-d" };
    const QString t = trimmed(text);
    for (const char* form : kForms) {
        const QDateTime at = QDateTime::fromString(t, QLatin1String(form));
        if (at.isValid())
            return sql::dateTimeText(at);
    }
    return QString();
}

namespace {

// One record of an answer, cut into its fields; nothing when it cannot be read.
std::optional<Reply> readRecord(const QString& record, const QDateTime& arrived, int& skipped)
{
    QStringList fields = SplitReply(record, QLatin1Char('|'));
    if (fields.isEmpty())
        return std::nullopt; // between two separators, or after the last one
    if (fields.size() < 4) {
        // The service sends a reply only once: skip what cannot be read and keep the rest.
        qCWarning(lcSms) << "reply record with" << fields.size() << "fields skipped";
        ++skipped;
        return std::nullopt;
    }
    for (int i = 0; i < 4; ++i)
        fields[i].replace(QLatin1Char('^'), QLatin1Char(' '));
    Reply reply { fields[0], fields[1], fields[2], readTime(fields[3]) };
    if (reply.intime.isEmpty()) {
        qCWarning(lcSms) << "reply time not readable, stored with its arrival:" << fields[3];
        reply.intime = sql::dateTimeText(arrived);
    }
    return reply;
}

} // namespace

AnswerReader::AnswerReader(const QDateTime& arrived, QString charset, std::function<void(Reply&&)> onReply)
    : m_arrived(arrived)
    , m_charset(std::move(charset))
    , m_onReply(std::move(onReply))
{ }

void AnswerReader::feed(QByteArrayView bytes)
{
    static const char kBom[] = "\xEF\xBB\xBF";
    static const QByteArrayView kBreak("<br>");
    for (const char c : bytes) {
        if (m_nothing)
            return;
        if (!m_started) {
            // A byte order mark before the first character is not part of the answer.
            if (m_bom < 3 && c == kBom[m_bom]) {
                ++m_bom;
                continue;
            }
            m_started = true;
            if (c == '|' && (m_bom == 0 || m_bom == 3)) {
                m_nothing = true;
                return;
            }
            for (qsizetype i = 0; i < m_bom % 3; ++i)
                take(kBom[i]); // the start of a mark that was none
        }
        if (c == '|')
            m_sawBar = true;
        // "<br>" separates records as "/" does; it may be cut between two pieces.
        if (!m_tag.isEmpty() || c == '<') {
            m_tag.append(c);
            while (!m_tag.isEmpty() && !kBreak.startsWith(m_tag)) {
                const char first = m_tag.at(0);
                m_tag.remove(0, 1);
                take(first);
            }
            if (m_tag.size() == kBreak.size()) {
                m_tag.clear();
                take('/');
            }
            continue;
        }
        take(c);
    }
}

void AnswerReader::finish()
{
    if (m_nothing)
        return;
    const QByteArray tag = m_tag;
    m_tag.clear();
    for (const char c : tag)
        take(c);
    if (m_state != State::Between)
        endRecord();
    m_state = State::Between;
}

// Cuts records as SplitReply cuts the whole answer at "/": spaces stand for "^" and so never end a
// record, characters of code 0 to 31 do, and a record that starts with a quote runs to its closing
// quote ("" standing for one quote).
void AnswerReader::take(char c)
{
    const auto u = static_cast<unsigned char>(c);
    switch (m_state) {
    case State::Between:
        between(c);
        return;
    case State::Field:
        if (u < 32 || c == '/') {
            endRecord();
            m_state = State::Between;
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
        endRecord();
        m_state = State::Between;
        between(c);
        return;
    }
}

void AnswerReader::between(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || c == '/')
        return; // an empty record
    m_record.clear();
    m_tooLong = false;
    if (c == '"') {
        m_state = State::Quoted;
        return;
    }
    m_state = State::Field;
    append(c);
}

void AnswerReader::append(char c)
{
    if (m_record.size() >= kMaxRecordBytes) {
        m_tooLong = true;
        return;
    }
    m_record.append(c);
}

void AnswerReader::endRecord()
{
    if (m_tooLong) {
        qCWarning(lcSms) << "reply record longer than" << kMaxRecordBytes << "bytes skipped";
        ++m_skipped;
    } else if (std::optional<Reply> reply = readRecord(decodeText(m_record, m_charset), m_arrived, m_skipped)) {
        // Fields cut at control characters of a quoted record are no reply of an answer that has
        // not shown a "|": such an answer says there is nothing to fetch.
        if (m_sawBar)
            m_onReply(std::move(*reply));
    }
    m_record.clear();
    m_tooLong = false;
}

ParsedAnswer parseAnswer(const QString& answer, const QDateTime& arrived)
{
    ParsedAnswer out;
    AnswerReader reader(arrived, QStringLiteral("UTF-8"), [&](Reply&& r) { out.replies.push_back(std::move(r)); });
    reader.feed(answer.toUtf8());
    reader.finish();
    out.nothing = reader.nothing();
    out.skipped = reader.skipped();
    if (out.nothing)
        out.replies.clear();
    return out;
}

QString repliesUrl(const QString& serviceHost, const QString& uid, const QString& pwd)
{
    // The account's values are encoded so that no character of theirs can change the request.
    return QStringLiteral("http://") + serviceHost + QStringLiteral("/sys_port/Gateway/mo.asp?id=") + UrlEncode(uid)
        + QStringLiteral("&pwd=") + UrlEncode(pwd);
}

int storeReplies(QSqlDatabase db, const QString& uid, const std::vector<Reply>& replies, QString* error)
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return 0;
    }
    int stored = 0;
    for (const Reply& r : replies) {
        QString failure;
        if (!sql::execute(db,
                QStringLiteral("insert into backsms (uid, mobno, msg, msp, intime) values (?, ?, ?, ?, ?)"),
                { uid, r.mobno, r.msg, r.msp, r.intime }, &failure)) {
            if (error)
                *error = failure;
            db.rollback();
            return 0;
        }
        ++stored;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        db.rollback();
        return 0;
    }
    return stored;
}

int listOptOuts(QSqlDatabase db, const QString& uid, const std::vector<Reply>& replies, const QStringList& optOutWords,
    std::vector<Reply>* refused)
{
    int added = 0;
    for (const Reply& r : replies) {
        if (!optout::isOptOutReply(r.msg, optOutWords))
            continue;
        QString error;
        const std::optional<int> n = optout::add(db, uid, { r.mobno }, r.msg.trimmed(), r.intime, &error);
        if (!n) {
            qCWarning(lcSms) << "opt-out reply not put on the list:" << error;
            if (refused)
                refused->push_back(r);
        }
        added += n.value_or(0);
    }
    return added;
}

FetchOutcome fetchReplies(Database& database, const QString& serviceHost, const QString& uid, const QString& pwd,
    const QDateTime& arrived, const HttpOptions& http, const QStringList& optOutWords)
{
    ThreadConnection connection(database);
    constexpr size_t kChunk = 1000;
    FetchOutcome outcome;
    Spool spool(database);
    std::vector<Reply> chunk;
    std::vector<Reply> optOuts; // replies that ask for no more messages, listed once the rest is kept
    // Each piece of replies is kept on the disk before the next is read; when the spool cannot
    // be written (a full disk), the database is the only place left for them.
    auto keep = [&] {
        if (chunk.empty())
            return;
        std::vector<SpoolEntry> entries;
        entries.reserve(chunk.size());
        for (const Reply& r : chunk)
            entries.push_back(sms::replyEntry(uid, r.mobno, r.msg, r.msp, r.intime));
        QString error;
        if (!spool.append(entries, &error)) {
            qCWarning(lcSms) << chunk.size() << "replies could not be spooled:" << error;
            QString storeError;
            const int stored = storeReplies(database.connection(), uid, chunk, &storeError);
            outcome.stored += stored;
            if (stored < int(chunk.size())) {
                outcome.lost += int(chunk.size()) - stored;
                outcome.storeError = error + QLatin1Char('\n') + storeError;
                qCWarning(lcSms) << chunk.size() - stored << "replies could be kept nowhere:" << storeError;
            }
        }
        chunk.clear();
    };

    std::optional<AnswerReader> reader;
    long status = 0;
    PostDetails details;
    details.contentType = "application/x-www-form-urlencoded";
    details.receive = [&](QByteArrayView piece, long pieceStatus, const QString& contentType) {
        status = pieceStatus;
        if (status < 200 || status >= 300)
            return false; // an error page holds no replies
        if (!reader)
            reader.emplace(arrived, charsetOf(contentType), [&](Reply&& r) {
                ++outcome.received;
                if (optout::isOptOutReply(r.msg, optOutWords))
                    optOuts.push_back(r);
                chunk.push_back(std::move(r));
            });
        reader->feed(piece);
        if (chunk.size() >= kChunk)
            keep();
        return true;
    };
    const HttpResponse answer = httpPost(repliesUrl(serviceHost, uid, pwd), QByteArray(), details, http);
    if (answer.transportOk && answer.status >= 200 && answer.status < 300) {
        if (!reader)
            reader.emplace(arrived, QString(), [](Reply&&) {});
        reader->finish();
        outcome.kind
            = reader->nothing() && outcome.received == 0 ? FetchOutcome::Kind::Nothing : FetchOutcome::Kind::Stored;
    } else {
        // Replies read before the exchange broke off were handed over all the same: they are kept.
        if (answer.transportOk)
            outcome.error = QStringLiteral("HTTP %1").arg(answer.status);
        else if (status != 0 && (status < 200 || status >= 300))
            outcome.error = QStringLiteral("HTTP %1").arg(status);
        else
            outcome.error = answer.error;
        qCWarning(lcSms) << "replies not fetched:" << outcome.error;
    }
    keep();

    // Everything in the spool goes in now: this answer's replies, and those an earlier fetch or
    // send left there.
    const Spool::Moved moved = spool.moveInto(database.connection());
    const auto replies = moved.movedByKind.find(sms::ReplyKind);
    outcome.stored += replies == moved.movedByKind.end() ? 0 : replies->second;
    outcome.waiting = moved.waiting;
    if (!moved.ok && outcome.storeError.isEmpty())
        outcome.storeError = moved.error;
    // A store that refused the move refuses the list too: its opt-outs wait without a try each.
    std::vector<Reply> refused;
    if (moved.ok)
        outcome.optedOut = listOptOuts(database.connection(), uid, optOuts, optOutWords, &refused);
    else
        refused = optOuts;
    if (!refused.empty()) {
        // Listed by the next move of the spool (a fetch, a send, the mover), after their replies.
        std::vector<SpoolEntry> entries;
        for (const Reply& r : refused)
            entries.push_back(optout::spoolEntry(uid, r.mobno, r.msg.trimmed(), r.intime));
        QString error;
        if (!spool.append(entries, &error))
            qCWarning(lcSms) << refused.size() << "opt-out replies could be kept nowhere:" << error;
    }
    return outcome;
}

QString storeMessage(const FetchOutcome& outcome)
{
    QString text;
    if (outcome.lost > 0)
        text = QStringLiteral("%1 条回复未能保存：").arg(outcome.lost) + outcome.storeError;
    else if (outcome.waiting > 0)
        text = QStringLiteral("回复已收到，但暂时无法存入数据库：") + outcome.storeError
            + QStringLiteral("\n%1 条回复已暂存，下次接收时自动存入。").arg(outcome.waiting);
    return text;
}

RecordQuery baseListing(const QString& uid)
{
    return { kSelect + kNewestFirst, { uid } };
}

RecordQuery searchListing(const QString& uid, SearchMode mode, const QString& text)
{
    const QString column = mode == SearchMode::Number ? QStringLiteral("backsms.mobno") : QStringLiteral("backsms.msg");
    return { kSelect + QStringLiteral(" and ") + sql::contains(column) + kNewestFirst, { uid, trimmed(text) } };
}

bool deleteReply(QSqlDatabase db, const QString& uid, const QString& bid, QString* error)
{
    QString failure;
    if (!sql::execute(db, sql::deleteFrom(QStringLiteral("backsms")) + QStringLiteral(" where bid = ? and uid = ?"),
            { bid.toLongLong(), uid }, &failure)) {
        qCWarning(lcSms) << "reply not deleted:" << failure;
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

GridExport exportLayout()
{
    return { { QStringLiteral("回复手机号码"), QStringLiteral("名片夹姓名"), QStringLiteral("端口"),
                 QStringLiteral("回复时间"), QStringLiteral("回复内容") },
        { QStringLiteral("mobno"), QStringLiteral("tname"), QStringLiteral("msp"), QStringLiteral("intime"),
            QStringLiteral("msg") },
        QLatin1Char('e') };
}

QList<GridColumn> gridColumns()
{
    return { { QStringLiteral("手机号码"), QStringLiteral("mobno") },
        { QStringLiteral("姓名"), QStringLiteral("tname") }, { QStringLiteral("端口"), QStringLiteral("msp") },
        { QStringLiteral("回复时间"), QStringLiteral("intime") }, { QStringLiteral("回内容"), QStringLiteral("msg") } };
}

} // namespace tandrel::replies
