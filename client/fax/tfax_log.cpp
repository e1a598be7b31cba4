/*
 * Registers with the HandOver for fax progress, so a task chosen in the fax records opens here
 * with its number and count.
 */
#include "client/fax/tfax_log.h"

#include "client/core/handover.h"

namespace tandrel {

TFAX_log::TFAX_log(AppContext& context, HandOver& handover, QWidget* parent)
    : ProgressView(context, faxProgressTable(), parent)
{
    setObjectName(QStringLiteral("TFAX_log"));
    setWindowTitle(QStringLiteral("发送进度/状态"));
    handover.acceptProgress(ProgressKind::Fax, this, [this](const QString& task, int count) { openTask(task, count); });
}

} // namespace tandrel
