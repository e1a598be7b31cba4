#pragma once
// The SMS feature's registration: its tables and spool kinds (smstables.cpp, in tandrel_sms) and
// its windows and buttons (smsfeature.cpp, in tandrel_sms_ui).
#include "client/store/spool.h"

namespace tandrel {
class FeatureRegistry;
class TableRegistry;
} // namespace tandrel

namespace tandrel::sms {

// The spool kinds of the feature's rows: numbers written into db.spool files, never changed.
constexpr SpoolEntry::Kind SendRecordKind { 1 }; // a row of send
constexpr SpoolEntry::Kind ReplyKind { 2 }; // a row of backsms

// send: uid, mobno, num, msg, tag, intime
SpoolEntry sendRecordEntry(
    const QString& uid, const QString& mobno, int num, const QString& msg, const QString& tag, const QString& intime);
// backsms: uid, mobno, msg, msp, intime
SpoolEntry replyEntry(
    const QString& uid, const QString& mobno, const QString& msg, const QString& msp, const QString& intime);

// The replies joined with the address book for the contact's name, from the entries of the
// replies' own user only; replies from numbers that are not in that address book stay, with an
// empty name.
QString repliesWithNames();

void registerTables(TableRegistry& registry);
void registerWindows(FeatureRegistry& registry);

} // namespace tandrel::sms
