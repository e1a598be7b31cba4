#pragma once
// The progress of one fax or voice task: what the service's log page says about each number of
// the task, kept in a table of its own (faxlog for faxes, vlog for voice tasks). One set of
// operations serves both; a ProgressTable names the page, the table and its number column.
#include "client/service/reply.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "common/backgroundjob.h"
#include "common/clock.h"
#include "common/http.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tandrel {

class Database;

struct ProgressTable {
    QString table; // "faxlog" or "vlog"
    QString numberColumn; // "faxno" or "vno"
    QString pagePath; // the log page, up to and including "?uid="
    SpoolEntry::Kind spoolKind; // how its rows wait in the spool
};
ProgressTable faxProgressTable();
ProgressTable voiceProgressTable();

// One number's progress, as a log item carries it (fields 2 to 5).
struct ProgressItem {
    QString number;
    QString duration;
    QString cost;
    QString status;
    bool operator==(const ProgressItem& other) const
    {
        return number == other.number && duration == other.duration && cost == other.cost && status == other.status;
    }
};

// A log page's body cut into items.
struct ProgressReply {
    // The body had 5 characters or fewer: nothing is stored and the list is not read again.
    bool ignored = false;
    // The items up to the first malformed one.
    QList<ProgressItem> items;
    // An item with fewer than six fields ended the reading.
    bool malformed = false;
};

// Items end with "\"; whatever follows the last "\" is not an item. Fields are cut at "|" with
// spaces carried through the cut as "^" and turned back afterwards.
ProgressReply parseProgressReply(const QString& body);

// Reads a log page as it arrives, item by item, so that a page of any length is read without being
// held whole, by the rules of parseProgressReply: items are cut at "\" (and at control characters,
// an item that starts with a quote running to its closing quote), the piece after the last cut is
// not an item, and the first item with fewer than six fields ends the items. An item longer than
// kMaxItemBytes is skipped and counted, and the reading goes on.
class ProgressReader {
public:
    static constexpr qsizetype kMaxItemBytes = 4 * 1024;

    // charset: the page's declared character set; without one each item is read as UTF-8 when it
    // is valid UTF-8, else as GBK.
    ProgressReader(QString charset, std::function<void(ProgressItem&&)> onItem);
    void feed(QByteArrayView bytes);
    // The page is whole.
    void finish();

    // After finish: the trimmed page had 5 characters or fewer.
    bool ignored() const { return m_ignored; }
    bool malformed() const { return m_malformed; }
    int items() const { return m_items; }
    int skipped() const { return m_skipped; } // items over kMaxItemBytes
    qint64 bytes() const { return m_offset; }

private:
    enum class State { Start, Between, Field, Quoted, QuoteSeen, After };
    enum class Code { Auto, Paired, Single };
    void take(char c);
    void between(char c);
    void after(char c);
    void startItem();
    void append(char c);
    bool cutsHere() const;
    void endItem();
    void holdItem();
    void confirmHeld();
    void readItem(const QByteArray& bytes, bool tooLong);

    static constexpr qsizetype kHeadBytes = 32;

    QString m_charset;
    Code m_code = Code::Auto;
    std::function<void(ProgressItem&&)> m_onItem;
    State m_state = State::Start;
    QByteArray m_item;
    bool m_tooLong = false;
    QByteArray m_held; // an item that ended without a "\", until something shows it is not the last
    bool m_heldTooLong = false;
    bool m_holding = false;
    bool m_spacesHeld = false; // an item of spaces ended without a "\" after the held one
    bool m_gbkLead = false; // the last byte of the item opens a two-byte GBK character
    int m_utf8Pending = 0; // continuation bytes the item's last UTF-8 character still needs
    bool m_utf8Bad = false; // the item is no valid UTF-8
    qint64 m_offset = 0;
    qint64 m_first = -1; // the page's first and last bytes above 32
    qint64 m_last = -1;
    QByteArray m_head; // the page's bytes from the first above 32, up to kHeadBytes
    bool m_ignored = false;
    bool m_malformed = false;
    int m_items = 0;
    int m_skipped = 0;
};

// The address of one poll: page + uid + "&pwd=" + pwd + "&snum=" + task + "&o=" + the time, each
// value trimmed and passed through queryValue (client/service/reply.h).
QString progressPageUrl(const QString& serviceHost, const ProgressTable& table, const QString& uid, const QString& pwd,
    const QString& taskNumber, const QDateTime& now);

// The listing of a task's stored rows, newest first; bind the trimmed task number.
QString progressListing(const ProgressTable& table);
// The grid's columns (title, field) and the export's fields under "号码", "通话时长", "消费", "状态".
QList<QPair<QString, QString>> progressColumns(const ProgressTable& table);
QStringList progressExportTitles();
QStringList progressExportFields(const ProgressTable& table);

sql::Rows listProgress(Database& database, const ProgressTable& table, const QString& taskNumber);

// Adds one row per item, in order; every item received becomes a new row, repeats included. The
// service hands each item out once: the rows go through the database's spool (Spool::keep), so a
// locked or full database only delays them, and the rows that waited there go in with them.
// Returns how many rows were kept, in the database or the spool: all of them or none.
int storeProgress(Database& database, const ProgressTable& table, const QString& taskNumber,
    const QList<ProgressItem>& items, Spool::Kept* where = nullptr, Clock& clock = Clock::system());

// What one poll did.
struct PollResult {
    bool relisted = false; // rows holds the task's rows as they are now
    int stored = 0; // rows kept, in the database or waiting in its spool
    bool waiting = false; // the page's rows wait in the spool: the database did not take them yet
    bool refused = false; // the page's rows could be kept neither in the database nor in the spool
    int skipped = 0; // items of the page over their bound, not stored
    bool cutShort = false; // the page broke off after it had begun: items after the break may be lost
    QString error; // why it broke off
    sql::Rows rows;
};

// What the user is told of a poll's page: items over their bound, a page that broke off; empty
// when there is nothing to tell. (Rows that the database refuses are told as every store failure.)
QString progressProblem(const PollResult& result);

// One poll, on a worker thread: read the page as it arrives and store its items a batch at a time
// (the service hands each out once, so those read before a break are kept), then read the task's
// rows again. A short body, an unreachable page or a malformed item end the poll without reading
// the rows again (the items before a malformed one stay stored).
struct ProgressPoll {
    Database* database = nullptr;
    ProgressTable table;
    QString url;
    QString taskNumber;
    HttpOptions http;
    Clock* clock = nullptr; // stamps the rows; the system's clock when none
    PollResult operator()(Job& job) const;
};

} // namespace tandrel
