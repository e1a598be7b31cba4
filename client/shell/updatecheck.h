#pragma once
// The check for a newer client, run once in the background a few seconds after the login window
// appeared. When the maker's version file names another version than the client's own, the
// updater is started; nothing is ever reported to the user.
#include "common/http.h"

#include <QString>
#include <optional>

namespace tandrel {

class Clock;
class Job;

// The version named by a version file: its second item (line breaks and spaces both separate
// items), with every "version=" removed, trimmed. Nothing when the file has fewer than two items.
std::optional<QString> versionInFile(const QString& text);

// The check's work, run as a background job: a pause of five seconds, then the comparison.
class GETHTTPThread {
public:
    // ownExecutable: the file whose version note gives the client's version.
    GETHTTPThread(QString webHost, QString programFolder, QString ownExecutable, HttpOptions http, Clock& clock);

    // Waits, then checks; true when the updater was started.
    bool operator()(const Job& job) const;
    // Compares the versions and starts the updater when they differ (unless the job was stopped
    // meanwhile). Returns whether it did.
    bool CheckForUpdate(const Job* job = nullptr) const;

private:
    QString m_webHost;
    QString m_programFolder;
    QString m_ownExecutable;
    HttpOptions m_http;
    Clock* m_clock;
};

} // namespace tandrel
