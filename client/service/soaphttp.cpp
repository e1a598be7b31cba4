#include "client/service/soaphttp.h"

#include <QThread>
#include <curl/curl.h>

namespace tandrel {

const char* const kSoapUserAgent = "Tandrel SOAP 1.1 client/4.5";

namespace {

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

size_t readHeader(char* data, size_t size, size_t count, void* target)
{
    const QByteArray line(data, qsizetype(size * count));
    if (line.toLower().startsWith("content-type:"))
        *static_cast<QString*>(target) = QString::fromLatin1(line.mid(13).trimmed());
    return size * count;
}

struct ProgressState {
    const UploadProgress* progress;
    qint64 total;
    qint64 reported = -1;
};

int onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    QThread* thread = QThread::currentThread();
    if (thread && thread->isInterruptionRequested())
        return 1;
    auto* state = static_cast<ProgressState*>(data);
    if (*state->progress && qint64(ulnow) != state->reported) {
        state->reported = qint64(ulnow);
        if (!(*state->progress)(qint64(ulnow), state->total))
            return 1;
    }
    return 0;
}

} // namespace

HttpResponse soapPost(const QString& url, const QString& action, const QByteArray& envelope, const HttpOptions& options,
    const UploadProgress& progress)
{
    initHttp();
    HttpResponse response;
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = QStringLiteral("curl_easy_init failed");
        return response;
    }
    const QByteArray address = wireUrl(url);
    ProgressState state { &progress, qint64(envelope.size()) };
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=\"utf-8\"");
    headers = curl_slist_append(headers, ("SOAPAction: \"" + action.toUtf8() + "\"").constData());
    // A large request is sent at once rather than after a "100 Continue" round trip.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(options.connectTimeoutSec));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(options.timeoutSec));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kSoapUserAgent);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(envelope.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.contentType);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    // CURLOPT_SSL_VERIFYPEER and CURLOPT_SSL_VERIFYHOST keep libcurl's defaults: an https address
    // must present a valid certificate for its host.
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        response.transportOk = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        if (progress && state.reported != state.total)
            progress(state.total, state.total);
    } else {
        response.error = QString::fromLatin1(curl_easy_strerror(code));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

} // namespace tandrel
