#include "client/contacts/contactsfeature.h"

#include "client/store/dialect.h"
#include "client/store/tableregistry.h"

namespace tandrel::contacts {

void registerTables(TableRegistry& registry)
{
    registry.addTable({ QStringLiteral("telbook"), QStringLiteral("id"),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS telbook (id %KEY%, uid TEXT, tid INTEGER DEFAULT 0, "
                           "mobno TEXT, tname TEXT, othertel TEXT, memo TEXT, intime TEXT DEFAULT %NOW%)"),
            // The name of each reply's number in the user's address book.
            QStringLiteral("CREATE INDEX IF NOT EXISTS telbook_uid_mobno ON telbook(uid, mobno)"),
            // The address book in the order of entry, whole or by group.
            QStringLiteral("CREATE INDEX IF NOT EXISTS telbook_uid_id ON telbook(uid, id)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS telbook_uid ON telbook(uid, tid)"),
        },
        30 });
    registry.addTable({ QStringLiteral("mbsms"), QStringLiteral("id"),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS mbsms (id %KEY%, uid TEXT, tid INTEGER DEFAULT 0, msg TEXT)"),
            // Phrases by group, and the user's own and the shared ones newest first.
            QStringLiteral("CREATE INDEX IF NOT EXISTS mbsms_uid ON mbsms(uid, tid)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS mbsms_uid_id ON mbsms(uid, id)"),
        },
        40 });
    // The group trees of the address book (tel) and of the phrases (mb): nodes by their ID (rename,
    // move, delete, the highest ID) and by their parent. On a server a new node's ID comes from the
    // tree's sequence (version 6 made it).
    constexpr int kTreeIdsVersion = 6;
    const sql::Dialect& server = sql::dialectOf(sql::Engine::Postgres);
    registry.addTable({ QStringLiteral("tel"), QString(),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS tel (ID INTEGER, PID INTEGER, Caption TEXT, uid TEXT)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS tel_id ON tel(ID)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS tel_pid ON tel(PID)"),
        },
        50, kTreeIdsVersion, {}, server.treeIdSchema(QStringLiteral("tel"), QStringLiteral("ID")) });
    registry.addTable({ QStringLiteral("mb"), QString(),
        {
            QStringLiteral("CREATE TABLE IF NOT EXISTS mb (ID INTEGER, PID INTEGER, Caption TEXT, uid TEXT)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS mb_id ON mb(ID)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS mb_pid ON mb(PID)"),
        },
        60, kTreeIdsVersion, {}, server.treeIdSchema(QStringLiteral("mb"), QStringLiteral("ID")) });
}

} // namespace tandrel::contacts
