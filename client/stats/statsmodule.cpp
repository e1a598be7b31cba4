// The entry points of quorvane-stats.so, the module that carries the statistics page and its
// chart. Everything else the page uses it takes from the program that opens it.
#include "client/stats/statspage.h"

extern "C" {

// The version the module was built with: the program opens only its own.
Q_DECL_EXPORT const char* tandrelStatsModuleVersion()
{
    return TANDREL_VERSION;
}

Q_DECL_EXPORT QWidget* tandrelMakeStatsPage(tandrel::AppContext& context, tandrel::HandOver& handover)
{
    return new tandrel::stats::StatsPage(context, handover);
}

} // extern "C"
