#include "client/mms/tform14.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"

namespace tandrel {

TForm14::TForm14(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm14"));
    setWindowTitle(QStringLiteral("发送彩信"));
    (void)m_context;
    (void)m_handover;
}

} // namespace tandrel
