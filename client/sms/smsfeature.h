#pragma once
// The SMS feature's registration: its tables and spool kinds (smstables.cpp, in tandrel_sms) and
// its windows and buttons (smsfeature.cpp, in tandrel_sms_ui).
#include <QtGlobal>

namespace tandrel {
class FeatureRegistry;
class TableRegistry;
} // namespace tandrel

namespace tandrel::sms {

// The spool kinds of the feature's rows: numbers written into db.spool files, never changed.
constexpr quint8 SendRecordKind = 1; // a row of send
constexpr quint8 ReplyKind = 2; // a row of backsms

void registerTables(TableRegistry& registry);
void registerWindows(FeatureRegistry& registry);

} // namespace tandrel::sms
