#include "client/contacts/tform10.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"

namespace tandrel {

TForm10::TForm10(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm10"));
    setWindowTitle(QStringLiteral("添加短语"));
    (void)m_context;
    (void)m_handover;
}

} // namespace tandrel
