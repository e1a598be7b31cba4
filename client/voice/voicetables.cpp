/*
 * Declares the voice tables and their spool statements. vlist holds one row per accepted voice
 * task or call-back, and vlog holds the progress rows of each task.
 */
#include "client/voice/voicefeature.h"

#include "client/store/tableregistry.h"
#include "client/tasks/progresslog.h"

namespace tandrel::voice {

void registerTables(TableRegistry& registry)
{
    registry.addTable({ QStringLiteral("vlist"), QStringLiteral("vid"),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS vlist (vid %KEY%, uid TEXT, snum TEXT, mode TEXT, "
                           "fcount INTEGER, vno TEXT, tmoney TEXT, vtxt TEXT, vfile TEXT, tag TEXT, "
                           "intime TEXT DEFAULT %NOW%)"),
            // The task list newest first.
            QStringLiteral("CREATE INDEX IF NOT EXISTS vlist_uid_vid ON vlist(uid, vid)"),
        },
        80 });
    registry.addTable({ QStringLiteral("vlog"), QStringLiteral("id"),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS vlog (id %KEY%, snum TEXT, vno TEXT, flong TEXT, "
                           "tmoney %DECIMAL%, tag TEXT, intime TEXT DEFAULT %NOW%)"),
            // The progress rows of one task.
            QStringLiteral("CREATE INDEX IF NOT EXISTS vlog_snum ON vlog(snum, id)"),
        },
        90 });
    // The ten placeholders take voiceTaskEntry's ten values in its order: uid, task number, mode,
    // count, numbers, "0", text, file name, tag and time.
    registry.addSpoolKind(quint8(TaskKind),
        QStringLiteral("insert into vlist (uid, snum, mode, fcount, vno, tmoney, vtxt, vfile, tag, intime) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    registry.addSpoolKind(quint8(voiceProgressTable().spoolKind),
        QStringLiteral("insert into vlog (snum, vno, flong, tmoney, tag, intime) values (?, ?, ?, ?, ?, ?)"));
}

} // namespace tandrel::voice
