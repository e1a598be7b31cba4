/*
 * Makes the page directly, for programs that link it in.
 */
#include "client/stats/statspage.h"
#include "client/stats/statspagemaker.h"

namespace tandrel::stats {

QWidget* makeStatsPage(AppContext& context, HandOver& handover)
{
    return new StatsPage(context, handover);
}

} // namespace tandrel::stats
