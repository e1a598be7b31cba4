#include "client/voice/tform12.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"

namespace tandrel {

TForm12::TForm12(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm12"));
    setWindowTitle(QStringLiteral("语音服务"));
    (void)m_context;
    (void)m_handover;
}

} // namespace tandrel
