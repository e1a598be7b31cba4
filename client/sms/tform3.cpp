#include "client/sms/tform3.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm3::TForm3(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("发送短信"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
