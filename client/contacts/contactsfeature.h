#pragma once
// The contacts feature's registration: its tables (contactstables.cpp, in tandrel_contacts) and its
// windows and buttons (contactsfeature.cpp, in tandrel_contacts_ui).

namespace tandrel {
class FeatureRegistry;
class TableRegistry;
} // namespace tandrel

namespace tandrel::contacts {

void registerTables(TableRegistry& registry);
void registerWindows(FeatureRegistry& registry);

} // namespace tandrel::contacts
