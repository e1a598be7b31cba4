#include "client/voice/tform12.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm12::TForm12(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm12"));
    setWindowTitle(QStringLiteral("语音服务"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
