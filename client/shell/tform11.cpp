#include "client/shell/tform11.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm11::TForm11(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm11"));
    setWindowTitle(QStringLiteral("注册账号"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
