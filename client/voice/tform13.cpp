#include "client/voice/tform13.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"

namespace tandrel {

TForm13::TForm13(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm13"));
    setWindowTitle(QStringLiteral("呼叫进度"));
    (void)m_context;
    (void)m_handover;
}

} // namespace tandrel
