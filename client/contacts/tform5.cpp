#include "client/contacts/tform5.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"

namespace tandrel {

TForm5::TForm5(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("短语库"));
    (void)m_context;
    (void)m_handover;
}

} // namespace tandrel
