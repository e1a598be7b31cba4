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
    int timeoutSec = 60; // whole exchange; a request that runs out reads as no answer. 0: no limit
    // The largest body read; a longer one reads as no answer (the service's pages are a line or
    // two, so a huge reply is a fault, not something to hold in memory). 0: no bound.
    qint64 maxBodyBytes = 1024 * 1024;
    // On a worker thread asked to stop, the request ends at once as no answer. False lets it run to
    // its answer or its time limit: a request whose effect the program must know (a post the
    // service charges for).
    bool abandonOnStop = true;
    // A transfer that moves no byte for this many seconds has stalled and ends. 0: no rule.
    int stallSec = 0;
    // Redirects followed, one by one: to HTTP or HTTPS only, and never from HTTPS back to HTTP. A
    // redirect refused (or one too many) ends the exchange with the redirect as the answer. 0: none
    // followed, a redirect is the answer.
    int maxRedirects = 0;
    // Asks for the body from this byte on ("Range: bytes=N-"). 0: the whole body.
    qint64 rangeFrom = 0;
    // libcurl's receive buffer, the most handed to a stream's reader at once. 0: libcurl's own.
    long receiveBuffer = 0;
    // Loopback addresses are reached directly even where the environment names a proxy, as a
    // system proxy setting would keep them. False: the environment's proxy settings as they are.
    bool directLoopback = false;
};

struct HttpResponse {
    bool transportOk = false; // false: no answer (refused, unreachable, timed out, cut short)
    long status = 0; // the final answer's status; 0 when none came
    QByteArray body; // kept unless a stream read it
    QString contentType;
    qint64 contentLength = -1; // as the answer declared it; -1 when it did not
    QByteArray contentRange; // the answer's Content-Range, as sent
    QString error; // transport error text when transportOk is false
    bool notStarted = false; // the exchange could not be set up at all
    bool unreachable = false; // no connection could be made (nothing was asked of the server)
    bool redirectRefused = false; // the exchange stopped at a redirect it may not follow
    // The whole request went out (its head and all of its body): without an answer, the server may
    // still have acted on it.
    bool requestSent = false;
};

// Whether a request at `from` may follow a redirect to `to` as its hop-th redirect (counted from 1)
// when up to `maxRedirects` are allowed.
bool redirectAllowed(const QString& from, const QString& to, int hop, int maxRedirects = 5);

// Opens libcurl and sets it up, once per process (every request does it first, so calling this
// is needed only to have it done ahead); false when libcurl cannot be loaded.
bool initHttp();

// libcurl's version ("8.1.2"); empty when it cannot be loaded.
QString httpLibraryVersion();

// Puts a URL on the wire as built: "&", "=", "?" and "/" keep their roles, while bytes that cannot
// travel in a request line (spaces, control characters, "#", quotes, non-ASCII) are percent-encoded,
// non-ASCII as GBK, which the service's pages expect.
QByteArray wireUrl(const QString& url);

// Bytes of a request body sent so far and in total. Returning false abandons the request.
using UploadProgress = std::function<bool(qint64 sent, qint64 total)>;

// What a post carries besides its body (and what a get may carry).
struct PostDetails {
    QByteArray contentType;
    QList<QByteArray> headers; // further header lines ("SOAPAction: ...")
    QByteArray userAgent; // empty: the program's own
    bool sendUserAgent = true; // false: no User-Agent line at all
    UploadProgress progress; // called as the body goes out, and once with the whole at the end
    // When set, the answer's body is handed over piece by piece as it arrives instead of being
    // collected, with the status and content type it came with; no body limit applies (the
    // receiver bounds what it keeps). Returning false abandons the exchange.
    std::function<bool(QByteArrayView piece, long status, const QString& contentType)> receive;
};

// An answer read as it comes instead of kept whole. `head` hears the final answer's status and
// headers (in an HttpResponse without a body) before the first byte of its body, or at the end when
// it had none; `body` takes the body piece by piece; `stopped` is asked as the exchange goes. A
// false from `head` or `body`, or a true from `stopped`, ends the exchange (which then reads as no
// answer, its status and headers kept).
struct HttpStream {
    std::function<bool(const HttpResponse& head)> head;
    std::function<bool(const char* data, qint64 size)> body;
    std::function<bool()> stopped;
};

// The one exchange under every request of both programs: a get (postBody null) or a post, always
// fresh from the server, over HTTP or HTTPS only, through the proxy of the usual environment
// variables (loopback direct with directLoopback).
HttpResponse httpExchange(const QString& url, const QByteArray* postBody, const PostDetails& details,
    const HttpOptions& options, const HttpStream* stream = nullptr);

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
