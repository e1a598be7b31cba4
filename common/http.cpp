#include "common/http.h"

#include "common/logging.h"
#include "common/text.h"

#include <QThread>
#include <curl/curl.h>
#include <mutex>

namespace tandrel {
namespace {

struct BodySink {
    QByteArray* body;
    qint64 limit; // 0: none
    bool overLimit = false;
    CURL* curl = nullptr;
    const PostDetails* details = nullptr; // its receiver takes the body as it arrives
    const QString* contentType = nullptr;
};

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    auto* sink = static_cast<BodySink*>(target);
    const qint64 n = qint64(size * count);
    if (sink->details && sink->details->receive) {
        long status = 0;
        curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
        return sink->details->receive(QByteArrayView(data, qsizetype(n)), status, *sink->contentType) ? size * count
                                                                                                      : 0;
    }
    if (sink->limit > 0 && sink->body->size() + n > sink->limit) {
        sink->overLimit = true;
        return 0; // ends the transfer
    }
    sink->body->append(data, qsizetype(n));
    return size * count;
}

size_t readHeader(char* data, size_t size, size_t count, void* target)
{
    const QByteArray line(data, qsizetype(size * count));
    if (line.toLower().startsWith("content-type:"))
        *static_cast<QString*>(target) = QString::fromLatin1(line.mid(13).trimmed());
    return size * count;
}

// A worker thread asked to stop (QThread::requestInterruption) abandons its request at once
// instead of waiting for the time limit, so closing the program is never held up by the network.
// A post's upload progress is reported on the way.
struct ProgressState {
    const UploadProgress* progress = nullptr;
    qint64 total = 0;
    qint64 reported = -1;
};

int onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    QThread* thread = QThread::currentThread();
    if (thread && thread->isInterruptionRequested())
        return 1;
    auto* state = static_cast<ProgressState*>(data);
    if (state->progress && *state->progress && qint64(ulnow) != state->reported) {
        state->reported = qint64(ulnow);
        if (!(*state->progress)(qint64(ulnow), state->total))
            return 1;
    }
    return 0;
}

HttpResponse perform(
    const QString& url, const QByteArray* postBody, const PostDetails& details, const HttpOptions& options)
{
    initHttp();
    HttpResponse response;
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = QStringLiteral("curl_easy_init failed");
        return response;
    }
    const QByteArray address = wireUrl(url);
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(options.connectTimeoutSec));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(options.timeoutSec));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    BodySink sink { &response.body, options.maxBodyBytes, false, curl, &details, &response.contentType };
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.contentType);
    const QByteArray userAgent
        = details.userAgent.isEmpty() ? QByteArray("Tandrel/" TANDREL_VERSION) : details.userAgent;
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData());
    ProgressState progress { &details.progress, postBody ? qint64(postBody->size()) : 0 };
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
    if (postBody) {
        headers = curl_slist_append(headers, ("Content-Type: " + details.contentType).constData());
        // A large body is sent at once rather than after a "100 Continue" round trip.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    }
    for (const QByteArray& line : details.headers)
        headers = curl_slist_append(headers, line.constData());
    // Pages are always fetched fresh.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // CURLOPT_SSL_VERIFYPEER and CURLOPT_SSL_VERIFYHOST keep libcurl's defaults: an https address
    // must present a valid certificate for its host.
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        response.transportOk = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        qCDebug(lcService) << (postBody ? "POST" : "GET") << maskSecrets(url) << response.status;
        if (details.progress && progress.reported != progress.total)
            details.progress(progress.total, progress.total);
    } else {
        response.body.clear();
        response.error = sink.overLimit ? QStringLiteral("reply longer than %1 bytes").arg(options.maxBodyBytes)
                                        : QString::fromLatin1(curl_easy_strerror(code));
        if (!QThread::currentThread()->isInterruptionRequested())
            qCWarning(lcService) << "no answer from" << maskSecrets(url) << ":" << response.error;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

} // namespace

void initHttp()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray wireUrl(const QString& url)
{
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

HttpResponse httpGet(const QString& url, const HttpOptions& options)
{
    return perform(url, nullptr, PostDetails(), options);
}

HttpResponse httpPost(
    const QString& url, const QByteArray& body, const QByteArray& contentType, const HttpOptions& options)
{
    PostDetails details;
    details.contentType = contentType;
    return perform(url, &body, details, options);
}

HttpResponse httpPost(
    const QString& url, const QByteArray& body, const PostDetails& details, const HttpOptions& options)
{
    return perform(url, &body, details, options);
}

QString GetPage(const QString& url, const HttpOptions& options)
{
    const HttpResponse r = httpGet(url, options);
    if (!r.transportOk || r.status != 200)
        return QString();
    return trimmed(decodeText(r.body, charsetOf(r.contentType)));
}

QByteArray formBody(const QStringList& fields)
{
    if (fields.isEmpty())
        return QByteArray();
    if (fields.size() == 1)
        return toGbk(trimmed(fields.first()));
    QString body;
    qsizetype size = 0;
    for (const QString& f : fields)
        size += f.size() + 1;
    body.reserve(size);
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
    result.status = r.status;
    if (!r.transportOk) {
        result.error = r.error;
        return result;
    }
    result.body = decodeText(r.body, charsetOf(r.contentType));
    if (r.status < 200 || r.status >= 300) {
        result.error = QStringLiteral("HTTP %1").arg(r.status);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace tandrel
