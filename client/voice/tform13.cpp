#include "client/voice/tform13.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm13::TForm13(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm13"));
    setWindowTitle(QStringLiteral("呼叫进度"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
