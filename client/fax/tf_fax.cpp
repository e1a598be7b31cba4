#include "client/fax/tf_fax.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

Tf_fax::Tf_fax(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("Tf_fax"));
    setWindowTitle(QStringLiteral("发送传真"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
