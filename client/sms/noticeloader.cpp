#include "client/sms/noticeloader.h"

#include "common/backgroundjob.h"
#include "common/clock.h"

#include <exception>

namespace tandrel {

QString noticeText(const QString& page)
{
    QString text = page;
    text.replace(QStringLiteral("<br>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    return text;
}

load_http_new_Thread::load_http_new_Thread(QString serviceHost, HttpOptions http, Clock& clock)
    : m_host(std::move(serviceHost))
    , m_http(http)
    , m_clock(&clock)
{ }

std::optional<QString> load_http_new_Thread::operator()(const Job& job) const
{
    // No service host in the settings: there is nobody to ask, and the box stays empty.
    if (m_host.isEmpty())
        return std::nullopt;
    // A short pause lets the window appear before the request goes out.
    if (!job.sleep(*m_clock, 1000))
        return std::nullopt;
    QString text;
    try {
        // An unreachable server reads as an empty page: the box then simply stays empty.
        text = noticeText(GetPage(QStringLiteral("http://") + m_host + QStringLiteral("/softnews.htm"), m_http));
    } catch (const std::exception&) {
        text = QStringLiteral("无法连接消息服务器");
    }
    if (job.stopRequested())
        return std::nullopt;
    return text;
}

} // namespace tandrel
