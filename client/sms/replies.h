#pragma once
// The replies inbox's operations: the fetch from the service's replies page, the reading of its
// answer, the storing of replies in table backsms, and the listings joined with the user's own
// address book. The window TForm6 only reads its controls and calls these.
#include "client/widgets/recordgridmodel.h"
#include "common/http.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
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

// Reads the replies page's answer. Records are cut at "<br>" and "/", fields at "|" (number, text,
// port, time); "^" stands for a space. A record with fewer than four fields is skipped and the walk
// goes on; a time that cannot be read is replaced by `arrived` (the service's text is logged).
ParsedAnswer parseAnswer(const QString& answer, const QDateTime& arrived);
// A time as the service writes it, in the store's form; empty when it cannot be read.
QString readTime(const QString& text);

// The replies page of the account.
QString repliesUrl(const QString& serviceHost, const QString& uid, const QString& pwd);

struct FetchOutcome {
    enum class Kind { Nothing, Stored, Failed };
    Kind kind = Kind::Failed;
    int stored = 0;
    QString error;
};

// One fetch: posts to the replies page, reads the answer and stores the replies for the user.
// Runs on any thread (it uses that thread's connection).
FetchOutcome fetchReplies(Database& database, const QString& serviceHost, const QString& uid, const QString& pwd,
    const QDateTime& arrived, const HttpOptions& http);
// Stores replies for the user in one transaction; returns how many went in.
int storeReplies(QSqlDatabase db, const QString& uid, const std::vector<Reply>& replies);

enum class SearchMode { Number, Text };
// The user's replies, newest first, with the contact's name from the user's own address book.
RecordQuery baseListing(const QString& uid);
// Those whose number (or text) contains the search text as typed; an empty text matches all.
RecordQuery searchListing(const QString& uid, SearchMode mode, const QString& text);
// Deletes one reply of the user.
bool deleteReply(QSqlDatabase db, const QString& uid, const QString& bid);

GridExport exportLayout();
QList<GridColumn> gridColumns();

} // namespace tandrel::replies
