/*
 * Builds the call progress window over the voice progress table and lets the hand-over open a task
 * in it with its count of numbers.
 */
#include "client/voice/tform13.h"

#include "client/core/handover.h"

namespace tandrel {

TForm13::TForm13(AppContext& context, HandOver& handover, QWidget* parent)
    : ProgressView(context, voiceProgressTable(), parent)
{
    setObjectName(QStringLiteral("TForm13"));
    setWindowTitle(QStringLiteral("任务呼出进度"));
    handover.acceptProgress(
        ProgressKind::Voice, this, [this](const QString& task, int count) { openTask(task, count); });
}

} // namespace tandrel
