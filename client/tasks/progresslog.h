#pragma once
// The progress of one fax or voice task: what the service's log page says about each number of
// the task, kept in a table of its own (faxlog for faxes, vlog for voice tasks). One set of
// operations serves both; a ProgressTable names the page, the table and its number column.
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "common/backgroundjob.h"
#include "common/http.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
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

// The address of one poll: page + uid + "&pwd=" + pwd + "&snum=" + task + "&o=" + the time.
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
    const QList<ProgressItem>& items, Spool::Kept* where = nullptr);

// What one poll did.
struct PollResult {
    bool relisted = false; // rows holds the task's rows as they are now
    int stored = 0; // rows kept, in the database or waiting in its spool
    bool waiting = false; // the page's rows wait in the spool: the database did not take them yet
    bool refused = false; // the page's rows could be kept neither in the database nor in the spool
    sql::Rows rows;
};

// One poll, on a worker thread: fetch the page, store its items, read the task's rows again. A
// short body, an unreachable page or a malformed item end the poll without reading the rows
// again (the items before a malformed one stay stored).
struct ProgressPoll {
    Database* database = nullptr;
    ProgressTable table;
    QString url;
    QString taskNumber;
    HttpOptions http;
    PollResult operator()(Job& job) const;
};

} // namespace tandrel
