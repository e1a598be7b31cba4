#pragma once
// What a send that costs money is about to spend, asked before it goes out (确定/取消): the numbers,
// the billed messages, the cost and the balance after it. On unless the user ticked "不再提示",
// which is kept in pelto.ini ([config] costsummary=no) and undone in the settings window.
#include <QString>
#include <QtGlobal>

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
};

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
// send may go ahead.
bool confirmCost(AppContext& context, const CostSummary& summary);

} // namespace tandrel
