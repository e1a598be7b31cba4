/*
 * Hands the registry the opt-out table and, under SpoolKind taken as a byte, its spool insert.
 */
#include "client/optout/optoutfeature.h"

#include "client/numbers/optoutlist.h"
#include "client/store/tableregistry.h"

namespace tandrel::optout {

void registerTables(TableRegistry& registry)
{
    registry.addTable(table());
    registry.addSpoolKind(quint8(SpoolKind), spoolInsert());
}

} // namespace tandrel::optout
