#include "client/shell/tform2.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

#include <QVBoxLayout>

namespace tandrel {

TForm2::TForm2(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm2"));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1, 1);
    (void)m_context;
    (void)m_hub;
}

void TForm2::showFeature(QWidget* window)
{
    if (!window)
        return;
    if (window->parentWidget() != Panel1) {
        window->setParent(Panel1);
        window->setWindowFlags(Qt::Widget);
        Panel1->layout()->addWidget(window);
    }
    if (m_current && m_current != window)
        m_current->hide();
    m_current = window;
    window->show();
}

} // namespace tandrel
