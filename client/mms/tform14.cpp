#include "client/mms/tform14.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm14::TForm14(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm14"));
    setWindowTitle(QStringLiteral("发送彩信"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
