#include "client/optout/optoutfeature.h"

#include "client/numbers/optoutlist.h"
#include "client/store/tableregistry.h"

namespace tandrel::optout {

void registerTables(TableRegistry& registry)
{
    registry.addTable(table());
}

} // namespace tandrel::optout
