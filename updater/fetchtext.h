#pragma once
// Fetches a small text (the update list, its signature) from the server, always fresh, showing its
// progress and keeping the window responsive while it reads.
#include "updater/updateview.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace tandrel::updater {

struct FetchObserver {
    std::function<void(const QString& text, StatusColor color)> status; // status line
    std::function<void(qint64 maximum, qint64 position)> progress; // progress bar
    std::function<void()> pump; // handle pending user input
    std::function<bool()> cancelled; // the run was stopped
};

// The body when the server answers 200 with a Content-Length and sends that many bytes; an empty
// result in every other case (the status line tells which, as the observer is told).
QByteArray FetchText(const QString& url, const FetchObserver& observer = {});

} // namespace tandrel::updater
