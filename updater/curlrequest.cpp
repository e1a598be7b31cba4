#include "updater/curlrequest.h"

#include "common/http.h"

namespace tandrel::updater {

CurlRequest::CurlRequest(const QString& url, const QByteArray& agent)
{
    initHttp();
    m_curl = curl_easy_init();
    if (!m_curl)
        return;
    m_url = wireUrl(url);
    curl_easy_setopt(m_curl, CURLOPT_URL, m_url.constData());
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // A transfer that moves nothing for a minute has stalled.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // The URLs come from a server: nothing but HTTP may be fetched, on redirects too.
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, 5L);
    if (agent.isEmpty())
        addHeader("User-Agent:");
    else
        curl_easy_setopt(m_curl, CURLOPT_USERAGENT, agent.constData());
    // libcurl takes the proxy from http_proxy / https_proxy / all_proxy; loopback stays direct as a
    // system proxy setting would keep it.
    m_noProxy = qgetenv("no_proxy");
    if (m_noProxy.isEmpty())
        m_noProxy = qgetenv("NO_PROXY");
    if (!m_noProxy.isEmpty())
        m_noProxy += ',';
    m_noProxy += "localhost,127.0.0.1,::1";
    curl_easy_setopt(m_curl, CURLOPT_NOPROXY, m_noProxy.constData());
    addHeader("Cache-Control: no-cache");
    addHeader("Pragma: no-cache");
}

CurlRequest::~CurlRequest()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
    curl_slist_free_all(m_headers);
}

void CurlRequest::addHeader(const QByteArray& line)
{
    m_headers = curl_slist_append(m_headers, line.constData());
}

CURLcode CurlRequest::perform()
{
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
    return curl_easy_perform(m_curl);
}

} // namespace tandrel::updater
