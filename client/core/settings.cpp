/*
 * Reads and writes pelto.ini through a cached IniFile that is reloaded when the file's
 * modification time or size changes, and turns its [service] section into checked endpoints. Each
 * public call takes the mutex before current(), so the cache and its time and size are only
 * touched under it. A write applies all its values to the cache and saves the file once.
 */
#include "client/core/settings.h"

#include "client/service/service1soap.h"
#include "common/text.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace tandrel {

Settings::Settings(QString path)
    : m_path(std::move(path))
{ }

// The caller holds the mutex. A missing file gives a null time and size -1, so a file that appears
// or disappears forces a reload.
const IniFile& Settings::current() const
{
    const QFileInfo info(m_path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (!m_loaded || modified != m_modified || size != m_size) {
        m_ini = IniFile();
        m_ini.load(m_path);
        m_loaded = true;
        m_modified = modified;
        m_size = size;
    }
    return m_ini;
}

QString Settings::read(const QString& section, const QString& key, const QString& fallback) const
{
    QMutexLocker lock(&m_mutex);
    return current().value(section, key, fallback);
}

bool Settings::write(const QString& section, const QString& key, const QString& value) const
{
    return write(QList<Value> { { section, key, value } });
}

bool Settings::write(const QList<Value>& values) const
{
    QMutexLocker lock(&m_mutex);
    // Brings the cache up to date first, so the save does not drop values another writer put in
    // the file.
    current();
    for (const Value& v : values)
        m_ini.setValue(v.section, v.key, v.value);
    const bool saved = m_ini.save(m_path);
    // Records the saved file's time and size so the next read does not reload what was just
    // written.
    const QFileInfo info(m_path);
    m_modified = info.exists() ? info.lastModified() : QDateTime();
    m_size = info.exists() ? info.size() : -1;
    if (!saved)
        m_loaded = false; // what is on disk is what counts
    return saved;
}

bool isValidHostValue(const QString& value)
{
    // Matches host names made of dot-separated labels (letters, digits and inner hyphens) or a
    // bracketed IPv6 literal, optionally followed by a port of one to five digits.
    static const QRegularExpression hostPort(QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-"
                                                            "z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*|\\[[0-9A-Fa-f:.]+\\])"
                                                            "(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = hostPort.match(value);
    if (!m.hasMatch())
        return false;
    const QString port = m.captured(1);
    // The port's range is checked here: "host:0" and "host:99999" fail, and "host" alone passes.
    return port.isEmpty() || (port.toInt() >= 1 && port.toInt() <= 65535);
}

namespace {

// An address of a page or service: http or https, a valid host, no user name or password.
bool isValidPageUrl(const QString& value)
{
    // An '@' or space anywhere in the text is rejected, not only in the parsed user info; the host
    // and any port then go through the host check.
    const QUrl url(value, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && url.userInfo().isEmpty() && !value.contains(QLatin1Char('@')) && !value.contains(QLatin1Char(' '))
        && isValidHostValue(
            url.host(QUrl::FullyEncoded) + (url.port() > 0 ? QStringLiteral(":%1").arg(url.port()) : QString()));
}

} // namespace

QString Settings::defaultBanner()
{
    return QStringLiteral("Tandrel  服务热线：400-880-6523  网站：www.tandrel.example ");
}

ServiceEndpoints Settings::defaultEndpoints()
{
    // No built-in hosts: only the provider knows its service's addresses. Until they are set the
    // client contacts nothing, and the login says where to set them.
    ServiceEndpoints e;
    e.soapNamespace = QString::fromLatin1(kDefaultSoapNamespace);
    return e;
}

ServiceEndpoints Settings::endpoints() const
{
    QMutexLocker lock(&m_mutex);
    return serviceEndpoints(current());
}

ServiceEndpoints serviceEndpoints(const IniFile& ini)
{
    ServiceEndpoints e = Settings::defaultEndpoints();
    // An empty value keeps the default. An invalid one clears the target and adds a problem line,
    // so a bad address is never used. The namespace is not checked.
    auto text = [&](const char* key, QString& target, bool (*valid)(const QString&)) {
        const QString v = trimmed(ini.value(QStringLiteral("service"), QLatin1String(key)));
        if (v.isEmpty())
            return;
        if (valid && !valid(v)) {
            e.problems << QStringLiteral("pelto.ini 中 [service] 的 %1 值无效：%2").arg(QLatin1String(key), v);
            target.clear();
            return;
        }
        target = v;
    };
    text("host", e.host, isValidHostValue);
    text("fallback", e.fallback, isValidHostValue);
    text("web", e.web, isValidHostValue);
    text("url", e.url, isValidPageUrl);
    text("mmspage", e.mmspage, isValidPageUrl);
    text("namespace", e.soapNamespace, nullptr);
    // A time limit that is not a number, or is zero or negative, keeps the default.
    auto seconds = [&](const char* key, int& target) {
        bool ok = false;
        const int v = trimmed(ini.value(QStringLiteral("service"), QLatin1String(key))).toInt(&ok);
        if (ok && v > 0)
            target = v;
    };
    seconds("connect_timeout", e.http.connectTimeoutSec);
    seconds("timeout", e.http.timeoutSec);
    return e;
}

} // namespace tandrel
