#pragma once
// The statistics feature's registration: it keeps no tables of its own (statstables.cpp, in
// tandrel_stats) and shows one page of the main window (statsfeature.cpp, in tandrel_stats_ui).
namespace tandrel {
class FeatureRegistry;
class TableRegistry;
} // namespace tandrel

namespace tandrel::stats {

void registerTables(TableRegistry& registry);
void registerWindows(FeatureRegistry& registry);

} // namespace tandrel::stats
