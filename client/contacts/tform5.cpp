#include "client/contacts/tform5.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm5::TForm5(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("短语库"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
