#include "client/shell/noticeloader.h"

#include "client/shell/workerthreads.h"
#include "common/clock.h"

#include <exception>

namespace tandrel {

QString noticeText(const QString& page)
{
    QString text = page;
    text.replace(QStringLiteral("<br>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    return text;
}

load_http_new_Thread::load_http_new_Thread(QString serviceHost, HttpOptions http, Clock& clock, QObject* parent)
    : QThread(parent)
    , m_host(std::move(serviceHost))
    , m_http(http)
    , m_clock(clock)
{ }

void load_http_new_Thread::run()
{
    // A short pause lets the window appear before the request goes out.
    if (!sleepUnlessInterrupted(m_clock, 1000))
        return;
    QString text;
    try {
        // An unreachable server reads as an empty page: the box then simply stays empty.
        text = noticeText(GetPage(QStringLiteral("http://") + m_host + QStringLiteral("/softnews.htm"), m_http));
    } catch (const std::exception&) {
        text = QStringLiteral("无法连接消息服务器");
    }
    if (!isInterruptionRequested())
        emit noticeLoaded(text);
}

} // namespace tandrel
