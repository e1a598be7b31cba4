#pragma once
// The check for a newer client, run once in the background a few seconds after the login window
// appeared. When the maker's version file names another version than the client's own, the
// updater is started; nothing is ever reported to the user.
#include "client/service/http.h"

#include <QString>
#include <QThread>
#include <optional>

namespace tandrel {

class Clock;

// The version named by a version file: its second item (line breaks and spaces both separate
// items), with every "version=" removed, trimmed. Nothing when the file has fewer than two items.
std::optional<QString> versionInFile(const QString& text);

class GETHTTPThread : public QThread {
    Q_OBJECT
public:
    // ownExecutable: the file whose version note gives the client's version.
    GETHTTPThread(QString webHost, QString programFolder, QString ownExecutable, HttpOptions http, Clock& clock,
        QObject* parent = nullptr);

    // Compares the versions and starts the updater when they differ. Returns whether it did.
    bool CheckForUpdate();

signals:
    void updaterStarted();

protected:
    void run() override;

private:
    QString m_webHost;
    QString m_programFolder;
    QString m_ownExecutable;
    HttpOptions m_http;
    Clock& m_clock;
};

} // namespace tandrel
