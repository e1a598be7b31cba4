#include "client/core/accountstate.h"

#include "common/text.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

AccountState::AccountState(QObject* parent)
    : QObject(parent)
{
    m_values.insert(QLatin1String(MaxSmsLen), QStringLiteral("70"));
    m_values.insert(QLatin1String(MaxSmsTxt), QStringLiteral("70"));
    m_values.insert(QLatin1String(Money), QStringLiteral("0"));
}

void AccountState::set(const char* name, const QString& value)
{
    // Announced even when the value stays the same: a label that still shows its first text (a
    // balance of "000000.00", say) must show the "0" that a login sets.
    const QString key = QLatin1String(name);
    m_values.insert(key, value);
    emit changed(key, value);
}

QString AccountState::uid() const
{
    return trimmed(value(Uid));
}

QString AccountState::pwd() const
{
    return trimmed(value(Pwd));
}

QString AccountState::pageUrl(const QString& pathAndQuery) const
{
    return QStringLiteral("http://") + serviceHost() + pathAndQuery;
}

double AccountState::decimal(const char* name) const
{
    bool ok = false;
    const double v = trimmed(value(name)).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

int AccountState::maxSmsLen() const
{
    bool ok = false;
    const int v = trimmed(value(MaxSmsLen)).toInt(&ok);
    return ok && v > 0 ? v : 70;
}

QString AccountState::shortDecimal(double value)
{
    // At most 15 significant digits, written out in full (no exponent), trailing zeros dropped:
    // 100 - 0.1 * 3 reads 99.7, and 12.34567 keeps every digit.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const double magnitude = std::fabs(value);
    const int digitsBefore = magnitude < 1.0 ? 0 : int(std::floor(std::log10(magnitude))) + 1;
    const int decimals = std::clamp(15 - digitsBefore, 0, 15);
    QString s = QString::number(value, 'f', decimals);
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

} // namespace tandrel
