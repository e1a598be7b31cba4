#pragma once
// The account state: every value that describes the logged-in user, by its name, as text. Labels
// and edit boxes display it and follow its changes; readers use the typed helpers.
#include <QHash>
#include <QObject>
#include <QString>

namespace tandrel {

// The values a request to the account server needs, copied on the user-interface thread so that
// the request can run on a worker.
struct Credentials {
    QString host; // service host
    QString uid; // trimmed
    QString pwd; // trimmed
    // "http://" + host + path.
    QString pageUrl(const QString& pathAndQuery) const { return QStringLiteral("http://") + host + pathAndQuery; }
};

class AccountState : public QObject {
    Q_OBJECT
public:
    // The names of the values.
    static constexpr const char* Uid = "uid";
    static constexpr const char* Pwd = "pwd";
    static constexpr const char* ServiceHost = "service_host";
    static constexpr const char* ServiceUrl = "service_url";
    static constexpr const char* Money = "money";
    static constexpr const char* SmsPrice = "dj";
    static constexpr const char* MmsPrice = "cdj";
    static constexpr const char* VoicePrice = "vdj";
    static constexpr const char* FaxPrice = "fdj";
    static constexpr const char* MaxSmsLen = "maxsmslen";
    static constexpr const char* MaxSmsTxt = "maxsmstxt";
    static constexpr const char* TimedAllowed = "timed_allowed";

    explicit AccountState(QObject* parent = nullptr);

    QString value(const char* name) const { return m_values.value(QLatin1String(name)); }
    // Sets a value and announces it, also when it was already that value.
    void set(const char* name, const QString& value);

    // Trimmed user id and password, as every request and query uses them.
    QString uid() const;
    QString pwd() const;
    QString serviceHost() const { return value(ServiceHost); }
    // "http://" + service host + path.
    QString pageUrl(const QString& pathAndQuery) const;
    Credentials credentials() const { return { serviceHost(), uid(), pwd() }; }

    // A value read as a decimal number; text that is not a number reads as 0 (never throws).
    double decimal(const char* name) const;
    // Characters per billed SMS; 70 when the text is not a positive number.
    int maxSmsLen() const;
    bool timedAllowed() const { return value(TimedAllowed) == QLatin1String("true"); }

    // A decimal in its shortest form, as the balance is written back after a send ("99.5", "100").
    static QString shortDecimal(double value);

signals:
    void changed(const QString& name, const QString& value);

private:
    QHash<QString, QString> m_values;
};

} // namespace tandrel
