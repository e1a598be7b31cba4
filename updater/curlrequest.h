#pragma once
// What every request of the updater shares: always from the server (no cache, no cookies), HTTP and
// HTTPS only, the system's proxy (the usual proxy environment variables, loopback never proxied),
// a connect time-out, and an end to transfers that stall.
#include <QByteArray>
#include <QString>
#include <curl/curl.h>

namespace tandrel::updater {

// The connect time-out of every request, in milliseconds.
inline constexpr long kConnectTimeoutMs = 2000;

// An easy handle with its header list; both freed together.
class CurlRequest {
public:
    // agent: the User-Agent text; an empty text sends none.
    CurlRequest(const QString& url, const QByteArray& agent);
    ~CurlRequest();
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;

    bool valid() const { return m_curl != nullptr; }
    CURL* handle() const { return m_curl; }
    void addHeader(const QByteArray& line);
    // Runs the exchange; the callbacks set on handle() see the body.
    CURLcode perform();

private:
    CURL* m_curl = nullptr;
    curl_slist* m_headers = nullptr;
    QByteArray m_url;
    QByteArray m_noProxy;
};

} // namespace tandrel::updater
