#include "client/sms/tform8.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"

namespace tandrel {

TForm8::TForm8(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(QStringLiteral("发送记录"));
    (void)m_context;
    (void)m_handover;
}

} // namespace tandrel
