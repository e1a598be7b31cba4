#pragma once
// The statistics "统计": what the user sent (SMS, MMS, voice, fax), at what cost, and the replies
// and opt-outs, per day, week or month of a period. The store sums per day (each table's rows of a
// day range walked by an index in the order of their days); the days are folded into weeks or
// months here, the same on both engines (a week starts on Monday). Only records the service
// accepted ("成功") count.
//
// Spending: the SMS and MMS records keep no charge and no price, so theirs is the count times the
// account's price now (an estimate, and the page says so); voice and fax tasks are charged per
// number in their progress rows (vlog, faxlog), and those charges are summed as recorded.
#include "client/sheets/spreadsheetexport.h"
#include "client/store/dialect.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <vector>

namespace tandrel::stats {

enum class Channel { Sms, Mms, Voice, Fax };
constexpr int kChannels = 4;
constexpr std::array<Channel, kChannels> kAllChannels { Channel::Sms, Channel::Mms, Channel::Voice, Channel::Fax };
QString channelCaption(Channel channel); // "短信", "彩信", "语音", "传真"

enum class Bucket { Day, Week, Month };

// What the counts cost: the account's prices and its characters per billed SMS.
struct Prices {
    double sms = 0; // per billed SMS part
    double mms = 0; // per recipient
    int maxSmsLen = 70;
};

struct Figures {
    std::array<qint64, kChannels> messages {}; // recipients
    std::array<qint64, kChannels> parts {}; // billed messages (an SMS part each; one per recipient otherwise)
    std::array<double, kChannels> spending {};
    qint64 replies = 0;
    qint64 optouts = 0;
    double totalSpending() const;
    Figures& operator+=(const Figures& other);
    bool operator==(const Figures& other) const;
};

struct Row {
    QDate start; // the first day of the bucket (a Monday for a week, the 1st for a month)
    QString label;
    Figures figures;
};

struct Statistics {
    bool ok = false;
    QString error;
    bool hasOptouts = false; // the store keeps an opt-out list, and its series was read
    std::vector<Row> rows; // every bucket of the period in order, empty ones too
    Figures total;
};

// The first day of the bucket a day falls in, and how the bucket is named ("2026-03-02",
// "2026年第10周", "2026年03月").
QDate bucketStart(const QDate& day, Bucket bucket);
QString bucketLabel(const QDate& start, Bucket bucket);
// Folds day figures into the buckets of [from, to]; days outside are left out.
std::vector<Row> bucketed(const std::map<QDate, Figures>& days, const QDate& from, const QDate& to, Bucket bucket);

// The statements, one row per day ("d", then the sums), for the engine given.
// SMS: d, recipients, billed parts (the send window's rule over the recorded text, which the send
// job cut to 255 characters: a longer text counts the parts of its first 255).
sql::Statement smsDays(
    const sql::Dialect& dialect, const QString& uid, const QDate& from, const QDate& to, int maxSmsLen);
// MMS, voice tasks (call-back calls are no messages), fax: d, recipients.
sql::Statement taskDays(
    const sql::Dialect& dialect, Channel channel, const QString& uid, const QDate& from, const QDate& to);
// Voice and fax: d, the charges of the tasks' progress rows, by the day of the task.
sql::Statement chargeDays(
    const sql::Dialect& dialect, Channel channel, const QString& uid, const QDate& from, const QDate& to);
// Replies: d, count.
sql::Statement replyDays(const QString& uid, const QDate& from, const QDate& to);
// The opt-out list (a table "optout" with uid, mobno, reason and intime): d, count.
sql::Statement optoutDays(const QString& uid, const QDate& from, const QDate& to);
// Whether the store has an opt-out list with the columns optoutDays() reads.
bool hasOptoutList(QSqlDatabase db);

// What collect() reads, in two parts that two connections can read at the same time: the SMS day
// totals, and everything else. merge() folds the parts' days into the buckets of the period.
enum class Part { Sms, Others };
constexpr std::array<Part, 2> kAllParts { Part::Sms, Part::Others };
struct DayReading {
    bool ok = false;
    QString error;
    bool hasOptouts = false;
    std::map<QDate, Figures> days;
};
DayReading readPart(QSqlDatabase db, Part part, const QString& uid, const QDate& from, const QDate& to,
    const Prices& prices, const std::function<bool()>& stop = std::function<bool()>());
Statistics merge(const std::vector<DayReading>& parts, const QDate& from, const QDate& to, Bucket bucket);

// Everything above for a period, read on the calling thread's connection. `stop` ends it early
// (ok false).
Statistics collect(QSqlDatabase db, const QString& uid, const QDate& from, const QDate& to, Bucket bucket,
    const Prices& prices, const std::function<bool()>& stop = std::function<bool()>());

// The table of the figures as the export writes it (a row per bucket and the total), and its titles.
QStringList tableTitles(bool withOptouts);
std::vector<QStringList> tableRows(const Statistics& statistics);
ExportTable exportTable(const Statistics& statistics);

// A money amount as the page shows it: two decimals.
QString money(double value);

} // namespace tandrel::stats
