#include "client/contacts/tform4.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm4::TForm4(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("名片夹"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
