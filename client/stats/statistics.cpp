/*
 * Reads a user's per-day statistics from the store and folds them into day, week or month rows for
 * the page and the export. The statement builders each yield rows of a day text and its sums, and
 * readDays runs one and hands every row to a callback that adds into a map keyed by day. readPart
 * fills one such map, either for SMS or for everything else, and returns at the first failed
 * statement. merge adds the parts' maps day by day, then bucketed lays out every bucket of the
 * period and adds each day into its own. tableTitles and tableRows must list their columns in the
 * same order.
 */
#include "client/stats/statistics.h"

#include "client/store/sql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace tandrel::stats {

namespace {

// The day of a date-time text "yyyy-MM-dd HH:mm:ss"; the same piece on both engines, and the one
// the send table's day index is made of.
const QString kDay = QStringLiteral("substr(intime, 1, 10)");

// Only what the service accepted was sent (and charged).
const QString kAccepted = QStringLiteral("成功");
// A voice row of this mode is a call-back call, not a voice message.
const QString kCallMode = QStringLiteral("5");

// Qt::ISODate gives "yyyy-MM-dd", the same form as kDay's substring, so comparing the texts orders
// days correctly.
QString dayText(const QDate& day)
{
    return day.toString(Qt::ISODate);
}

// The position of a channel in the Figures arrays; it relies on the enum counting Sms, Mms, Voice,
// Fax from 0, within kChannels.
int index(Channel channel)
{
    return int(channel);
}

// Where a channel's tasks live. The charges come from `progress` joined on snum, which is empty
// when there are none. `extraFilter` names a column that must differ from kCallMode, and is empty
// when there is no filter.
struct TaskTable {
    QString table;
    QString count;
    QString progress; // the progress rows with the charges, if any
    QString extraFilter; // bound to kCallMode
};

// Sms, and any value the switch does not name, fall through to the send table.
TaskTable taskTable(Channel channel)
{
    switch (channel) {
    case Channel::Mms:
        return { QStringLiteral("mms_list"), QStringLiteral("mobcount"), QString(), QString() };
    case Channel::Voice:
        return { QStringLiteral("vlist"), QStringLiteral("fcount"), QStringLiteral("vlog"), QStringLiteral("mode") };
    case Channel::Fax:
        return { QStringLiteral("Faxlist"), QStringLiteral("fcount"), QStringLiteral("faxlog"), QString() };
    case Channel::Sms:
        break;
    }
    return { QStringLiteral("send"), QStringLiteral("num"), QString(), QString() };
}

// Reads "d, value, value..." rows into the days; `apply` takes the day's figures and the row.
bool readDays(QSqlDatabase db, const sql::Statement& statement, std::map<QDate, Figures>& days,
    const std::function<void(Figures&, const QSqlQuery&)>& apply, QString* error)
{
    // On an inactive query the error text is kept and false returned. Days already added stay in
    // the map, so the caller must not use it.
    QSqlQuery q = sql::run(db, statement.text, statement.values);
    if (!q.isActive()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        // Column 0 must be the day text. days[day] creates a zeroed Figures for a new day, so
        // several statements can fill the same map.
        const QDate day = QDate::fromString(q.value(0).toString(), Qt::ISODate);
        if (day.isValid()) // a row whose time is no date-time has no day to count in
            apply(days[day], q);
    }
    return true;
}

} // namespace

QString channelCaption(Channel channel)
{
    switch (channel) {
    case Channel::Sms:
        return QStringLiteral("短信");
    case Channel::Mms:
        return QStringLiteral("彩信");
    case Channel::Voice:
        return QStringLiteral("语音");
    case Channel::Fax:
        return QStringLiteral("传真");
    }
    return QString();
}

// The sum over all four channels; voice and fax hold the recorded charges, SMS and MMS hold
// estimates.
double Figures::totalSpending() const
{
    double sum = 0;
    for (double s : spending)
        sum += s;
    return sum;
}

// Adds every field. It is used to put the parts of one day together, to fold days into buckets,
// and to sum the buckets into the total.
Figures& Figures::operator+=(const Figures& other)
{
    for (int i = 0; i < kChannels; ++i) {
        messages[i] += other.messages[i];
        parts[i] += other.parts[i];
        spending[i] += other.spending[i];
    }
    replies += other.replies;
    optouts += other.optouts;
    return *this;
}

// Spending is compared within 1e-6, because double sums taken in a different order can differ in
// the last bits. Counts must match exactly.
bool Figures::operator==(const Figures& other) const
{
    for (int i = 0; i < kChannels; ++i) {
        if (std::abs(spending[i] - other.spending[i]) > 1e-6)
            return false;
    }
    return messages == other.messages && parts == other.parts && replies == other.replies && optouts == other.optouts;
}

// dayOfWeek runs from 1 (Monday) to 7. A Thursday (4) moves back 3 days to its Monday, and a
// Monday stays put.
QDate bucketStart(const QDate& day, Bucket bucket)
{
    switch (bucket) {
    case Bucket::Day:
        return day;
    case Bucket::Week:
        return day.addDays(1 - day.dayOfWeek());
    case Bucket::Month:
        return QDate(day.year(), day.month(), 1);
    }
    return day;
}

// The week label uses the ISO week number with its ISO year, which can differ from the calendar
// year around New Year. The month is zero-padded to two digits.
QString bucketLabel(const QDate& start, Bucket bucket)
{
    switch (bucket) {
    case Bucket::Day:
        return start.toString(Qt::ISODate);
    case Bucket::Week: {
        int year = 0;
        const int week = start.weekNumber(&year);
        return QStringLiteral("%1年第%2周").arg(year).arg(week);
    }
    case Bucket::Month:
        return QStringLiteral("%1年%2月").arg(start.year()).arg(start.month(), 2, 10, QLatin1Char('0'));
    }
    return QString();
}

// First every bucket of the period becomes a row, empty ones too. Then the days are walked in
// order with a cursor that only moves forward.
std::vector<Row> bucketed(const std::map<QDate, Figures>& days, const QDate& from, const QDate& to, Bucket bucket)
{
    std::vector<Row> rows;
    // A missing or reversed range yields no rows rather than an endless loop.
    if (!from.isValid() || !to.isValid() || to < from)
        return rows;
    // The first start may lie before `from`; for example, a Wednesday with weekly buckets starts
    // on the Monday before. Stepping by 7 days from a Monday, or by one month from the 1st, keeps
    // every start equal to what bucketStart returns for the days inside.
    for (QDate start = bucketStart(from, bucket); start <= to;) {
        rows.push_back({ start, bucketLabel(start, bucket), Figures() });
        switch (bucket) {
        case Bucket::Day:
            start = start.addDays(1);
            break;
        case Bucket::Week:
            start = start.addDays(7);
            break;
        case Bucket::Month:
            start = start.addMonths(1);
            break;
        }
    }
    // The map is sorted by day and the rows by start, so a day's bucket is never behind the
    // cursor.
    size_t at = 0;
    // Days before `from` or after `to` are skipped, and so is a day the per-part statements
    // returned outside the range.
    for (auto it = days.lower_bound(from); it != days.end() && it->first <= to; ++it) {
        const QDate start = bucketStart(it->first, bucket);
        while (at < rows.size() && rows[at].start < start)
            ++at;
        if (at < rows.size())
            rows[at].figures += it->second;
    }
    return rows;
}

sql::Statement smsDays(const sql::Dialect&, const QString& uid, const QDate& from, const QDate& to, int maxSmsLen)
{
    // Read from the summary per day and text length (send_days, kept by the store's triggers), on
    // its key: some rows a day instead of every record. The billed parts of a text, as the send
    // window measures it: past the account's characters per message (when that is above 67) a text
    // goes in parts of 67, else in parts of that many; an empty text costs nothing. length() counts
    // characters on both engines.
    const int partSize = qMax(1, maxSmsLen);
    // Placeholders bind in this order: the two length tests, the part size, then uid and the two
    // days. With 70 characters per message, a 140-character text is over 70, so it costs
    // (139)/67+1 = 3 parts. A 70-character text costs (69)/70+1 = 1 part. partSize is at least 1,
    // so a zero or negative setting never divides by zero.
    return { QStringLiteral("select d, sum(num), sum(num * (case when len = 0 then 0 "
                            "when len > ? and ? > 67 then (len - 1) / 67 + 1 "
                            "else (len - 1) / ? + 1 end)) from send_days where uid = ? and d >= ? and d <= ? "
                            "group by d"),
        { maxSmsLen, maxSmsLen, partSize, uid, dayText(from), dayText(to) } };
}

// Values follow the placeholders: uid, the accepted tag, the call mode when voice's filter is
// added, then the date range.
sql::Statement taskDays(const sql::Dialect&, Channel channel, const QString& uid, const QDate& from, const QDate& to)
{
    const TaskTable t = taskTable(channel);
    QVariantList values { uid, kAccepted };
    QString filter;
    if (!t.extraFilter.isEmpty()) {
        filter = QStringLiteral(" and ") + t.extraFilter + QStringLiteral(" <> ?");
        values << kCallMode;
    }
    sql::bindDateRange(values, from, to);
    return { QStringLiteral("select ") + kDay + QStringLiteral(" as d, sum(") + t.count + QStringLiteral(") from ")
            + t.table + QStringLiteral(" where uid = ? and tag = ?") + filter + QStringLiteral(" and ")
            + sql::dateRange(QStringLiteral("intime")) + QStringLiteral(" group by ") + kDay,
        values };
}

// An empty statement means the channel has no progress table, which is the case for MMS and SMS.
// readPart tests for this by its empty text.
sql::Statement chargeDays(
    const sql::Dialect& dialect, Channel channel, const QString& uid, const QDate& from, const QDate& to)
{
    const TaskTable t = taskTable(channel);
    if (t.progress.isEmpty())
        return {};
    QVariantList values { uid, kAccepted };
    QString filter;
    if (!t.extraFilter.isEmpty()) {
        filter = QStringLiteral(" and t.") + t.extraFilter + QStringLiteral(" <> ?");
        values << kCallMode;
    }
    sql::bindDateRange(values, from, to);
    const QString day = QStringLiteral("substr(t.intime, 1, 10)");
    // Every progress row of a task adds its charge, counted on the task's day and not the row's
    // own. The t. prefix takes uid, tag and time from the task.
    return { QStringLiteral("select ") + day + QStringLiteral(" as d, sum(")
            + dialect.chargeNumber(QStringLiteral("l.tmoney")) + QStringLiteral(") from ") + t.table
            + QStringLiteral(" t join ") + t.progress
            + QStringLiteral(" l on l.snum = t.snum where t.uid = ? and t.tag = ?") + filter + QStringLiteral(" and ")
            + dialect.dateRange(QStringLiteral("t.intime")) + QStringLiteral(" group by ") + day,
        values };
}

// The day text is compared directly, so both ends count as whole days.
sql::Statement replyDays(const QString& uid, const QDate& from, const QDate& to)
{
    // Walks the replies' day index (backsms_uid_day) over the days of the period.
    return { QStringLiteral("select ") + kDay + QStringLiteral(" as d, count(*) from backsms where uid = ? and ") + kDay
            + QStringLiteral(" >= ? and ") + kDay + QStringLiteral(" <= ? group by ") + kDay,
        { uid, dayText(from), dayText(to) } };
}

sql::Statement optoutDays(const QString& uid, const QDate& from, const QDate& to)
{
    QVariantList values { uid };
    sql::bindDateRange(values, from, to);
    return { QStringLiteral("select ") + kDay + QStringLiteral(" as d, count(*) from optout where uid = ? and ")
            + sql::dateRange(QStringLiteral("intime")) + QStringLiteral(" group by ") + kDay,
        values };
}

// There are two checks: the table must exist, and its column names, lowercased, must include uid
// and intime. A columns query that returns nothing gives false.
bool hasOptoutList(QSqlDatabase db)
{
    const sql::Dialect& dialect = sql::dialectOf(db);
    QSqlQuery exists = sql::run(db, dialect.tableExists(), { QStringLiteral("optout") });
    if (!exists.isActive() || !exists.next())
        return false;
    QSqlQuery columns = sql::run(db, dialect.columnsOf(), { QStringLiteral("optout") });
    QStringList names;
    while (columns.next())
        names << columns.value(0).toString().toLower();
    return names.contains(QLatin1String("uid")) && names.contains(QLatin1String("intime"));
}

// ok is set only at the very end, so every early return, whether a failure or a stop, reports ok
// false with an error text. `stop` is polled between channels and before the replies, never while
// a statement runs.
DayReading readPart(QSqlDatabase db, Part part, const QString& uid, const QDate& from, const QDate& to,
    const Prices& prices, const std::function<bool()>& stop)
{
    DayReading result;
    const sql::Dialect& dialect = sql::dialectOf(db);
    std::map<QDate, Figures>& days = result.days;
    auto stopped = [&] {
        if (stop && stop()) {
            result.error = QStringLiteral("stopped");
            return true;
        }
        return false;
    };

    if (part == Part::Sms) {
        const int sms = index(Channel::Sms);
        result.ok = readDays(
            db, smsDays(dialect, uid, from, to, prices.maxSmsLen), days,
            [&](Figures& f, const QSqlQuery& q) {
                f.messages[sms] += q.value(1).toLongLong();
                f.parts[sms] += q.value(2).toLongLong();
                // Spending is set from the running part total rather than added, so it stays right
                // if a day comes twice: 3 parts at 0.05 give 0.15.
                f.spending[sms] = double(f.parts[sms]) * prices.sms;
            },
            &result.error);
        return result;
    }

    for (Channel channel : { Channel::Mms, Channel::Voice, Channel::Fax }) {
        if (stopped())
            return result;
        const int c = index(channel);
        if (!readDays(
                db, taskDays(dialect, channel, uid, from, to), days,
                [&](Figures& f, const QSqlQuery& q) {
                    f.messages[c] += q.value(1).toLongLong();
                    // Outside SMS each recipient is one billed message. MMS is priced here; voice
                    // and fax spending is added next from their charges.
                    f.parts[c] = f.messages[c];
                    if (channel == Channel::Mms)
                        f.spending[c] = double(f.messages[c]) * prices.mms;
                },
                &result.error))
            return result;
        const sql::Statement charges = chargeDays(dialect, channel, uid, from, to);
        if (!charges.text.isEmpty()
            && !readDays(
                db, charges, days, [&](Figures& f, const QSqlQuery& q) { f.spending[c] += q.value(1).toDouble(); },
                &result.error))
            return result;
    }
    if (stopped())
        return result;
    if (!readDays(
            db, replyDays(uid, from, to), days,
            [](Figures& f, const QSqlQuery& q) { f.replies += q.value(1).toLongLong(); }, &result.error))
        return result;
    // The opt-out series is read only when the table has the columns that optoutDays reads.
    result.hasOptouts = hasOptoutList(db);
    if (result.hasOptouts
        && !readDays(
            db, optoutDays(uid, from, to), days,
            [](Figures& f, const QSqlQuery& q) { f.optouts += q.value(1).toLongLong(); }, &result.error))
        return result;
    result.ok = true;
    return result;
}

// The first failed part's error is returned with ok false and no rows. Opt-outs count as present
// if any part read them, and the total sums only days inside the period.
Statistics merge(const std::vector<DayReading>& parts, const QDate& from, const QDate& to, Bucket bucket)
{
    Statistics result;
    std::map<QDate, Figures> days;
    for (const DayReading& part : parts) {
        if (!part.ok) {
            result.error = part.error;
            return result;
        }
        result.hasOptouts = result.hasOptouts || part.hasOptouts;
        // The parts fill different figures of a day: adding them puts them side by side.
        for (const auto& [day, figures] : part.days)
            days[day] += figures;
    }
    result.rows = bucketed(days, from, to, bucket);
    for (const Row& row : result.rows)
        result.total += row.figures;
    result.ok = true;
    return result;
}

// The parts are read one after another on this connection, and the first failure stops the rest.
// The SMS part does not poll `stop`.
Statistics collect(QSqlDatabase db, const QString& uid, const QDate& from, const QDate& to, Bucket bucket,
    const Prices& prices, const std::function<bool()>& stop)
{
    std::vector<DayReading> parts;
    for (Part part : kAllParts) {
        parts.push_back(readPart(db, part, uid, from, to, prices, stop));
        if (!parts.back().ok)
            break;
    }
    return merge(parts, from, to, bucket);
}

// Fixed notation with two decimals: 1.5 becomes "1.50".
QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// There are 12 columns, or 13 with opt-outs: time, four counts, SMS billed parts, four spendings,
// the total spent, and replies. tableRows must keep this order.
QStringList tableTitles(bool withOptouts)
{
    QStringList titles { QStringLiteral("时间") };
    for (Channel c : kAllChannels)
        titles << channelCaption(c) + QStringLiteral("条数");
    titles << QStringLiteral("短信计费条数");
    for (Channel c : kAllChannels)
        titles << channelCaption(c) + QStringLiteral("消费(元)");
    titles << QStringLiteral("消费合计(元)") << QStringLiteral("回复条数");
    if (withOptouts)
        titles << QStringLiteral("退订人数");
    return titles;
}

// One line per bucket, then the total line last. The opt-out cell is added under the same flag
// that exportTable passes to tableTitles.
std::vector<QStringList> tableRows(const Statistics& statistics)
{
    auto line = [&](const QString& label, const Figures& f) {
        QStringList cells { label };
        for (Channel c : kAllChannels)
            cells << QString::number(f.messages[index(c)]);
        cells << QString::number(f.parts[index(Channel::Sms)]);
        for (Channel c : kAllChannels)
            cells << money(f.spending[index(c)]);
        cells << money(f.totalSpending()) << QString::number(f.replies);
        if (statistics.hasOptouts)
            cells << QString::number(f.optouts);
        return cells;
    };
    std::vector<QStringList> rows;
    rows.reserve(statistics.rows.size() + 1);
    for (const Row& row : statistics.rows)
        rows.push_back(line(row.label, row.figures));
    rows.push_back(line(QStringLiteral("合计"), statistics.total));
    return rows;
}

ExportTable exportTable(const Statistics& statistics)
{
    return { tableTitles(statistics.hasOptouts), tableRows(statistics), QChar() };
}

} // namespace tandrel::stats
