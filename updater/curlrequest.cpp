#include "updater/curlrequest.h"

#include "common/http.h"
#include "common/logging.h"

#include <QUrl>

namespace tandrel::updater {

bool redirectAllowed(const QString& from, const QString& to, int hop)
{
    if (hop > kMaxRedirects)
        return false;
    const QString fromScheme = QUrl(from).scheme().toLower();
    const QString toScheme = QUrl(to).scheme().toLower();
    if (toScheme != QLatin1String("http") && toScheme != QLatin1String("https"))
        return false;
    return !(fromScheme == QLatin1String("https") && toScheme == QLatin1String("http"));
}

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
    // Redirects are followed by perform(), hop by hop, so that each one can be judged.
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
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

void CurlRequest::setBodyHandler(curl_write_callback body, void* data)
{
    m_body = body;
    m_bodyData = data;
}

void CurlRequest::setHeaderHandler(curl_write_callback header, void* data)
{
    m_header = header;
    m_headerData = data;
}

bool CurlRequest::answerIsRedirect() const
{
    // libcurl resolves the redirect's URL only once the answer is over: while it is read, the
    // status and a Location header tell.
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    return status >= 300 && status <= 399 && m_location;
}

size_t CurlRequest::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* r = static_cast<CurlRequest*>(self);
    if (r->answerIsRedirect())
        return size * count; // the text of a redirect: nobody reads it
    return r->m_body ? r->m_body(data, size, count, r->m_bodyData) : size * count;
}

size_t CurlRequest::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* r = static_cast<CurlRequest*>(self);
    const QByteArray line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/"))
        r->m_location = false; // a new answer
    else if (line.toLower().startsWith("location:") && !line.mid(9).trimmed().isEmpty())
        r->m_location = true;
    return r->m_header ? r->m_header(data, size, count, r->m_headerData) : size * count;
}

CURLcode CurlRequest::perform()
{
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
    m_redirectRefused = false;
    for (int hop = 1;; ++hop) {
        m_location = false;
        const CURLcode code = curl_easy_perform(m_curl);
        char* next = nullptr;
        curl_easy_getinfo(m_curl, CURLINFO_REDIRECT_URL, &next);
        if (code != CURLE_OK || !answerIsRedirect() || !next || !*next)
            return code;
        char* current = nullptr;
        curl_easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &current);
        const QString from = QString::fromUtf8(current ? current : "");
        const QString to = QString::fromUtf8(next);
        if (!redirectAllowed(from, to, hop)) {
            qCWarning(lcUpdater) << "redirect refused after" << hop - 1 << "hops, to scheme" << QUrl(to).scheme();
            m_redirectRefused = true;
            return code;
        }
        m_url = QByteArray(next);
        curl_easy_setopt(m_curl, CURLOPT_URL, m_url.constData());
    }
}

} // namespace tandrel::updater
