#include "client/sms/replies.h"

#include "client/service/reply.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "common/logging.h"
#include "common/text.h"

#include <QSqlError>

namespace tandrel::replies {

namespace {

const QString kSelect = QStringLiteral("select backsms.bid, backsms.mobno, backsms.msp, backsms.uid, backsms.msg, "
                                       "backsms.intime, telbook.tname from ")
    + sql::repliesWithNames() + QStringLiteral(" where backsms.uid = ?");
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

ParsedAnswer parseAnswer(const QString& answer, const QDateTime& arrived)
{
    ParsedAnswer out;
    const int bar = answer.indexOf(QLatin1Char('|'));
    if (bar <= 0) {
        out.nothing = true;
        return out;
    }
    QString text = answer;
    text.replace(QLatin1String("<br>"), QLatin1String("/"));
    for (const QString& record : SplitReply(text, QLatin1Char('/'))) {
        QStringList fields = SplitReply(record, QLatin1Char('|'));
        if (fields.isEmpty())
            continue; // between two separators, or after the last one
        if (fields.size() < 4) {
            // The service sends a reply only once: skip what cannot be read and keep the rest.
            qCWarning(lcSms) << "reply record with" << fields.size() << "fields skipped";
            ++out.skipped;
            continue;
        }
        for (int i = 0; i < 4; ++i)
            fields[i].replace(QLatin1Char('^'), QLatin1Char(' '));
        Reply reply { fields[0], fields[1], fields[2], readTime(fields[3]) };
        if (reply.intime.isEmpty()) {
            qCWarning(lcSms) << "reply time not readable, stored with its arrival:" << fields[3];
            reply.intime = sql::dateTimeText(arrived);
        }
        out.replies.push_back(std::move(reply));
    }
    return out;
}

QString repliesUrl(const QString& serviceHost, const QString& uid, const QString& pwd)
{
    // The account's values are encoded so that no character of theirs can change the request.
    return QStringLiteral("http://") + serviceHost + QStringLiteral("/sys_port/Gateway/mo.asp?id=") + UrlEncode(uid)
        + QStringLiteral("&pwd=") + UrlEncode(pwd);
}

int storeReplies(QSqlDatabase db, const QString& uid, const std::vector<Reply>& replies)
{
    const bool transaction = db.transaction();
    int stored = 0;
    for (const Reply& r : replies) {
        QString error;
        if (sql::execute(db,
                QStringLiteral("insert into backsms (uid, mobno, msg, msp, intime) values (?, ?, ?, ?, ?)"),
                { uid, r.mobno, r.msg, r.msp, r.intime }, &error))
            ++stored;
        else
            qCWarning(lcSms) << "reply not stored:" << error;
    }
    if (transaction && !db.commit()) {
        qCWarning(lcSms) << "replies not committed:" << db.lastError().text();
        return 0;
    }
    return stored;
}

FetchOutcome fetchReplies(Database& database, const QString& serviceHost, const QString& uid, const QString& pwd,
    const QDateTime& arrived, const HttpOptions& http)
{
    FetchOutcome outcome;
    const PostResult answer = PostForm(repliesUrl(serviceHost, uid, pwd), {}, http);
    if (!answer.ok) {
        outcome.error = answer.error;
        qCWarning(lcSms) << "replies not fetched:" << answer.error;
        return outcome;
    }
    const ParsedAnswer parsed = parseAnswer(answer.body, arrived);
    if (parsed.nothing) {
        outcome.kind = FetchOutcome::Kind::Nothing;
        return outcome;
    }
    outcome.kind = FetchOutcome::Kind::Stored;
    outcome.stored = storeReplies(database.connection(), uid, parsed.replies);
    database.closeThreadConnection();
    return outcome;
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

bool deleteReply(QSqlDatabase db, const QString& uid, const QString& bid)
{
    QString error;
    if (!sql::execute(db, sql::deleteFrom(QStringLiteral("backsms")) + QStringLiteral(" where bid = ? and uid = ?"),
            { bid.toLongLong(), uid }, &error)) {
        qCWarning(lcSms) << "reply not deleted:" << error;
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
