#include "client/contacts/tform4.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"

namespace tandrel {

TForm4::TForm4(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("名片夹"));
    (void)m_context;
    (void)m_handover;
}

} // namespace tandrel
