#include "client/tasks/progresslog.h"

#include "client/service/reply.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "common/logging.h"
#include "common/text.h"

namespace tandrel {

namespace {

QString spaced(const QString& field)
{
    QString s = field;
    s.replace(QLatin1Char('^'), QLatin1Char(' '));
    return s;
}

} // namespace

ProgressTable faxProgressTable()
{
    return { QStringLiteral("faxlog"), QStringLiteral("faxno"), QStringLiteral("/faxservice/faxlog.asp?uid="),
        SpoolEntry::Kind::FaxProgress };
}

ProgressTable voiceProgressTable()
{
    return { QStringLiteral("vlog"), QStringLiteral("vno"), QStringLiteral("/voice_service/vlog.asp?uid="),
        SpoolEntry::Kind::VoiceProgress };
}

ProgressReply parseProgressReply(const QString& body)
{
    ProgressReply reply;
    const QString text = trimmed(body);
    if (text.size() <= 5) {
        reply.ignored = true;
        return reply;
    }
    const QStringList pieces = SplitReply(text, QLatin1Char('\\'));
    // The last piece follows the last "\" (or is the whole body without one): never an item.
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        const QStringList fields = SplitReply(pieces[i], QLatin1Char('|'));
        if (fields.size() < 6) {
            reply.malformed = true;
            break;
        }
        reply.items.append({ spaced(fields[2]), spaced(fields[3]), spaced(fields[4]), spaced(fields[5]) });
    }
    return reply;
}

QString progressPageUrl(const QString& serviceHost, const ProgressTable& table, const QString& uid, const QString& pwd,
    const QString& taskNumber, const QDateTime& now)
{
    return QStringLiteral("http://") + serviceHost + table.pagePath + trimmed(uid) + QStringLiteral("&pwd=")
        + trimmed(pwd) + QStringLiteral("&snum=") + trimmed(taskNumber) + QStringLiteral("&o=")
        + now.toString(QStringLiteral("yyyy/M/d H:mm:ss"));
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

int storeProgress(Database& database, const ProgressTable& table, const QString& taskNumber,
    const QList<ProgressItem>& items, Spool::Kept* where)
{
    const QString task = trimmed(taskNumber);
    // Stamped now, as the database would stamp them, however late the rows go in.
    const QString now = sql::dateTimeText(QDateTime::currentDateTime());
    std::vector<SpoolEntry> entries;
    entries.reserve(size_t(items.size()));
    for (const ProgressItem& item : items)
        entries.push_back({ table.spoolKind, { task, item.number, item.duration, item.cost, item.status, now } });
    QString error;
    const Spool::Kept kept = Spool::keep(database, entries, true, &error);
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

PollResult ProgressPoll::operator()(Job& job) const
{
    ThreadConnection connection(*database);
    PollResult result;
    const ProgressReply reply = parseProgressReply(GetPage(url, http));
    if (job.stopRequested() || reply.ignored)
        return result;
    Spool::Kept kept = Spool::Kept::Stored;
    result.stored = storeProgress(*database, table, taskNumber, reply.items, &kept);
    result.waiting = kept == Spool::Kept::Spooled && !reply.items.isEmpty();
    result.refused = kept == Spool::Kept::Lost && !reply.items.isEmpty();
    if (reply.malformed || result.refused) {
        qCWarning(lcFax) << "progress poll of" << table.table << "ended early: stored" << result.stored << "of"
                         << reply.items.size() << (reply.malformed ? "(an item had fewer than six fields)" : "");
    } else {
        result.rows = listProgress(*database, table, taskNumber);
        result.relisted = result.rows.ok;
    }
    return result;
}

} // namespace tandrel
