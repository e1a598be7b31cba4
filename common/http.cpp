/*
 * Performs HTTP GET and POST exchanges through libcurl, opened on demand and bound into a function
 * table before any handle is made. httpExchange loads the library, then has an Exchange set up one
 * easy handle and run it hop by hop, following a redirect only when redirectAllowed approves it.
 * It turns the libcurl code and what the callbacks gathered into one HttpResponse. The body,
 * header and progress callbacks share the Exchange: they stream or collect the body, enforce the
 * size limit, record the current answer's headers and abandon the transfer on a stop request.
 */
#include "common/http.h"

#include "common/lazylibrary.h"
#include "common/logging.h"
#include "common/text.h"

#include <QThread>
#include <QUrl>
#include <curl/curl.h>

namespace tandrel {
namespace {

// The libcurl functions the exchanges call. libcurl (with its TLS, Kerberos, LDAP... libraries)
// is opened at the first request, not at the program's start.
struct CurlApi {
    // Each member has the exact type of the libcurl function it stands for, so a call through the
    // table is checked like a direct call.
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_version_info) version_info;
};

// Filled by loadCurl and read only through curl() once loading has succeeded.
CurlApi g_curlApi;
LazyLibrary g_curlLibrary(TANDREL_LIBCURL_SONAME, "libcurl");

// Opens libcurl and runs its global set-up, once for the process; false when it cannot be used.
bool loadCurl()
{
    return g_curlLibrary.load([](LazyLibrary& lib) {
        CurlApi& c = g_curlApi;
        // The chain of binds stops at the first symbol the library lacks. Global set-up runs only
        // when all ten are bound, and a failed set-up also leaves the library unusable.
        const bool all = lib.bind(c.global_init, "curl_global_init") && lib.bind(c.easy_init, "curl_easy_init")
            && lib.bind(c.easy_cleanup, "curl_easy_cleanup") && lib.bind(c.easy_setopt, "curl_easy_setopt")
            && lib.bind(c.easy_getinfo, "curl_easy_getinfo") && lib.bind(c.easy_perform, "curl_easy_perform")
            && lib.bind(c.easy_strerror, "curl_easy_strerror") && lib.bind(c.slist_append, "curl_slist_append")
            && lib.bind(c.slist_free_all, "curl_slist_free_all") && lib.bind(c.version_info, "curl_version_info");
        return all && c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
}

// The table, once loadCurl() said yes.
const CurlApi& curl()
{
    return g_curlApi;
}

// Codes meaning no server was reached or no answer came in time, and also a malformed or
// unsupported address. httpExchange copies the result into response.unreachable.
bool unreachableCode(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY
        || code == CURLE_OPERATION_TIMEDOUT || code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT;
}

// One exchange on one easy handle: its options, what its callbacks share, and the redirects it
// follows.
class Exchange {
public:
    // m_total is the post body's size, or 0 for a GET, and readSent and the final progress report
    // compare against it. The referenced objects must outlive the exchange. This holds above all
    // for the post body, since CURLOPT_POSTFIELDS points at its bytes rather than copying them.
    Exchange(const QByteArray* postBody, const PostDetails& details, const HttpOptions& options,
        const HttpStream* stream, HttpResponse& response)
        : m_postBody(postBody)
        , m_details(details)
        , m_options(options)
        , m_stream(stream)
        , m_response(response)
        , m_total(postBody ? qint64(postBody->size()) : 0)
    { }
    ~Exchange()
    {
        // The handle is freed only when open created one.
        if (m_curl)
            curl().easy_cleanup(m_curl);
        curl().slist_free_all(m_headers);
    }

    bool open(const QString& url);
    CURLcode perform();
    bool overLimit() const { return m_overLimit; }
    bool readerEnded() const { return m_readerEnded; }
    bool headHeard() const { return m_headHeard; }
    void hearHead();
    void readStatus() { curl().easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &m_response.status); }
    void readSent()
    {
        long head = 0;
        curl_off_t body = 0;
        curl().easy_getinfo(m_curl, CURLINFO_REQUEST_SIZE, &head);
        curl().easy_getinfo(m_curl, CURLINFO_SIZE_UPLOAD_T, &body);
        // True when a request head went out and at least the whole post body was uploaded. For a
        // GET, m_total is 0, so any sent head counts.
        m_response.requestSent = head > 0 && qint64(body) >= m_total;
    }

private:
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow);
    bool answerIsRedirect() const;
    bool stopped() const;

    const QByteArray* m_postBody;
    const PostDetails& m_details;
    const HttpOptions& m_options;
    const HttpStream* m_stream;
    HttpResponse& m_response;
    CURL* m_curl = nullptr;
    curl_slist* m_headers = nullptr;
    QByteArray m_url;
    QByteArray m_userAgent;
    QByteArray m_noProxy;
    bool m_location = false; // the answer being read carries a Location header
    bool m_headHeard = false;
    bool m_overLimit = false;
    bool m_readerEnded = false; // the stream's reader ended the exchange
    qint64 m_total; // bytes of the post body
    qint64 m_reported = -1; // upload progress last reported
    qint64 m_received = 0; // body bytes of the final answer
};

bool Exchange::open(const QString& url)
{
    // Returns false only when no easy handle can be made; every option below is set on that handle
    // before perform runs.
    m_curl = curl().easy_init();
    if (!m_curl)
        return false;
    m_url = wireUrl(url);
    curl().easy_setopt(m_curl, CURLOPT_URL, m_url.constData());
    // Keeps libcurl from using signals for its timeouts, as is needed when transfers run on worker
    // threads.
    curl().easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, long(m_options.connectTimeoutSec));
    curl().easy_setopt(m_curl, CURLOPT_TIMEOUT, long(m_options.timeoutSec));
    if (m_options.stallSec > 0) {
        // With a stall limit, a transfer under 1 byte per second for stallSec seconds is
        // abandoned. For example, stallSec 30 ends one that receives nothing for 30 seconds.
        curl().easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl().easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, long(m_options.stallSec));
    }
    if (m_options.receiveBuffer > 0)
        curl().easy_setopt(m_curl, CURLOPT_BUFFERSIZE, m_options.receiveBuffer);
    // Addresses may come from settings and servers: nothing but HTTP is fetched, on redirects too.
    curl().easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed by perform(), hop by hop, so that each one can be judged.
    curl().easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, onBody);
    curl().easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl().easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl().easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
    // Progress must be on for onProgress to be called, and onProgress is where a stop request is
    // noticed.
    curl().easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl().easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl().easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    if (!m_details.sendUserAgent) {
        // An empty User-Agent header line makes libcurl send no User-Agent header at all.
        m_headers = curl().slist_append(m_headers, "User-Agent:");
    } else {
        m_userAgent = m_details.userAgent.isEmpty() ? QByteArray("Tandrel/" TANDREL_VERSION) : m_details.userAgent;
        curl().easy_setopt(m_curl, CURLOPT_USERAGENT, m_userAgent.constData());
    }
    // libcurl takes the proxy from http_proxy / https_proxy / all_proxy (and no_proxy).
    if (m_options.directLoopback) {
        m_noProxy = qgetenv("no_proxy");
        if (m_noProxy.isEmpty())
            m_noProxy = qgetenv("NO_PROXY");
        if (!m_noProxy.isEmpty())
            m_noProxy += ',';
        m_noProxy += "localhost,127.0.0.1,::1";
        curl().easy_setopt(m_curl, CURLOPT_NOPROXY, m_noProxy.constData());
    }
    if (m_postBody) {
        // The content type is sent as the details give it; nothing is added here.
        m_headers = curl().slist_append(m_headers, ("Content-Type: " + m_details.contentType).constData());
        // A large body is sent at once rather than after a "100 Continue" round trip.
        m_headers = curl().slist_append(m_headers, "Expect:");
        curl().easy_setopt(m_curl, CURLOPT_POST, 1L);
        curl().easy_setopt(m_curl, CURLOPT_POSTFIELDS, m_postBody->constData());
        curl().easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_postBody->size()));
    }
    // A resumed download asks from rangeFrom to the end: rangeFrom 4096 sends "Range:
    // bytes=4096-". A value of 0 or less sends no Range header.
    if (m_options.rangeFrom > 0)
        m_headers = curl().slist_append(m_headers, "Range: bytes=" + QByteArray::number(m_options.rangeFrom) + '-');
    // The caller's own header lines come next, then the two no-cache lines, all in the one list
    // handed to libcurl.
    for (const QByteArray& line : m_details.headers)
        m_headers = curl().slist_append(m_headers, line.constData());
    // Pages are always fetched fresh.
    m_headers = curl().slist_append(m_headers, "Cache-Control: no-cache");
    m_headers = curl().slist_append(m_headers, "Pragma: no-cache");
    curl().easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
    // CURLOPT_SSL_VERIFYPEER and CURLOPT_SSL_VERIFYHOST keep libcurl's defaults: an https address
    // must present a valid certificate for its host.
    return true;
}

bool Exchange::stopped() const
{
    // There are two sources of a stop: an interruption of the current thread, which counts only
    // when abandonOnStop is set, and the stream's own stopped callback when it has one.
    if (m_options.abandonOnStop) {
        QThread* thread = QThread::currentThread();
        if (thread && thread->isInterruptionRequested())
            return true;
    }
    return m_stream && m_stream->stopped && m_stream->stopped();
}

bool Exchange::answerIsRedirect() const
{
    // With redirects disabled, a 3xx answer is the final answer, and its body is read like any
    // other.
    if (m_options.maxRedirects <= 0)
        return false;
    // libcurl resolves the redirect's URL only once the answer is over: while it is read, the
    // status and a Location header tell.
    long status = 0;
    curl().easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    return status >= 300 && status <= 399 && m_location;
}

void Exchange::hearHead()
{
    // Runs at most once per exchange: at the first body bytes of the final answer, or after
    // perform for an answer without a body. A length libcurl does not know stays -1. A head
    // callback returning false marks the reader as having ended the exchange.
    if (m_headHeard)
        return;
    m_headHeard = true;
    curl().easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &m_response.status);
    curl_off_t length = -1;
    curl().easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    m_response.contentLength = qint64(length);
    if (m_stream && m_stream->head && !m_stream->head(m_response))
        m_readerEnded = true;
}

size_t Exchange::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* e = static_cast<Exchange*>(self);
    const qint64 n = qint64(size * count);
    // Redirect bodies are skipped before hearHead, so the stream hears the head of the answer
    // finally read, not the head of a redirect.
    if (e->answerIsRedirect())
        return size * count; // the text of a redirect that is followed: nobody reads it
    e->hearHead();
    // Returning fewer bytes than given makes libcurl end the transfer with a write error; the flag
    // set beside it decides the message httpExchange reports.
    if (e->m_readerEnded)
        return 0; // ends the transfer
    if (e->m_details.receive) {
        // The caller's receiver takes the body as it arrives and bounds what it keeps.
        if (e->m_details.receive(QByteArrayView(data, qsizetype(n)), e->m_response.status, e->m_response.contentType))
            return size * count;
        e->m_readerEnded = true;
        return 0;
    }
    // Without a receive callback the size limit applies. With maxBodyBytes 1000 and 600 bytes
    // received, a 500-byte chunk makes 1100, so the transfer ends with overLimit set. A limit of 0
    // or less means no limit.
    const qint64 limit = e->m_options.maxBodyBytes;
    if (limit > 0 && e->m_received + n > limit) {
        e->m_overLimit = true;
        return 0;
    }
    e->m_received += n;
    // A body stream takes the bytes instead of the response, so response.body stays empty in that
    // case.
    if (e->m_stream && e->m_stream->body) {
        if (!e->m_stream->body(data, n)) {
            e->m_readerEnded = true;
            return 0;
        }
        return size * count;
    }
    e->m_response.body.append(data, qsizetype(n));
    return size * count;
}

size_t Exchange::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* e = static_cast<Exchange*>(self);
    const QByteArray line(data, qsizetype(size * count));
    const QByteArray lower = line.toLower();
    // Each status line starts a new answer, so headers remembered from a redirect or an interim
    // answer are dropped.
    if (line.startsWith("HTTP/")) {
        // A new answer (after a redirect, or a "100 Continue").
        e->m_location = false;
        e->m_response.contentType.clear();
        e->m_response.contentRange.clear();
    } else if (lower.startsWith("content-type:")) {
        // The offsets skip each header name with its colon: 13 characters for content-type:, 14
        // for content-range: and 9 for location:. A Location header counts only when it has a
        // value.
        e->m_response.contentType = QString::fromLatin1(line.mid(13).trimmed());
    } else if (lower.startsWith("content-range:")) {
        e->m_response.contentRange = line.mid(14).trimmed();
    } else if (lower.startsWith("location:") && !line.mid(9).trimmed().isEmpty()) {
        e->m_location = true;
    }
    return size * count;
}

// A worker thread asked to stop (QThread::requestInterruption) abandons its request at once
// instead of waiting for the time limit, so closing the program is never held up by the network.
// A post's upload progress is reported on the way.
int Exchange::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    auto* e = static_cast<Exchange*>(self);
    // A nonzero return makes libcurl abort the transfer. That happens on a stop request, or when
    // the progress callback returns false.
    if (e->stopped())
        return 1;
    const UploadProgress& progress = e->m_details.progress;
    // A report is made only when the uploaded count has changed since the last one, so repeated
    // calls with the same count stay silent.
    if (progress && qint64(ulnow) != e->m_reported) {
        e->m_reported = qint64(ulnow);
        if (!progress(qint64(ulnow), e->m_total))
            return 1;
    }
    return 0;
}

CURLcode Exchange::perform()
{
    for (int hop = 1;; ++hop) {
        // Each hop starts with no Location seen. Because following is off, libcurl only reports
        // through CURLINFO_REDIRECT_URL where it would have gone.
        m_location = false;
        const CURLcode code = curl().easy_perform(m_curl);
        char* next = nullptr;
        curl().easy_getinfo(m_curl, CURLINFO_REDIRECT_URL, &next);
        // The loop ends on a transfer error, on an answer that is not a redirect, or on a redirect
        // without a target. On success, a final total-of-total progress report is made when the
        // last report fell short.
        if (code != CURLE_OK || !answerIsRedirect() || !next || !*next) {
            if (code == CURLE_OK && m_details.progress && m_reported != m_total)
                m_details.progress(m_total, m_total);
            return code;
        }
        char* current = nullptr;
        curl().easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &current);
        const QString from = QString::fromUtf8(current ? current : "");
        const QString to = QString::fromUtf8(next);
        // Hops count from 1, so with maxRedirects 2 the first two redirects are followed and the
        // third is refused. The code returned is then CURLE_OK, and httpExchange treats the
        // refused redirect as the answer.
        if (!redirectAllowed(from, to, hop, m_options.maxRedirects)) {
            qCWarning(lcService) << "redirect refused after" << hop - 1 << "hops, to scheme" << QUrl(to).scheme();
            m_response.redirectRefused = true;
            return code;
        }
        m_url = QByteArray(next);
        // The same handle is reused for the next hop and keeps every other option.
        curl().easy_setopt(m_curl, CURLOPT_URL, m_url.constData());
    }
}

} // namespace

bool initHttp()
{
    return loadCurl();
}

QString httpLibraryVersion()
{
    if (!loadCurl())
        return QString();
    // Empty when libcurl cannot be loaded or gives no version data.
    const curl_version_info_data* info = curl().version_info(CURLVERSION_NOW);
    return info ? QString::fromLatin1(info->version) : QString();
}

QByteArray wireUrl(const QString& url)
{
    // The bytes toGbk gives are escaped one by one. Control bytes, space, bytes from 127 up and
    // the listed punctuation become %XX: a space (32) becomes %20, and a byte 0xC4 becomes %C4.
    // Everything else passes unchanged, including % and ?.
    const QByteArray bytes = toGbk(url);
    QByteArray out;
    out.reserve(bytes.size());
    static const char hex[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool unsafe = u <= 32 || u >= 127 || c == '#' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^'
            || c == '`' || c == '{' || c == '}' || c == '|';
        if (unsafe) {
            out.append('%');
            out.append(hex[u >> 4]);
            out.append(hex[u & 15]);
        } else {
            out.append(c);
        }
    }
    return out;
}

bool redirectAllowed(const QString& from, const QString& to, int hop, int maxRedirects)
{
    // Refused when the hop passes the limit, when the target is neither http nor https, or when it
    // would step down from https to http. A step from http to https is allowed.
    if (hop > maxRedirects)
        return false;
    const QString fromScheme = QUrl(from).scheme().toLower();
    const QString toScheme = QUrl(to).scheme().toLower();
    if (toScheme != QLatin1String("http") && toScheme != QLatin1String("https"))
        return false;
    return !(fromScheme == QLatin1String("https") && toScheme == QLatin1String("http"));
}

HttpResponse httpExchange(const QString& url, const QByteArray* postBody, const PostDetails& details,
    const HttpOptions& options, const HttpStream* stream)
{
    // notStarted marks the two failures that come before any request is made: loading libcurl and
    // creating the handle.
    HttpResponse response;
    if (!initHttp()) {
        response.notStarted = true;
        response.error = g_curlLibrary.errorText();
        return response;
    }
    Exchange exchange(postBody, details, options, stream, response);
    if (!exchange.open(url)) {
        response.notStarted = true;
        response.error = QStringLiteral("curl_easy_init failed");
        return response;
    }
    const CURLcode code = exchange.perform();
    // The sent size is read for every outcome, so a failed exchange still tells whether the
    // request reached the server.
    exchange.readSent();
    if (code == CURLE_OK || response.redirectRefused) {
        exchange.hearHead(); // an answer without a body (or the redirect that was refused)
        // transportOk needs a completed transfer that the reader did not end. A refused redirect
        // thus comes back with transportOk, its 3xx status and redirectRefused set.
        if (code == CURLE_OK && !exchange.readerEnded()) {
            response.transportOk = true;
            qCDebug(lcService) << (postBody ? "POST" : "GET") << maskSecrets(url) << response.status;
            return response;
        }
    }
    if (!exchange.headHeard())
        exchange.readStatus(); // an answer cut short before its body still had a status
    // On every failure the collected body is dropped, so callers never see a cut-off answer as
    // text.
    response.body.clear();
    response.unreachable = unreachableCode(code);
    // The message prefers the causes this code knows over libcurl's own: the size limit first,
    // then the reader, then curl_easy_strerror of the code.
    response.error = exchange.overLimit() ? QStringLiteral("reply longer than %1 bytes").arg(options.maxBodyBytes)
        : exchange.readerEnded()          ? QStringLiteral("ended by its reader")
                                          : QString::fromLatin1(curl().easy_strerror(code));
    // No warning is logged for a stop request or for a reader's own decision to end, since neither
    // means the server failed.
    if (!QThread::currentThread()->isInterruptionRequested() && !exchange.readerEnded())
        qCWarning(lcService) << "no answer from" << maskSecrets(url) << ":" << response.error;
    return response;
}

HttpResponse httpGet(const QString& url, const HttpOptions& options)
{
    return httpExchange(url, nullptr, PostDetails(), options);
}

HttpResponse httpPost(
    const QString& url, const QByteArray& body, const QByteArray& contentType, const HttpOptions& options)
{
    PostDetails details;
    details.contentType = contentType;
    return httpExchange(url, &body, details, options);
}

HttpResponse httpPost(
    const QString& url, const QByteArray& body, const PostDetails& details, const HttpOptions& options)
{
    return httpExchange(url, &body, details, options);
}

QString GetPage(const QString& url, const HttpOptions& options)
{
    const HttpResponse r = httpGet(url, options);
    // Any status other than 200, such as 204 or 206, yields an empty string, the same as no
    // answer.
    if (!r.transportOk || r.status != 200)
        return QString();
    return trimmed(decodeText(r.body, charsetOf(r.contentType)));
}

QByteArray formBody(const QStringList& fields)
{
    // No fields give an empty body. A single field is trimmed and sent with no ampersand.
    if (fields.isEmpty())
        return QByteArray();
    if (fields.size() == 1)
        return toGbk(trimmed(fields.first()));
    QString body;
    qsizetype size = 0;
    for (const QString& f : fields)
        size += f.size() + 1;
    body.reserve(size);
    // Every field is followed by an ampersand, the last one too: the fields a=1 and b=2 give
    // a=1&b=2&. Afterwards only characters up to 32 are trimmed from the ends, so that final
    // ampersand stays.
    for (const QString& f : fields) {
        body += f;
        body += QLatin1Char('&');
    }
    // Encoded once, over the trimmed part only.
    qsizetype start = 0;
    qsizetype end = body.size();
    while (start < end && body.at(start).unicode() <= 32)
        ++start;
    while (end > start && body.at(end - 1).unicode() <= 32)
        --end;
    return toGbk(QStringView(body).mid(start, end - start));
}

PostResult PostForm(const QString& url, const QStringList& fields, const HttpOptions& options)
{
    PostResult result;
    const HttpResponse r = httpPost(url, formBody(fields), "application/x-www-form-urlencoded", options);
    // The status is copied before the transport check, so a caller sees any status read even when
    // the exchange failed.
    result.status = r.status;
    if (!r.transportOk) {
        result.error = r.error;
        return result;
    }
    // The body is decoded before the status check, so a non-2xx answer keeps its text alongside
    // the HTTP error.
    result.body = decodeText(r.body, charsetOf(r.contentType));
    if (r.status < 200 || r.status >= 300) {
        result.error = QStringLiteral("HTTP %1").arg(r.status);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace tandrel
