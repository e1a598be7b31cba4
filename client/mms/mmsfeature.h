#pragma once
// The MMS feature's registration: its table and spool kind (mmstables.cpp, in tandrel_mms) and its
// window and button (mmsfeature.cpp, in tandrel_mms_ui).
#include "client/store/spool.h"

namespace tandrel {
class FeatureRegistry;
class TableRegistry;
} // namespace tandrel

namespace tandrel::mms {

// The spool kind of an accepted MMS task's record (a row of mms_list): never changed.
constexpr SpoolEntry::Kind TaskKind { 3 };

void registerTables(TableRegistry& registry);
void registerWindows(FeatureRegistry& registry);

} // namespace tandrel::mms
