#include "client/sms/smsfeature.h"

#include "client/store/tableregistry.h"

namespace tandrel::sms {

SpoolEntry sendRecordEntry(
    const QString& uid, const QString& mobno, int num, const QString& msg, const QString& tag, const QString& intime)
{
    return { SendRecordKind, { uid, mobno, num, msg, tag, intime } };
}

SpoolEntry replyEntry(
    const QString& uid, const QString& mobno, const QString& msg, const QString& msp, const QString& intime)
{
    return { ReplyKind, { uid, mobno, msg, msp, intime } };
}

QString repliesWithNames()
{
    return QStringLiteral("backsms left join telbook on backsms.mobno = telbook.mobno and telbook.uid = backsms.uid");
}

void registerTables(TableRegistry& registry)
{
    registry.addTable({ QStringLiteral("send"), QStringLiteral("sid"),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS send (sid %KEY%, uid TEXT, mobno TEXT, num INTEGER, "
                           "msg TEXT, tag TEXT, intime TEXT DEFAULT %NOW%)"),
            // The user's send records, newest first (with an outcome or a day range as a filter).
            QStringLiteral("CREATE INDEX IF NOT EXISTS send_uid_sid ON send(uid, sid)"),
            // Replaced: ordered by time, it made the record listings (ordered by sid) sort every row.
            QStringLiteral("DROP INDEX IF EXISTS send_uid"),
            // The statistics' totals per day: the rows of a day range in the order of their days,
            // with what the totals read (a million records are summed without reading the table).
            QStringLiteral("CREATE INDEX IF NOT EXISTS send_uid_day ON send(uid, (substr(intime, 1, 10)), tag, num, "
                           "(length(msg)))"),
        },
        10, 4 });
    registry.addTable({ QStringLiteral("backsms"), QStringLiteral("bid"),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS backsms (bid %KEY%, uid TEXT, mobno TEXT, msg TEXT, "
                           "msp TEXT, intime TEXT DEFAULT %NOW%)"),
            // The user's replies newest first (the names of their numbers come from telbook_uid_mobno).
            QStringLiteral("CREATE INDEX IF NOT EXISTS backsms_uid ON backsms(uid)"),
            // The statistics' replies per day, counted in the order of their days.
            QStringLiteral("CREATE INDEX IF NOT EXISTS backsms_uid_day ON backsms(uid, (substr(intime, 1, 10)))"),
        },
        20, 4 });
    registry.addSpoolKind(quint8(SendRecordKind),
        QStringLiteral("insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, ?, ?, ?, ?)"));
    registry.addSpoolKind(
        quint8(ReplyKind), QStringLiteral("insert into backsms (uid, mobno, msg, msp, intime) values (?, ?, ?, ?, ?)"));
}

} // namespace tandrel::sms
