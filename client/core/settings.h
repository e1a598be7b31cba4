#pragma once
// The settings file pelto.ini beside the client. It is parsed once and read again only when the
// file changed on disk (so what another copy or the user wrote is seen); writes go through to the
// file at once and keep the keys this program does not know.
#include "common/http.h"
#include "common/inifile.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace tandrel {

// Where the client finds the service. All of these are settings in the section "service"; none has
// a built-in value, so an address left unset is contacted by nobody.
struct ServiceEndpoints {
    QString host; // "host": host[:port] of the HTTP pages and the SMS gateway
    QString fallback; // "fallback": host:port tried once when the login gets no answer
    QString web; // "web": the maker's web host (version file, online service)
    QString url; // "url": the initial web-service URL
    QString mmspage; // "mmspage": the MMS sample page
    QString soapNamespace; // "namespace": the web service's namespace URI (ends in "/")
    HttpOptions http; // "connect_timeout", "timeout" in seconds
    // What was wrong with the values as written, one line for each key that was refused; a
    // refused host is left empty, so that nothing is contacted in its name.
    QStringList problems;
};

// The section "service" of a settings file as the client takes it, with what is refused.
ServiceEndpoints serviceEndpoints(const IniFile& ini);

// A host value as the service section takes it: host[:port] with nothing else (no user name or
// password, no path, no spaces).
bool isValidHostValue(const QString& value);

class Settings {
public:
    explicit Settings(QString path);

    const QString& path() const { return m_path; }

    // One value, read from the file now; the default when the file or key is missing.
    QString read(const QString& section, const QString& key, const QString& fallback = QString()) const;
    // Writes one value, keeping the rest of the file. Returns false when the file cannot be written.
    bool write(const QString& section, const QString& key, const QString& value) const;
    // Several values written together: either all of them are in the file afterwards, or none is.
    struct Value {
        QString section;
        QString key;
        QString value;
    };
    bool write(const QList<Value>& values) const;

    ServiceEndpoints endpoints() const;

    static QString defaultBanner();
    static ServiceEndpoints defaultEndpoints();

private:
    // The parsed file, loaded again when its size or time changed. Call with m_mutex held.
    const IniFile& current() const;

    QString m_path;
    mutable QMutex m_mutex;
    mutable IniFile m_ini;
    mutable bool m_loaded = false;
    mutable QDateTime m_modified;
    mutable qint64 m_size = -1;
};

} // namespace tandrel
