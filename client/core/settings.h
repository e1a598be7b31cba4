#pragma once
// The settings file pelto.ini beside the client. Every access opens the file by its full path, so
// what another copy or the user wrote is seen; writes keep the keys this program does not know.
#include "common/http.h"
#include "common/inifile.h"

#include <QString>

namespace tandrel {

// Where the client finds the service. All of these are settings in the section "service"; the
// built-in defaults are the production hosts, never contacted by tests or the demo.
struct ServiceEndpoints {
    QString host; // "host": host[:port] of the HTTP pages and the SMS gateway
    QString fallback; // "fallback": host:port tried once when the login gets no answer
    QString web; // "web": the maker's web host (version file, online service)
    QString url; // "url": the initial web-service URL
    QString mmspage; // "mmspage": the MMS sample page
    QString soapNamespace; // "namespace": the web service's namespace URI (ends in "/")
    HttpOptions http; // "connect_timeout", "timeout" in seconds
};

class Settings {
public:
    explicit Settings(QString path);

    const QString& path() const { return m_path; }

    // One value, read from the file now; the default when the file or key is missing.
    QString read(const QString& section, const QString& key, const QString& fallback = QString()) const;
    // Writes one value, keeping the rest of the file. Returns false when the file cannot be written.
    bool write(const QString& section, const QString& key, const QString& value) const;

    ServiceEndpoints endpoints() const;

    static QString defaultBanner();
    static ServiceEndpoints defaultEndpoints();

private:
    QString m_path;
};

} // namespace tandrel
