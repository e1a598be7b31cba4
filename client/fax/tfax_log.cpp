#include "client/fax/tfax_log.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TFAX_log::TFAX_log(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TFAX_log"));
    setWindowTitle(QStringLiteral("传真进度"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
