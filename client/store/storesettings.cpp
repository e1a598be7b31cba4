#include "client/store/storesettings.h"

#include "common/inifile.h"
#include "common/logging.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

namespace tandrel {

namespace {

const char* const kSection = "store";

// Names that go into libpq's option text as they are: letters, digits and . _ -.
bool plainOption(const QString& value)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return re.match(value).hasMatch();
}

// Host, database and user are passed quoted by the driver; control characters are refused all the same.
bool printable(const QString& value)
{
    for (const QChar c : value) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
    }
    return true;
}

// A server reached through a socket folder (an empty entry of a list is libpq's default socket), or
// on this machine's loopback: no one between the client and the server to check the server against.
bool onThisMachine(const QString& host)
{
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@'))
        || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host == QLatin1String("::1"))
        return true;
    static const QRegularExpression loopbackV4(QStringLiteral("^127\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$"));
    return loopbackV4.match(host).hasMatch();
}

} // namespace

QStringList remoteHosts(const QString& hostSetting)
{
    QStringList out;
    for (const QString& entry : hostSetting.split(QLatin1Char(','))) {
        const QString host = entry.trimmed();
        if (!onThisMachine(host))
            out << host;
    }
    return out;
}

QString ignoredPasswordFile()
{
    QString file = qEnvironmentVariable("PGPASSFILE");
    if (file.isEmpty())
        file = QDir::homePath() + QStringLiteral("/.pgpass");
    struct stat st { };
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return QString(); // none: libpq asks the server without a password
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return file;
    return QString();
}

QString passwordFileNote()
{
    const QString file = ignoredPasswordFile();
    if (file.isEmpty())
        return QString();
    return QStringLiteral("密码文件 %1 不是普通文件或其他用户可以访问，数据库的连接库（libpq）不使用其中的密码；"
                          "请用 chmod 600 %1 使它只有本人可读写。")
        .arg(file);
}

QString StoreSettings::describe() const
{
    if (!isServer())
        return QStringLiteral("db.db");
    if (host.isEmpty() && !service.isEmpty())
        return QStringLiteral("service %1").arg(service);
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database);
}

QString StoreSettings::connectOptions() const
{
    QStringList options;
    if (!sslMode.isEmpty())
        options << QStringLiteral("sslmode=") + sslMode;
    options << QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds);
    // A link that drops packets silently is noticed by the probes while idle, and by the time
    // unacknowledged data may wait while a statement is sent.
    options << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=%1").arg(keepalivesIdleSeconds)
            << QStringLiteral("keepalives_interval=%1").arg(keepalivesIntervalSeconds)
            << QStringLiteral("keepalives_count=%1").arg(keepalivesCount)
            << QStringLiteral("tcp_user_timeout=%1").arg(silentLinkLimitMs());
    // The server's own limit on a statement (no spaces: the driver joins the options with them).
    if (statementTimeoutSeconds > 0)
        options << QStringLiteral("options=-cstatement_timeout=%1").arg(qint64(statementTimeoutSeconds) * 1000);
    options << QStringLiteral("application_name=quorvane");
    if (!service.isEmpty())
        options << QStringLiteral("service=") + service;
    return options.join(QLatin1Char(';'));
}

int StoreSettings::silentLinkLimitMs() const
{
    const int keepalive = keepalivesIdleSeconds + keepalivesIntervalSeconds * keepalivesCount;
    // The server answers a statement it stopped at its time-out; one probe's interval is left for that.
    const int statement = statementTimeoutSeconds > 0 ? statementTimeoutSeconds + keepalivesIntervalSeconds : 0;
    return qMax(keepalive, statement) * 1000;
}

StoreSettings StoreSettings::fromIni(const IniFile& ini)
{
    StoreSettings out;
    const QString section = QLatin1String(kSection);
    auto value = [&](const char* key, const QString& fallback = QString()) {
        return ini.value(section, QLatin1String(key), fallback).trimmed();
    };
    const QString engine = value("engine").toLower();
    if (engine.isEmpty() || engine == QLatin1String("sqlite"))
        return out;
    if (engine != QLatin1String("postgres") && engine != QLatin1String("postgresql")) {
        out.problems << QStringLiteral("engine：\"%1\" 既不是 sqlite 也不是 postgres").arg(value("engine"));
        return out;
    }
    out.engine = sql::Engine::Postgres;
    out.host = value("host");
    out.database = value("database", out.database);
    out.user = value("user");
    out.service = value("service");
    if (!ini.value(section, QStringLiteral("password")).isEmpty())
        out.problems << QStringLiteral("password：密码不能写在 pelto.ini 中，请写入 ~/.pgpass 或服务文件");
    if (out.host.isEmpty() && out.service.isEmpty())
        out.problems << QStringLiteral("host：没有指定数据库服务器");
    for (const auto& [key, text] :
        { std::pair { "host", out.host }, { "database", out.database }, { "user", out.user } }) {
        if (!printable(text))
            out.problems << QStringLiteral("%1：含有控制字符").arg(QLatin1String(key));
    }
    const QString port = value("port");
    if (!port.isEmpty()) {
        bool ok = false;
        out.port = port.toInt(&ok);
        if (!ok || out.port < 1 || out.port > 65535)
            out.problems << QStringLiteral("port：\"%1\" 不是端口号").arg(port);
    }
    // Whole seconds within bounds; a value that is no such number is refused, not guessed at.
    const struct {
        const char* key;
        int* target;
        int lowest;
        int highest;
    } durations[] = {
        { "connect_timeout", &out.connectTimeoutSeconds, 1, 600 },
        { "keepalives_idle", &out.keepalivesIdleSeconds, 1, 3600 },
        { "keepalives_interval", &out.keepalivesIntervalSeconds, 1, 600 },
        { "keepalives_count", &out.keepalivesCount, 1, 100 },
        { "statement_timeout", &out.statementTimeoutSeconds, 0, 86400 },
    };
    for (const auto& d : durations) {
        const QString text = value(d.key);
        if (text.isEmpty())
            continue;
        bool ok = false;
        const int number = text.toInt(&ok);
        if (ok && number >= d.lowest && number <= d.highest)
            *d.target = number;
        else
            out.problems << QStringLiteral("%1：\"%2\" 不是 %3 到 %4 之间的整数")
                                .arg(QLatin1String(d.key), text)
                                .arg(d.lowest)
                                .arg(d.highest);
    }
    const QString sslMode = value("sslmode").toLower();
    if (!sslMode.isEmpty()) {
        static const QStringList modes = { QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
            QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full") };
        if (modes.contains(sslMode))
            out.sslMode = sslMode;
        else
            out.problems << QStringLiteral("sslmode：\"%1\" 不是可用的加密方式").arg(value("sslmode"));
        // The user's choice is used, but a server on another machine reached this way is named.
        const QStringList remote = remoteHosts(out.host);
        static const QStringList unchecked
            = { QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer") };
        if (unchecked.contains(out.sslMode) && !remote.isEmpty()) {
            out.warnings << QStringLiteral(
                "sslmode: \"%1\" lets %2 on another machine be reached in the clear or with any certificate: "
                "the records and the password exchange are open to whoever is on the way; verify-full "
                "checks the server")
                                .arg(out.sslMode, remote.join(QLatin1Char(',')));
        }
    } else if (!remoteHosts(out.host).isEmpty()) {
        // libpq's own default ("prefer") talks in the clear to whoever answers when TLS is refused,
        // and takes any certificate: the records and the password's exchange would go to an
        // unchecked peer. A list is tried host by host with one mode, so one server on another
        // machine in it is enough for the list to be checked, unless the setting says otherwise.
        out.sslMode = QStringLiteral("verify-full");
    }
    if (!out.service.isEmpty() && !plainOption(out.service))
        out.problems << QStringLiteral("service：\"%1\" 不是简单的名称").arg(out.service);
    for (const QString& warning : std::as_const(out.warnings))
        qCWarning(lcStore).noquote() << "pelto.ini [store]" << warning;
    return out;
}

StoreSettings StoreSettings::fromFile(const QString& iniPath)
{
    IniFile ini;
    ini.load(iniPath);
    return fromIni(ini);
}

} // namespace tandrel
