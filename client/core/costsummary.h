#pragma once
// What a send that costs money is about to spend, asked before it goes out (确定/取消): the numbers,
// the billed messages, the cost and the balance after it. On unless the user ticked "不再提示",
// which is kept in pelto.ini ([config] costsummary=no) and undone in the settings window.
#include "common/backgroundjob.h"

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace tandrel {

class AppContext;
class Settings;

struct CostSummary {
    QString what; // what goes out: "短信", "彩信", "语音短信", "传真", "回拨电话"
    qint64 numbers = 0;
    qint64 billed = 0; // billed messages over every number; unused for a call-back call
    QString price; // per billed message, as the account writes it; unused for a call-back call
    QString balance; // as the account writes it
    bool perMinute = false; // a call: billed by its length, its cost unknown before it is made
    qint64 leftOut = 0; // numbers on the opt-out list the send leaves out, counted in none of the above
};

// The summary with `left` more numbers left out because they are on the opt-out list: they leave
// the numbers, and the billed messages with them (every number billed alike).
CostSummary leavingOut(CostSummary summary, qint64 left);

// The section and key of the setting, and its value when the summary is turned off.
inline constexpr const char* kCostSummarySection = "config";
inline constexpr const char* kCostSummaryKey = "costsummary";
inline constexpr const char* kCostSummaryOff = "no";

// The cost of the billed messages and the balance after it, as the summary writes them: worked out
// in ten-thousandths of a yuan, so that 900 x 0.1 from 100 leaves 10, not 9.99999999999999.
QString summaryCost(const CostSummary& summary);
QString summaryBalanceAfter(const CostSummary& summary);
// The summary's text.
QString costSummaryText(const CostSummary& summary);

bool costSummaryEnabled(const Settings& settings);
bool setCostSummaryEnabled(const Settings& settings, bool enabled);

// Asks with the summary, unless it is turned off; a tick in "不再提示" turns it off. True when the
// send may go ahead. When every number is on the opt-out list there is nothing to confirm: it says
// so and the send does not go ahead.
bool confirmCost(AppContext& context, const CostSummary& summary);

// Counts the numbers a send will leave out because they are on the opt-out list: run on a job
// with the job's own connection; nothing when the list could not be read.
using ListedCount = std::function<std::optional<qint64>(QSqlDatabase db)>;

// confirmCost for a send that leaves listed numbers out: the summary counts what goes out. The
// listed numbers are counted on a job (no statement on the window thread) and `decided` gets the
// answer on `receiver`'s thread; the window waits without blocking (its send button disabled)
// while the returned job runs. With the summary turned off nothing is counted and `decided(true)`
// runs at once, before this returns.
JobHandle confirmCostLeavingOut(AppContext& context, QObject* receiver, const CostSummary& summary,
    ListedCount countListed, std::function<void(bool go)> decided);

} // namespace tandrel
