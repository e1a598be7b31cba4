#pragma once
// The replies inbox's operations: the fetch from the service's replies page, the reading of its
// answer, the storing of replies in table backsms, and the listings joined with the user's own
// address book. The window TForm6 only reads its controls and calls these.
#include "client/store/listing.h"
#include "common/http.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tandrel {
class Database;
}

namespace tandrel::replies {

struct Reply {
    QString mobno;
    QString msg;
    QString msp;
    QString intime; // "yyyy-MM-dd HH:mm:ss"
};

struct ParsedAnswer {
    bool nothing = false; // the answer says there is nothing to fetch
    std::vector<Reply> replies;
    int skipped = 0; // records that could not be read
};

// Reads the replies page's answer as it arrives, record by record, so that an answer of any length
// is read without being held whole. Records are cut at "<br>" and "/" (and at control characters,
// a quoted record running to its closing quote), fields at "|" (number, text, port, time); "^"
// stands for a space. A record with fewer than four fields, or longer than kMaxRecordBytes, is
// skipped and the walk goes on; a time that cannot be read is replaced by `arrived` (the service's
// text is logged). An answer that starts with "|" or holds none says there is nothing to fetch.
class AnswerReader {
public:
    static constexpr qsizetype kMaxRecordBytes = 16 * 1024;

    // charset: the answer's declared character set; without one each record is read as UTF-8
    // when it is valid UTF-8, else as GBK.
    AnswerReader(const QDateTime& arrived, QString charset, std::function<void(Reply&&)> onReply);
    void feed(QByteArrayView bytes);
    // The answer is whole: its last record goes out.
    void finish();

    bool nothing() const { return m_nothing || !m_sawBar; }
    int skipped() const { return m_sawBar ? m_skipped : 0; }

private:
    enum class State { Between, Field, Quoted, QuoteSeen };
    void take(char c);
    void between(char c);
    void append(char c);
    void endRecord();

    QDateTime m_arrived;
    QString m_charset;
    std::function<void(Reply&&)> m_onReply;
    State m_state = State::Between;
    QByteArray m_record;
    bool m_tooLong = false;
    QByteArray m_tag; // the start of a "<br>" that a piece ended in
    bool m_started = false;
    qsizetype m_bom = 0; // bytes of a leading UTF-8 byte order mark seen
    bool m_nothing = false;
    bool m_sawBar = false;
    int m_skipped = 0;
};

// The whole of an answer at once, as the reader above reads it.
ParsedAnswer parseAnswer(const QString& answer, const QDateTime& arrived);
// A time as the service writes it, in the store's form; empty when it cannot be read.
QString readTime(const QString& text);

// The replies page of the account.
QString repliesUrl(const QString& serviceHost, const QString& uid, const QString& pwd);

struct FetchOutcome {
    enum class Kind { Nothing, Stored, Failed };
    Kind kind = Kind::Failed;
    int received = 0; // replies of this answer
    int stored = 0; // replies that went into the database (those kept from an earlier fetch included)
    int waiting = 0; // replies kept in the spool until the database takes them
    int lost = 0; // replies that could be kept nowhere
    QString error; // why the fetch failed
    QString storeError; // why replies wait or were lost
    int optedOut = 0; // numbers this fetch put on the opt-out list
};

// One fetch: posts to the replies page and reads the answer as it arrives. Each reply is first kept
// in the spool beside the database (synced), then the spool is moved into the database: replies
// that the database cannot take yet (locked, full) wait there for the next fetch or start. A reply
// whose whole text is one of `optOutWords` (optout::isOptOutReply) puts its sender on the opt-out
// list with its time and text; when the store refuses that, it waits in the spool with the replies
// and is listed by the move that takes them. Runs on any thread (it uses that thread's connection and closes it).
FetchOutcome fetchReplies(Database& database, const QString& serviceHost, const QString& uid, const QString& pwd,
    const QDateTime& arrived, const HttpOptions& http, const QStringList& optOutWords = {});
// Puts the senders of the replies that opt out on the user's list; how many numbers were added.
// The replies the store refused (locked, busy) go to `refused` when given.
int listOptOuts(QSqlDatabase db, const QString& uid, const std::vector<Reply>& replies, const QStringList& optOutWords,
    std::vector<Reply>* refused = nullptr);
// Stores replies for the user in one transaction; returns how many went in (0 when the transaction
// failed).
int storeReplies(QSqlDatabase db, const QString& uid, const std::vector<Reply>& replies, QString* error = nullptr);
// What the replies window tells the user about replies that did not reach the database; empty when
// every reply of the fetch went in.
QString storeMessage(const FetchOutcome& outcome);

enum class SearchMode { Number, Text };
// The user's replies, newest first, with the contact's name from the user's own address book.
RecordQuery baseListing(const QString& uid);
// Those whose number (or text) contains the search text as typed; an empty text matches all.
RecordQuery searchListing(const QString& uid, SearchMode mode, const QString& text);
// Deletes one reply of the user; false with the reason when it could not be deleted.
bool deleteReply(QSqlDatabase db, const QString& uid, const QString& bid, QString* error = nullptr);

GridExport exportLayout();
QList<GridColumn> gridColumns();

} // namespace tandrel::replies
