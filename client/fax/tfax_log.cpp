#include "client/fax/tfax_log.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"

namespace tandrel {

TFAX_log::TFAX_log(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TFAX_log"));
    setWindowTitle(QStringLiteral("传真进度"));
    (void)m_context;
    (void)m_handover;
}

} // namespace tandrel
