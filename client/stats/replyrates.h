#pragma once
// The reply rate of each message text: of the numbers an SMS text was sent to in a period, how many
// replied within a window after it (72 hours unless the user says otherwise). A reply counts for
// the latest send to its number before it, when that send lies within the window; a number that
// replies several times to one send counts once. The records keep each batch's numbers as one
// text, so the sends of the period are read and their numbers matched here, off the window's
// thread.
#include "client/store/dialect.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

namespace tandrel::stats {

struct TextRate {
    QString text;
    qint64 recipients = 0;
    qint64 replied = 0;
    double rate() const { return recipients > 0 ? double(replied) / double(recipients) : 0; }
};

struct ReplyRates {
    bool ok = false;
    QString error;
    std::vector<TextRate> texts; // most recipients first
};

// Seconds of a date-time text "yyyy-MM-dd HH:mm:ss" on a common scale; -1 for other text.
qint64 secondsOf(QStringView text);

// Matches replies to sends. Give every reply first, then the sends (in any order).
class ReplyMatcher {
public:
    explicit ReplyMatcher(qint64 windowSeconds);
    void addReply(const QString& number, qint64 at);
    // numbers: the batch's numbers separated by ","; count: its recipients as recorded.
    void addSend(QStringView numbers, qint64 count, const QString& text, qint64 at);
    std::vector<TextRate> rates() const;

private:
    struct Reply {
        qint64 at;
        int number;
        // The send it counts for so far: the latest within the window before it.
        qint64 sendAt = -1;
        qint64 send = -1;
        int text = -1;
    };
    void sortReplies();

    qint64 m_window;
    bool m_sorted = false;
    QHash<QString, int> m_numbers; // number -> index
    std::vector<std::vector<int>> m_repliesOf; // per number, its replies by time
    std::vector<Reply> m_replies;
    QHash<QString, int> m_textIndex;
    std::vector<TextRate> m_texts;
    qint64 m_sends = 0;
};

// The statements: the period's accepted sends (mobno, num, msg, intime) and the replies that may
// answer them (mobno, intime), up to the window past the period's last day.
sql::Statement sendsForRates(const QString& uid, const QDate& from, const QDate& to);
sql::Statement repliesForRates(const QString& uid, const QDate& from, const QDate& to, int windowHours);

ReplyRates replyRates(QSqlDatabase db, const QString& uid, const QDate& from, const QDate& to, int windowHours,
    const std::function<bool()>& stop = std::function<bool()>());

} // namespace tandrel::stats
