#include "client/contacts/tform10.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm10::TForm10(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm10"));
    setWindowTitle(QStringLiteral("添加短语"));
    (void)m_context;
    (void)m_hub;
}

} // namespace tandrel
