#include "client/core/settings.h"

#include "client/service/service1soap.h"
#include "common/text.h"

namespace tandrel {

Settings::Settings(QString path)
    : m_path(std::move(path))
{ }

QString Settings::read(const QString& section, const QString& key, const QString& fallback) const
{
    IniFile ini;
    ini.load(m_path);
    return ini.value(section, key, fallback);
}

bool Settings::write(const QString& section, const QString& key, const QString& value) const
{
    IniFile ini;
    ini.load(m_path);
    ini.setValue(section, key, value);
    return ini.save(m_path);
}

QString Settings::defaultBanner()
{
    return QStringLiteral("Tandrel  服务热线：400-880-6523  网站：www.tandrel.example ");
}

ServiceEndpoints Settings::defaultEndpoints()
{
    ServiceEndpoints e;
    e.host = QStringLiteral("sms.tandrel.example");
    e.fallback = QStringLiteral("fallback.tandrel.example:8009");
    e.web = QStringLiteral("www.tandrel.example");
    e.url = QStringLiteral("http://ws.tandrel.example/Service.asmx");
    e.mmspage = QStringLiteral("http://www.tandrel.example/mms/sample.htm");
    e.soapNamespace = QString::fromLatin1(kDefaultSoapNamespace);
    return e;
}

ServiceEndpoints Settings::endpoints() const
{
    IniFile ini;
    ini.load(m_path);
    ServiceEndpoints e = defaultEndpoints();
    auto text = [&](const char* key, QString& target) {
        const QString v = trimmed(ini.value(QStringLiteral("service"), QLatin1String(key)));
        if (!v.isEmpty())
            target = v;
    };
    text("host", e.host);
    text("fallback", e.fallback);
    text("web", e.web);
    text("url", e.url);
    text("mmspage", e.mmspage);
    text("namespace", e.soapNamespace);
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
