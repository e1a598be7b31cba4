#include "updater/fetchtext.h"

#include "common/http.h"
#include "updater/texts.h"

namespace tandrel::updater {

HttpOptions requestOptions()
{
    HttpOptions options;
    options.connectTimeoutSec = kConnectTimeoutSec;
    options.timeoutSec = 0; // a download takes as long as it takes, while it moves
    options.stallSec = kStallSec;
    options.maxRedirects = kMaxRedirects;
    options.maxBodyBytes = 0;
    options.directLoopback = true;
    return options;
}

QByteArray FetchText(const QString& url, const FetchObserver& observer, qint64 maxBytes)
{
    auto say = [&](const QString& text, StatusColor color) {
        if (observer.status)
            observer.status(text, color);
    };
    auto cancelled = [&] { return observer.cancelled && observer.cancelled(); };
    say(texts::fetchStarted, StatusColor::Normal);

    // The headers are judged once, before the first byte of the body is kept.
    bool accepted = false; // status 200 with a length
    bool tooLong = false; // a length beyond the bound
    qint64 length = -1;
    QByteArray body;
    HttpStream stream;
    stream.head = [&](const HttpResponse& head) {
        if (head.status != 200 || head.contentLength < 0)
            return false;
        if (head.contentLength > maxBytes) {
            tooLong = true;
            return false;
        }
        accepted = true;
        length = head.contentLength;
        if (observer.progress)
            observer.progress(length, 0);
        say(texts::listDownloading, StatusColor::Normal);
        return true;
    };
    stream.body = [&](const char* data, qint64 size) {
        if (cancelled() || body.size() + size > length)
            return false; // ends the transfer
        body.append(data, qsizetype(size));
        if (observer.progress)
            observer.progress(length, body.size());
        return true;
    };
    stream.stopped = cancelled;

    PostDetails details;
    details.sendUserAgent = false;
    const HttpResponse answer = httpExchange(url, nullptr, details, requestOptions(), &stream);
    if (cancelled())
        return QByteArray();
    if (answer.notStarted) {
        say(texts::connectFailed, StatusColor::Red);
        return QByteArray();
    }
    if (answer.status == 0) {
        // No answer at all: the request could not be made; an answer that was not HTTP: no status.
        if (!answer.unreachable)
            say(texts::fetchFailed, StatusColor::Red);
        return QByteArray();
    }
    if (answer.status != 200) {
        say(texts::listMissing, StatusColor::Red);
        return QByteArray();
    }
    if (tooLong) {
        say(texts::fetchFailed, StatusColor::Red);
        return QByteArray();
    }
    if (!accepted || !answer.transportOk || body.size() != length)
        return QByteArray();
    return body;
}

} // namespace tandrel::updater
