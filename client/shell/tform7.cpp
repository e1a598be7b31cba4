#include "client/shell/tform7.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm7::TForm7(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm7"));
    setWindowTitle(QStringLiteral("系统维护"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
