#pragma once
// The fax feature's registration: its tables and spool kinds (faxtables.cpp, in tandrel_fax) and
// its windows and button (faxfeature.cpp, in tandrel_fax_ui).
#include "client/store/spool.h"

namespace tandrel {
class FeatureRegistry;
class TableRegistry;
} // namespace tandrel

namespace tandrel::fax {

// The spool kind of an accepted fax task's record (a row of Faxlist): never changed. Its progress
// rows (faxlog) take faxProgressTable().spoolKind.
constexpr SpoolEntry::Kind TaskKind { 4 };

void registerTables(TableRegistry& registry);
void registerWindows(FeatureRegistry& registry);

} // namespace tandrel::fax
