#pragma once
// What every request of the updater shares: always from the server (no cache, no cookies), HTTP and
// HTTPS only, the system's proxy (the usual proxy environment variables, loopback never proxied),
// a connect time-out, an end to transfers that stall, and redirects followed one by one: at most
// five, to HTTP or HTTPS only, and never from HTTPS back to HTTP.
#include <QByteArray>
#include <QString>
#include <curl/curl.h>

namespace tandrel::updater {

// The connect time-out of every request, in milliseconds.
inline constexpr long kConnectTimeoutMs = 2000;
// Redirects followed for one request.
inline constexpr int kMaxRedirects = 5;

// Whether a request at `from` may follow a redirect to `to` as its hop-th redirect (counted from 1).
bool redirectAllowed(const QString& from, const QString& to, int hop);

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
    // Where the body and the header lines go. Use these instead of the options on handle(): the
    // bodies of redirects that are followed are dropped before they reach `body`.
    void setBodyHandler(curl_write_callback body, void* data);
    void setHeaderHandler(curl_write_callback header, void* data);
    // Runs the exchange, following redirects as described above. A redirect that is refused ends
    // the exchange with the redirect's status as the answer.
    CURLcode perform();
    // True when the last perform stopped at a refused redirect.
    bool redirectRefused() const { return m_redirectRefused; }

private:
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    bool answerIsRedirect() const;

    CURL* m_curl = nullptr;
    curl_write_callback m_body = nullptr;
    void* m_bodyData = nullptr;
    curl_write_callback m_header = nullptr;
    void* m_headerData = nullptr;
    bool m_redirectRefused = false;
    bool m_location = false; // the answer being read carries a Location header
    curl_slist* m_headers = nullptr;
    QByteArray m_url;
    QByteArray m_noProxy;
};

} // namespace tandrel::updater
