#include "client/sms/tform6.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm6::TForm6(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(QStringLiteral("接收回复"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
