/*
 * Asks before a paid send what it will cost. Amounts arrive as account text, are turned into whole
 * ten-thousandths of a yuan, multiplied and subtracted as integers, and written back as short
 * decimal text. leavingOut takes opt-out numbers off a summary, costSummaryText writes it, and
 * confirmCost shows it unless the setting is off. confirmCostLeavingOut first counts the listed
 * numbers on a background job, then runs confirmCost with the reduced summary on the receiver's
 * thread.
 */
#include "client/core/costsummary.h"

#include "client/core/appcontext.h"
#include "client/core/settings.h"
#include "client/store/database.h"
#include "common/logging.h"
#include "common/text.h"

#include <cmath>

namespace tandrel {

namespace {

constexpr qint64 kUnitsPerYuan = 10000;

// Text that is not a number, or is infinite or NaN, counts as 0; the rest rounds to the nearest
// unit, so "0.1" becomes 1000.
qint64 units(const QString& amount)
{
    bool ok = false;
    const double value = trimmed(amount).toDouble(&ok);
    return ok && std::isfinite(value) ? qint64(std::llround(value * double(kUnitsPerYuan))) : 0;
}

// Works on the magnitude so the sign is written once: -12500 gives "1" and fraction 2500, padded
// to "2500", trimmed to "25", giving "-1.25"; a fraction of 50 pads to "0050" and trims to "005".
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

// For example, 900 billed messages at "0.1" gives 900 * 1000 = 900000 units, written as "90".
qint64 costUnits(const CostSummary& s)
{
    return s.billed * units(s.price);
}

// What the summary says about the listed numbers, in the words the sends use for them.
QString leftOutLine(qint64 left)
{
    return QStringLiteral("已略过退订名单中的 %1 个号码。\n").arg(left);
}

} // namespace

CostSummary leavingOut(CostSummary summary, qint64 left)
{
    // A negative count leaves nothing out, and a count above the numbers leaves all of them out,
    // never fewer than zero.
    left = qBound(qint64(0), left, summary.numbers);
    if (left == 0)
        return summary;
    // Every number is taken as billed alike: 10 numbers and 20 billed, with 3 left out, gives 2
    // per number, 7 numbers and 14 billed. With no numbers the division is skipped.
    const qint64 perNumber = summary.numbers > 0 ? summary.billed / summary.numbers : 0;
    summary.numbers -= left;
    summary.billed = perNumber * summary.numbers;
    summary.leftOut += left;
    return summary;
}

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
    // A call's cost is unknown, so this text has no billed, price or after-send lines.
    if (s.perMinute) {
        text = QStringLiteral("即将拨打%1：\n").arg(s.what);
        text += QStringLiteral("号码：%1 个\n").arg(s.numbers);
        text += QStringLiteral("费用：按通话时长计费，以服务商的话单为准\n");
        text += QStringLiteral("当前余额：%1 元\n").arg(yuan(units(s.balance)));
        text += QStringLiteral("\n确定拨打吗？");
        return text;
    }
    // A negative balance after the send is marked as too low on the line below.
    const qint64 after = units(s.balance) - costUnits(s);
    text += QStringLiteral("号码：%1 个\n").arg(s.numbers);
    if (s.leftOut > 0)
        text += leftOutLine(s.leftOut);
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
    // Only "no", trimmed and in any case, turns the summary off; a missing key or any other text
    // leaves it on.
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
    // With no numbers and none left out, this does not apply and the summary is still shown.
    if (summary.numbers <= 0 && summary.leftOut > 0) {
        context.dialogs().info(QStringLiteral("接收号码都在退订名单中，%1未发送。").arg(summary.what));
        return false;
    }
    bool dontAskAgain = false;
    const Dialogs::Answer answer = context.dialogs().messageOnce(costSummaryText(summary), QStringLiteral("费用确认"),
        Dialogs::Icon::Question, Dialogs::Buttons::OkCancel, dontAskAgain);
    // Yes is accepted as well as Ok.
    const bool go = answer == Dialogs::Answer::Ok || answer == Dialogs::Answer::Yes;
    // Only an answer that lets the send go turns the summary off: one cancelled has not been read
    // as "I know what this costs".
    if (go && dontAskAgain)
        setCostSummaryEnabled(context.settings(), false);
    return go;
}

JobHandle confirmCostLeavingOut(AppContext& context, QObject* receiver, const CostSummary& summary,
    ListedCount countListed, std::function<void(bool go)> decided)
{
    // Here `decided` runs before the function returns, and the handle returned is empty.
    if (!costSummaryEnabled(context.settings())) {
        decided(true);
        return JobHandle();
    }
    Database& database = context.database();
    return context.jobs().run<std::optional<qint64>>(
        receiver,
        [&database, countListed = std::move(countListed)](Job&) {
            // The count runs on the worker thread with the job's own connection, not the window
            // thread's.
            ThreadConnection connection(database);
            return countListed(database.connection());
        },
        [&context, summary, decided = std::move(decided)](const std::optional<qint64>& left) {
            // A list that cannot be read leaves nothing out of the send either (it says so itself).
            if (!left)
                qCWarning(lcStore) << "cost summary: the opt-out list was not read, no number counted out";
            // A list that could not be read counts as 0 left out.
            decided(confirmCost(context, leavingOut(summary, left.value_or(0))));
        });
}

} // namespace tandrel
