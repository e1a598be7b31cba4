#include "client/stats/statsfeature.h"

#include "client/store/tableregistry.h"

namespace tandrel::stats {

// The statistics only read the other features' tables; the index their day totals need lies with
// the send table's own registration.
void registerTables(TableRegistry&) { }

} // namespace tandrel::stats
