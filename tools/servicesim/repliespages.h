#pragma once
// The simulator's replies page "/sys_port/Gateway/mo.asp": each account's queued replies, handed
// out once as records "number|text|port|time" each followed by "<br>". Tests queue replies in
// Account::replies; the demo also lets the recipients of an accepted SMS batch answer it a while
// later, so that a user sees replies arrive.
#include <string>

namespace servicesim {

class Simulator;
struct ServiceState;

// Installs the page (the simulator does this itself when it is created).
void installRepliesPages(Simulator& sim);

// From now on, every SMS batch the gateway accepts queues replies from up to three of its numbers,
// due `delayMs` after the send.
void answerSends(Simulator& sim, int delayMs = 60000);

// The page's answer for an account: its queued replies, which are then gone; "-02" for a wrong
// id or password.
std::string takeReplies(ServiceState& state, const std::string& uid, const std::string& pwd);

} // namespace servicesim
