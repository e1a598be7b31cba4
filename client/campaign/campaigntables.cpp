/*
 * Registers no tables: the campaign feature adds nothing to the registry.
 */
#include "client/campaign/campaignfeature.h"

#include "client/store/tableregistry.h"

namespace tandrel::campaign {

void registerTables(TableRegistry&) { }

} // namespace tandrel::campaign
