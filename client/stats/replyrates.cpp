/*
 * A reply-rate calculation: secondsOf turns date-time text into seconds on a Julian-day scale, and
 * ReplyMatcher indexes replies by number and time. Each addSend scans the replies of its numbers
 * within the window after the send, and rates() counts one reply per send and number for that
 * send's text. replyRates reads the replies before the sends, so every reply is in the matcher
 * before addSend sorts and matches them. Each reply keeps only the latest send at or before it,
 * and a later-added send with an equal or later time takes it over.
 */
#include "client/stats/replyrates.h"

#include "client/store/rowset.h"
#include "client/store/sql.h"

#include <QDateTime>
#include <algorithm>
#include <set>

namespace tandrel::stats {

namespace {

// Returns -1 at the first non-digit; "0042" gives 42. Callers keep from + count within the text.
int digits(QStringView text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

qint64 secondsOf(QStringView text)
{
    // Read by hand: a hundred thousand replies and a million records are read per look.
    if (text.size() < 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')
        || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return -1;
    // The fields sit at fixed offsets of "yyyy-MM-dd HH:mm:ss"; text past the first 19 characters
    // is not read.
    const int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const int h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0)
        return -1;
    // QDate rejects impossible days such as month 13, which also returns -1.
    const QDate day(y, mo, d);
    if (!day.isValid() || h > 23 || mi > 59 || s > 59)
        return -1;
    // Days times 86400 plus the time of day: 01:02:03 adds 3723, and consecutive days differ by
    // 86400.
    return day.toJulianDay() * 86400 + h * 3600 + mi * 60 + s;
}

ReplyMatcher::ReplyMatcher(qint64 windowSeconds)
    : m_window(windowSeconds)
{ }

void ReplyMatcher::addReply(const QString& number, qint64 at)
{
    const QString key = number.trimmed();
    // Blank numbers and unreadable times (-1 from secondsOf) are dropped.
    if (key.isEmpty() || at < 0)
        return;
    auto it = m_numbers.find(key);
    if (it == m_numbers.end()) {
        // A new number gets the next index, and m_repliesOf grows in step so that the index
        // addresses its reply list.
        it = m_numbers.insert(key, int(m_repliesOf.size()));
        m_repliesOf.emplace_back();
    }
    m_repliesOf[size_t(*it)].push_back(int(m_replies.size()));
    m_replies.push_back({ at, *it });
    m_sorted = false;
}

void ReplyMatcher::sortReplies()
{
    // addSend's lower_bound needs each number's replies in time order; the sort runs again only
    // after new replies arrive.
    for (auto& list : m_repliesOf)
        std::sort(list.begin(), list.end(),
            [this](int a, int b) { return m_replies[size_t(a)].at < m_replies[size_t(b)].at; });
    m_sorted = true;
}

void ReplyMatcher::addSend(QStringView numbers, qint64 count, const QString& text, qint64 at)
{
    if (!m_sorted)
        sortReplies();
    auto t = m_textIndex.find(text);
    if (t == m_textIndex.end()) {
        t = m_textIndex.insert(text, int(m_texts.size()));
        m_texts.push_back({ text, 0, 0 });
    }
    // Every distinct text gets one entry, and its recipients add up the recorded counts, with
    // negative counts taken as 0.
    m_texts[size_t(*t)].recipients += qMax<qint64>(0, count);
    // Every send gets a serial, even one that matches nothing, so the same number in two batches
    // counts as two pairs in rates().
    const qint64 send = m_sends++;
    // A send with an unreadable time still adds recipients but matches no replies.
    if (at < 0 || m_replies.empty())
        return;
    qsizetype start = 0;
    // The <= reads the segment after the last comma: "a, b" gives "a" and "b", and empty segments
    // from ",," or a trailing comma are skipped.
    while (start <= numbers.size()) {
        qsizetype end = numbers.indexOf(QLatin1Char(','), start);
        if (end < 0)
            end = numbers.size();
        const QStringView number = numbers.mid(start, end - start).trimmed();
        start = end + 1;
        if (number.isEmpty())
            continue;
        const auto found = m_numbers.constFind(number.toString());
        if (found == m_numbers.constEnd())
            continue;
        const std::vector<int>& replies = m_repliesOf[size_t(*found)];
        // From the first reply at or after the send, scanning while the reply lies within the
        // window: with 72 hours (259200 s), a reply at T+259200 matches a send at T, and one at
        // T+259201 does not.
        auto r = std::lower_bound(replies.begin(), replies.end(), at,
            [this](int reply, qint64 time) { return m_replies[size_t(reply)].at < time; });
        for (; r != replies.end() && m_replies[size_t(*r)].at <= at + m_window; ++r) {
            Reply& reply = m_replies[size_t(*r)];
            // With >=, of two sends in the same second the one added later takes the reply.
            if (at >= reply.sendAt) {
                reply.sendAt = at;
                reply.send = send;
                reply.text = *t;
            }
        }
    }
}

std::vector<TextRate> ReplyMatcher::rates() const
{
    // Counting works on a copy, so rates() stays const and can be called again.
    std::vector<TextRate> texts = m_texts;
    // One count for each send and number that had a reply.
    std::set<std::pair<qint64, int>> replied;
    for (const Reply& reply : m_replies) {
        // Replies with text -1 matched no send; several replies from one number to one send count
        // once.
        if (reply.text >= 0 && replied.insert({ reply.send, reply.number }).second)
            ++texts[size_t(reply.text)].replied;
    }
    std::sort(texts.begin(), texts.end(), [](const TextRate& a, const TextRate& b) {
        // Most recipients first; ties go in text order.
        return a.recipients != b.recipients ? a.recipients > b.recipients : a.text < b.text;
    });
    return texts;
}

// The date part of intime, its first ten characters, is compared as text against ISO dates, so
// both ends of the period are whole days; only rows with the success tag are read.
sql::Statement sendsForRates(const QString& uid, const QDate& from, const QDate& to)
{
    // Walks the day index of send (send_uid_day) over the period.
    return { QStringLiteral("select mobno, num, msg, intime from send where uid = ? and substr(intime, 1, 10) >= ? and "
                            "substr(intime, 1, 10) <= ? and tag = ?"),
        { uid, from.toString(Qt::ISODate), to.toString(Qt::ISODate), QStringLiteral("成功") } };
}

sql::Statement repliesForRates(const QString& uid, const QDate& from, const QDate& to, int windowHours)
{
    // Replies are read up to the end of the last day plus the window, with a negative window taken
    // as 0 hours.
    const QDateTime last = QDateTime(to, QTime(23, 59, 59)).addSecs(qint64(qMax(0, windowHours)) * 3600);
    return { QStringLiteral("select mobno, intime from backsms where uid = ? and ")
            + sql::dateRange(QStringLiteral("intime")),
        { uid, sql::dayStart(from), sql::dateTimeText(last) } };
}

ReplyRates replyRates(QSqlDatabase db, const QString& uid, const QDate& from, const QDate& to, int windowHours,
    const std::function<bool()>& stop)
{
    ReplyRates result;
    ReplyMatcher matcher(qint64(qMax(0, windowHours)) * 3600);
    const sql::Statement replies = repliesForRates(uid, from, to, windowHours);
    // The stop check goes to the fetch too, so a long read can end early and come back not ok.
    const sql::RowSet replyRows = sql::fetchRowSet(db, replies.text, replies.values, stop);
    if (!replyRows.ok) {
        result.error = replyRows.error;
        return result;
    }
    for (int i = 0; i < replyRows.rowCount(); ++i)
        matcher.addReply(replyRows.text(i, 0), secondsOf(replyRows.text(i, 1)));
    const sql::Statement sends = sendsForRates(uid, from, to);
    const sql::RowSet sendRows = sql::fetchRowSet(db, sends.text, sends.values, stop);
    if (!sendRows.ok) {
        result.error = sendRows.error;
        return result;
    }
    for (int i = 0; i < sendRows.rowCount(); ++i) {
        // Stop is asked at rows 0, 65536, 131072 and so on, keeping the check cheap; stopping
        // returns not ok with the error "stopped".
        if (stop && (i & 0xffff) == 0 && stop()) {
            result.error = QStringLiteral("stopped");
            return result;
        }
        const QString numbers = sendRows.text(i, 0);
        matcher.addSend(numbers, sendRows.text(i, 1).toLongLong(), sendRows.text(i, 2), secondsOf(sendRows.text(i, 3)));
    }
    result.texts = matcher.rates();
    result.ok = true;
    return result;
}

} // namespace tandrel::stats
