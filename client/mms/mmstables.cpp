/*
 * Registers the mms_list table, with one row per sent MMS task and the index that lists an
 * account's tasks by id, and a spool insert for TaskKind whose nine placeholders bind uid through
 * intime in the order of its column list.
 */
#include "client/mms/mmsfeature.h"

#include "client/store/tableregistry.h"

namespace tandrel::mms {

void registerTables(TableRegistry& registry)
{
    registry.addTable({ QStringLiteral("mms_list"), QStringLiteral("id"),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS mms_list (id %KEY%, uid TEXT, snum TEXT, mobcount INTEGER, "
                           "mobno TEXT, title TEXT, coutent TEXT, mmsfiles TEXT, tag TEXT, intime TEXT DEFAULT %NOW%)"),
            // The task list newest first.
            QStringLiteral("CREATE INDEX IF NOT EXISTS mms_list_uid_id ON mms_list(uid, id)"),
        },
        70 });
    registry.addSpoolKind(quint8(TaskKind),
        QStringLiteral("insert into mms_list (uid, snum, mobcount, mobno, title, coutent, mmsfiles, tag, intime) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
}

} // namespace tandrel::mms
