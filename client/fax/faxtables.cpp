/*
 * Registers the fax tables Faxlist and faxlog with their indexes, and the two spool kinds whose
 * insert statements put spooled rows into them. %KEY%, %NOW% and %DECIMAL% are left in the
 * statements for the registry to replace.
 */
#include "client/fax/faxfeature.h"

#include "client/store/tableregistry.h"
#include "client/tasks/progresslog.h"

namespace tandrel::fax {

void registerTables(TableRegistry& registry)
{
    // Names are written without quotes, so "Faxlist" and "faxlist" are one table on both engines.
    registry.addTable({ QStringLiteral("Faxlist"), QStringLiteral("fid"),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS Faxlist (fid %KEY%, uid TEXT, snum TEXT, fcount INTEGER, "
                           "tmoney TEXT, faxno TEXT, linkman TEXT, subject TEXT, faxfile TEXT, tag TEXT, "
                           "intime TEXT DEFAULT %NOW%)"),
            // The task list newest first.
            QStringLiteral("CREATE INDEX IF NOT EXISTS faxlist_uid_fid ON Faxlist(uid, fid)"),
        },
        100 });
    registry.addTable({ QStringLiteral("faxlog"), QStringLiteral("id"),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS faxlog (id %KEY%, snum TEXT, faxno TEXT, flong TEXT, "
                           "tmoney %DECIMAL%, tag TEXT, intime TEXT DEFAULT %NOW%)"),
            // The progress rows of one task.
            QStringLiteral("CREATE INDEX IF NOT EXISTS faxlog_snum ON faxlog(snum, id)"),
        },
        110 });
    // The ten placeholders take faxTaskEntry's values in the same order; fid is not listed, so the
    // spooled row never sets it.
    registry.addSpoolKind(quint8(TaskKind),
        QStringLiteral("insert into Faxlist (uid, snum, fcount, tmoney, faxno, linkman, subject, faxfile, tag, "
                       "intime) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The progress kind's number comes from faxProgressTable(), so the progress rows and this
    // insert share one value.
    registry.addSpoolKind(quint8(faxProgressTable().spoolKind),
        QStringLiteral("insert into faxlog (snum, faxno, flong, tmoney, tag, intime) values (?, ?, ?, ?, ?, ?)"));
}

} // namespace tandrel::fax
