#pragma once
// Plain HTTP over libcurl, one easy handle per call. GetPage and PostForm are the two ways the
// client talks to the service's pages; both block the calling thread until the exchange ends or
// runs out of time. On a worker thread whose interruption has been requested, a request ends at
// once as no answer.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <string>

namespace tandrel {

struct HttpOptions {
    int connectTimeoutSec = 10; // time to connect
    int timeoutSec = 60; // whole exchange; a request that runs out reads as no answer
    // The largest body read; a longer one reads as no answer (the service's pages are a line or
    // two, so a huge reply is a fault, not something to hold in memory). 0: no bound.
    qint64 maxBodyBytes = 1024 * 1024;
};

struct HttpResponse {
    bool transportOk = false; // false: no answer (refused, unreachable, timed out, cut short)
    long status = 0;
    QByteArray body;
    QString contentType;
    QString error; // transport error text when transportOk is false
};

// Once per process, before any thread makes a request.
void initHttp();

// Puts a URL on the wire as built: "&", "=", "?" and "/" keep their roles, while bytes that cannot
// travel in a request line (spaces, control characters, "#", quotes, non-ASCII) are percent-encoded,
// non-ASCII as GBK, which the service's pages expect.
QByteArray wireUrl(const QString& url);

// Bytes of a request body sent so far and in total. Returning false abandons the request.
using UploadProgress = std::function<bool(qint64 sent, qint64 total)>;

// What a post carries besides its body.
struct PostDetails {
    QByteArray contentType;
    QList<QByteArray> headers; // further header lines ("SOAPAction: ...")
    QByteArray userAgent; // empty: the program's own
    UploadProgress progress; // called as the body goes out, and once with the whole at the end
    // When set, the answer's body is handed over piece by piece as it arrives instead of being
    // collected, with the status and content type it came with; no body limit applies (the
    // receiver bounds what it keeps). Returning false abandons the exchange.
    std::function<bool(QByteArrayView piece, long status, const QString& contentType)> receive;
};

HttpResponse httpGet(const QString& url, const HttpOptions& options);
HttpResponse httpPost(
    const QString& url, const QByteArray& body, const QByteArray& contentType, const HttpOptions& options);
HttpResponse httpPost(
    const QString& url, const QByteArray& body, const PostDetails& details, const HttpOptions& options);

// Fetches a page with GET. Returns the trimmed body, decoded by the declared character set (else
// UTF-8 when valid, else GBK), when the status is 200; an empty text in every other case.
QString GetPage(const QString& url, const HttpOptions& options = HttpOptions());

// Result of a form post: ok with the body as it came, or an error text for a transport failure or
// an HTTP error status.
struct PostResult {
    bool ok = false;
    long status = 0;
    QString body;
    QString error;
};

// The form body built from field lines ("name=value", values already encoded): one line is sent as
// it is; two or more are joined with "&" and followed by a final "&". An empty list gives "".
QByteArray formBody(const QStringList& fields);

// Posts a form (Content-Type application/x-www-form-urlencoded).
PostResult PostForm(const QString& url, const QStringList& fields, const HttpOptions& options = HttpOptions());

} // namespace tandrel
