#include "client/fax/tf_fax.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"

namespace tandrel {

Tf_fax::Tf_fax(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("Tf_fax"));
    setWindowTitle(QStringLiteral("发送传真"));
    (void)m_context;
    (void)m_handover;
}

} // namespace tandrel
