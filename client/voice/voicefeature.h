#pragma once
// The voice feature's registration: its tables and spool kinds (voicetables.cpp, in tandrel_voice)
// and its windows and button (voicefeature.cpp, in tandrel_voice_ui).
#include "client/store/spool.h"

namespace tandrel {
class FeatureRegistry;
class TableRegistry;
} // namespace tandrel

namespace tandrel::voice {

// The spool kind of an accepted voice task's or call-back's record (a row of vlist): never changed.
// Its progress rows (vlog) take voiceProgressTable().spoolKind.
constexpr SpoolEntry::Kind TaskKind { 5 };

void registerTables(TableRegistry& registry);
void registerWindows(FeatureRegistry& registry);

} // namespace tandrel::voice
