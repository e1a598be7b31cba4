#include "client/sms/smsfeature.h"

#include "client/store/tableregistry.h"

namespace tandrel::sms {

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
        },
        10 });
    registry.addTable({ QStringLiteral("backsms"), QStringLiteral("bid"),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS backsms (bid %KEY%, uid TEXT, mobno TEXT, msg TEXT, "
                           "msp TEXT, intime TEXT DEFAULT %NOW%)"),
            // The user's replies newest first (the names of their numbers come from telbook_uid_mobno).
            QStringLiteral("CREATE INDEX IF NOT EXISTS backsms_uid ON backsms(uid)"),
        },
        20 });
    registry.addSpoolKind(SendRecordKind,
        QStringLiteral("insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, ?, ?, ?, ?)"));
    registry.addSpoolKind(
        ReplyKind, QStringLiteral("insert into backsms (uid, mobno, msg, msp, intime) values (?, ?, ?, ?, ?)"));
}

} // namespace tandrel::sms
