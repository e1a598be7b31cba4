#pragma once
// The opt-out list's registration: its table (optouttables.cpp, in tandrel_optout) and its window
// (optoutfeature.cpp, in tandrel_optout_ui). The list's operations stand in client/numbers
// (optoutlist.h), where the replies and every send reach them.
namespace tandrel {
class FeatureRegistry;
class TableRegistry;
} // namespace tandrel

namespace tandrel::optout {

void registerTables(TableRegistry& registry);
void registerWindows(FeatureRegistry& registry);

} // namespace tandrel::optout
