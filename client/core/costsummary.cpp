#include "client/core/costsummary.h"

#include "client/core/appcontext.h"
#include "client/core/settings.h"
#include "common/text.h"

#include <cmath>

namespace tandrel {

namespace {

constexpr qint64 kUnitsPerYuan = 10000;

qint64 units(const QString& amount)
{
    bool ok = false;
    const double value = trimmed(amount).toDouble(&ok);
    return ok && std::isfinite(value) ? qint64(std::llround(value * double(kUnitsPerYuan))) : 0;
}

QString yuan(qint64 amount)
{
    const bool negative = amount < 0;
    const qint64 magnitude = negative ? -amount : amount;
    QString text = QString::number(magnitude / kUnitsPerYuan);
    const qint64 fraction = magnitude % kUnitsPerYuan;
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

qint64 costUnits(const CostSummary& s)
{
    return s.billed * units(s.price);
}

} // namespace

QString summaryCost(const CostSummary& summary)
{
    return yuan(costUnits(summary));
}

QString summaryBalanceAfter(const CostSummary& summary)
{
    return yuan(units(summary.balance) - costUnits(summary));
}

QString costSummaryText(const CostSummary& s)
{
    QString text = QStringLiteral("即将发送%1：\n").arg(s.what);
    if (s.perMinute) {
        text = QStringLiteral("即将拨打%1：\n").arg(s.what);
        text += QStringLiteral("号码：%1 个\n").arg(s.numbers);
        text += QStringLiteral("费用：按通话时长计费，以服务商的话单为准\n");
        text += QStringLiteral("当前余额：%1 元\n").arg(yuan(units(s.balance)));
        text += QStringLiteral("\n确定拨打吗？");
        return text;
    }
    const qint64 after = units(s.balance) - costUnits(s);
    text += QStringLiteral("号码：%1 个\n").arg(s.numbers);
    text += QStringLiteral("计费：%1 条\n").arg(s.billed);
    text += QStringLiteral("费用：%1 元（单价 %2 元）\n").arg(summaryCost(s), yuan(units(s.price)));
    text += QStringLiteral("当前余额：%1 元\n").arg(yuan(units(s.balance)));
    text += QStringLiteral("发送后余额：%1 元%2\n")
                .arg(yuan(after), after < 0 ? QStringLiteral("（余额不足）") : QString());
    text += QStringLiteral("\n确定发送吗？");
    return text;
}

bool costSummaryEnabled(const Settings& settings)
{
    return trimmed(settings.read(QLatin1String(kCostSummarySection), QLatin1String(kCostSummaryKey)))
               .compare(QLatin1String(kCostSummaryOff), Qt::CaseInsensitive)
        != 0;
}

bool setCostSummaryEnabled(const Settings& settings, bool enabled)
{
    return settings.write(QLatin1String(kCostSummarySection), QLatin1String(kCostSummaryKey),
        enabled ? QStringLiteral("yes") : QLatin1String(kCostSummaryOff));
}

bool confirmCost(AppContext& context, const CostSummary& summary)
{
    if (!costSummaryEnabled(context.settings()))
        return true;
    bool dontAskAgain = false;
    const Dialogs::Answer answer = context.dialogs().messageOnce(costSummaryText(summary), QStringLiteral("费用确认"),
        Dialogs::Icon::Question, Dialogs::Buttons::OkCancel, dontAskAgain);
    const bool go = answer == Dialogs::Answer::Ok || answer == Dialogs::Answer::Yes;
    // Only an answer that lets the send go turns the summary off: one cancelled has not been read
    // as "I know what this costs".
    if (go && dontAskAgain)
        setCostSummaryEnabled(context.settings(), false);
    return go;
}

} // namespace tandrel
