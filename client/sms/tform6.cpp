#include "client/sms/tform6.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"

namespace tandrel {

TForm6::TForm6(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(QStringLiteral("接收回复"));
    (void)m_context;
    (void)m_handover;
}

} // namespace tandrel
