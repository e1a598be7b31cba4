#include "client/sms/tform3.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"

namespace tandrel {

TForm3::TForm3(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("发送短信"));
    (void)m_context;
    (void)m_hub;
}

QString TForm3::messageText() const
{
    return m_text;
}

void TForm3::setMessageText(const QString& text)
{
    m_text = text;
}

void TForm3::appendNotice(const QString& text)
{
    m_notices += text;
}

void TForm3::clearNotices()
{
    m_notices.clear();
}

void TForm3::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit shown();
}

} // namespace tandrel
