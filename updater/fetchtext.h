#pragma once
// Fetches a small text (the update list, its signature) from the server, always fresh, showing its
// progress. It blocks the calling thread: the update run calls it from a background job.
#include "common/http.h"
#include "updater/updateview.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace tandrel::updater {

struct FetchObserver {
    std::function<void(const QString& text, StatusColor color)> status; // status line
    std::function<void(qint64 maximum, qint64 position)> progress; // progress bar
    std::function<bool()> cancelled; // the run was stopped (asked from the fetching thread)
};

// What every request of the updater shares besides what common/http.h always does: a connect
// time-out, an end to transfers that stall (and no other time limit), and redirects followed one by
// one: at most five, to HTTP or HTTPS only, and never from HTTPS back to HTTP.
inline constexpr int kConnectTimeoutSec = 2;
inline constexpr int kStallSec = 60;
inline constexpr int kMaxRedirects = 5;
HttpOptions requestOptions();

// The largest text fetched: an update list of many thousand files stays well below it.
inline constexpr qint64 kMaxTextBytes = qint64(4) << 20;

// The body when the server answers 200 with a Content-Length of at most maxBytes and sends that
// many bytes; an empty result in every other case (the status line tells which, as the observer is
// told). A longer answer is never read.
QByteArray FetchText(const QString& url, const FetchObserver& observer = {}, qint64 maxBytes = kMaxTextBytes);

} // namespace tandrel::updater
