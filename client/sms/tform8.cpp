#include "client/sms/tform8.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm8::TForm8(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(QStringLiteral("发送记录"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
