#pragma once
// The SMS send job: checks the input and the balance, posts the numbers to the gateway in batches
// of 5000, records each batch in table `send` and reports every step as a log line. It works on a
// snapshot of the send window's values and runs without a window. A batch's record is first kept
// in the spool beside the database (synced), then moved into the database: in the pause after the
// batch, or, without pauses, once a second and at the job's end. The number list is only emptied
// when every record is kept.
#include "client/sms/personalise.h"
#include "client/store/spool.h"
#include "common/http.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tandrel {

class Clock;
class Database;
class Job;

// The window's values when the job starts, as the window shows them.
struct SendInput {
    QString numbers; // the number list
    QString message; // the cleaned text
    QString count; // number count N
    QString parts; // parts per recipient P
    QString balance; // the balance shown
    QString price; // the SMS unit price
    bool scheduled = false;
    QDate date;
    QString hour;
    QString minute;
    QString uid;
    QString pwd;
    QString serviceHost;
    // A text naming fields ("{姓名}") is filled in for each number when this is on: from `sheet`
    // when the numbers came with one, else from the user's address book, read on the job's thread.
    // Numbers with the same text go out together in batches; each batch is recorded with its text.
    struct Personal {
        bool enabled = false;
        RenderOptions render; // missing values, fallbacks and the account's characters per SMS
        std::shared_ptr<const FieldLookup> sheet;
    } personal;
};

// Where the job's results go. Called on the job's thread.
class SendSink {
public:
    virtual ~SendSink() = default;
    virtual void log(const QString& line) = 0;
    virtual void setBalance(const QString& balance) = 0;
    virtual void clearNumbers() = 0;
    // The job stopped early: the list keeps only these numbers (one a line), those not posted.
    virtual void keepNumbers(const QString& numbers) { Q_UNUSED(numbers); }
};

struct SendOptions {
    HttpOptions http; // the time limit after which a batch counts as not delivered
    int pauseMs = 1000; // after each batch, so the gateway sees at most one request a second
    int batchSize = 5000;
    // How a batch reaches the gateway; PostForm when empty (the benchmark measures without a network).
    std::function<PostResult(const QString& url, const QStringList& fields, const HttpOptions& http)> post;
};

struct SendResult {
    // NotRecorded: a record could be kept nowhere, and the job stopped before the next batch.
    enum class End { EmptyInput, LowBalance, Refused, Completed, Stopped, Error, NotRecorded };
    End end = End::Error;
    int accepted = 0; // numbers in accepted batches
    int posted = 0; // batches posted
    int leftOut = 0; // numbers left out because they are on the opt-out list
    int skipped = 0; // numbers of a personal text left out for a missing field
};

class SendJob {
public:
    SendJob(SendInput input, Database& database, Clock& clock, SendSink& sink, SendOptions options = SendOptions());

    SendResult run();
    // The same as a background job (BackgroundJobs): the job's stop ends it after the batch in
    // flight, whose post runs to its answer and is recorded, and the pause after each batch is the
    // job's sleep, cut short by a stop.
    SendResult run(const Job& job);
    // Ends the job after the batch in flight; posted batches stay recorded.
    void requestStop() { m_stop = true; }

    // The send time field: date, hour and minute as "2009-7-23 12:05:00"; empty when not scheduled.
    static QString sendTime(const SendInput& input);
    // The form fields of one batch, values encoded.
    static QStringList formFields(const SendInput& input, const QString& numbers, const QString& time);
    // The entries of a number list that its batches post, in the list's order.
    static QStringList postedNumbers(const QString& list);
    // The log line for a reply that refuses a batch.
    static QString refusalLine(const QString& reply);
    // The state of a batch's record while its answer is unknown (the run ended while it was out).
    static QString unknownTag();
    // What a personal send tells about the numbers it left out for a missing field.
    static QString skippedLine(int skipped);
    // The last log line of a job stopped because a record could be kept nowhere.
    static QString notRecordedLine(bool diskFull);

private:
    SendResult runChecked();
    QString cleanedNumbers() const;
    // Whether the text names fields of the personal lookup (the sheet's columns or the address book's).
    bool isPersonal() const;
    // A personal text: each number's text is filled in first. Batches of up to batchSize numbers
    // take the texts in turn, a post per text; each batch is announced and recorded once, with its
    // text, or with the text as written when it holds several.
    SendResult runPersonal(SendResult result, double balance, double price, const QString& time);
    // The pause after a post (the gateway takes at most one request a second); cut short by a stop.
    void pause();
    // Takes the numbers on the user's opt-out list out of the input and tells how many; returns
    // that count.
    int leaveOutOptedOut();
    // Keeps a batch's record, synced in the spool (or, when the spool cannot be written, in the
    // database), and tells the user when it is kept nowhere or waits because the database refused.
    // intent: the batch's open intent, settled by the record (empty: none could be written).
    void record(int batch, const QString& numbers, int count, const QString& tag, const QString& intent);
    SpoolEntry recordEntry(const QString& numbers, int count, const QString& tag) const;
    // Moves what waits in the spool into the database; false when it must wait longer. The batches
    // that went into the spool since the last move are told as waiting when it fails.
    bool moveSpool();
    // At every end of the job: the records that wait are moved in or reported as waiting.
    void finishRecords();
    bool stopping() const;

    SendInput m_input;
    Database& m_database;
    Clock& m_clock;
    SendSink& m_sink;
    SendOptions m_options;
    std::atomic<bool> m_stop { false };
    bool m_waiting = false; // records wait in the spool: the database did not take them
    // Batches (number, count) whose records are in the spool and not yet moved in.
    std::vector<std::pair<int, int>> m_unmoved;
    QDateTime m_lastMove;
    bool m_lost = false; // a record could be kept nowhere
    bool m_diskFull = false; // for want of room
    QString m_storeError;
    const Job* m_runner = nullptr;
    QStringList m_skipped; // numbers left out for a missing field
    QString m_personalList; // the list a personal send's numbers point into
};

} // namespace tandrel
