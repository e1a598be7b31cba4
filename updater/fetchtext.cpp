#include "updater/fetchtext.h"

#include "updater/curlrequest.h"
#include "updater/texts.h"

namespace tandrel::updater {
namespace {

struct FetchState {
    const FetchObserver* observer = nullptr;
    CURL* curl = nullptr;
    bool started = false; // headers judged
    bool accepted = false; // status 200 with a length
    bool tooLong = false; // a length beyond the bound
    qint64 maxBytes = kMaxTextBytes;
    qint64 length = -1;
    QByteArray body;

    bool cancelled() const { return observer->cancelled && observer->cancelled(); }

    // Judges the headers once, before the first byte of the body is kept.
    void start()
    {
        if (started)
            return;
        started = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t contentLength = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
        if (status != 200 || contentLength < 0)
            return;
        if (contentLength > maxBytes) {
            tooLong = true;
            return;
        }
        accepted = true;
        length = qint64(contentLength);
        if (observer->progress)
            observer->progress(length, 0);
        if (observer->status)
            observer->status(texts::listDownloading, StatusColor::Normal);
    }
};

size_t receive(char* data, size_t size, size_t count, void* target)
{
    auto* state = static_cast<FetchState*>(target);
    state->start();
    if (!state->accepted || state->cancelled() || state->body.size() + qint64(size * count) > state->length)
        return 0; // ends the transfer
    state->body.append(data, qsizetype(size * count));
    if (state->observer->progress)
        state->observer->progress(state->length, state->body.size());
    return size * count;
}

int onProgress(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<FetchState*>(target)->cancelled() ? 1 : 0;
}

} // namespace

QByteArray FetchText(const QString& url, const FetchObserver& observer, qint64 maxBytes)
{
    auto say = [&](const QString& text, StatusColor color) {
        if (observer.status)
            observer.status(text, color);
    };
    CurlRequest request(url, QByteArray());
    if (!request.valid()) {
        say(texts::connectFailed, StatusColor::Red);
        return QByteArray();
    }
    say(texts::fetchStarted, StatusColor::Normal);
    FetchState state;
    state.observer = &observer;
    state.maxBytes = maxBytes;
    state.curl = request.handle();
    request.setBodyHandler(receive, &state);
    curl_easy_setopt(state.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(state.curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(state.curl, CURLOPT_XFERINFODATA, &state);
    const CURLcode code = request.perform();
    if (state.cancelled())
        return QByteArray();
    long status = 0;
    curl_easy_getinfo(state.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) {
        // No answer at all: the request could not be made; an answer that was not HTTP: no status.
        const bool unreachable = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST
            || code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_OPERATION_TIMEDOUT
            || code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT;
        if (!unreachable)
            say(texts::fetchFailed, StatusColor::Red);
        return QByteArray();
    }
    if (status != 200) {
        say(texts::listMissing, StatusColor::Red);
        return QByteArray();
    }
    state.start(); // an empty body calls no write callback
    if (state.tooLong) {
        say(texts::fetchFailed, StatusColor::Red);
        return QByteArray();
    }
    if (!state.accepted)
        return QByteArray();
    if (code != CURLE_OK || state.body.size() != state.length)
        return QByteArray();
    return state.body;
}

} // namespace tandrel::updater
