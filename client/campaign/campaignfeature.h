#pragma once
// The campaign feature's registration.

namespace tandrel {
class FeatureRegistry;
class TableRegistry;
} // namespace tandrel

namespace tandrel::campaign {

void registerTables(TableRegistry& registry);
void registerWindows(FeatureRegistry& registry);

} // namespace tandrel::campaign
