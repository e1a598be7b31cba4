#pragma once
// A fax task: one document sent to a list of fax numbers through the web service. The estimated
// cost, the checks before sending, the judging of the service's reply, the record in Faxlist, the
// record listing by date and the saving of the number list.
#include "client/tasks/sendtask.h"
#include "common/clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tandrel {

class Database;

// count × the fax unit price, as the hidden cost field holds it.
QString estimatedFaxCost(int count, double price);

struct FaxCheck {
    enum class Focus { None, List, Document };
    QString message;
    Focus focus = Focus::None;
    bool ok() const { return message.isEmpty(); }
};
// In order: no numbers (empty list and a count not above 0); a cost above the balance (equal
// passes); no document.
FaxCheck checkFax(const QString& listText, int count, const QString& cost, double balance, const QString& documentPath);

// The number string sent as faxno: the trimmed list with line feeds as commas, spaces and carriage
// returns removed.
QString faxNumberString(const QString& listText);
// Shown before the document is read and sent.
QString faxStartNotice();

// The service's reply to SendFax: longer than 3 characters once trimmed is the task number;
// otherwise a result code compared as received, and codes without a message show nothing.
struct FaxReply {
    bool accepted = false;
    QString taskNumber;
    QString message; // empty: nothing to show
};
FaxReply judgeFaxReply(const QString& reply);
QString faxSentMessage();

struct FaxRecord {
    QString uid;
    QString taskNumber;
    QString count;
    QString numbers; // the number string; its first 50 characters are stored
    QString recipient;
    QString title;
    QString documentName;
};
bool storeFaxTask(
    Database& database, const FaxRecord& record, QString* error = nullptr, Clock& clock = Clock::system());
// The record's row in the spool, its state `tag`.
SpoolEntry faxTaskEntry(const FaxRecord& record, const QString& tag, const QDateTime& at);

// The records of a user between two days, newest first: fid, snum, fcount, faxno, linkman, subject,
// faxfile, intime.
DatedListing faxRecords(const QString& uid, const QDate& from, const QDate& to);
QStringList faxRecordTitles();
QStringList faxRecordFields();
QStringList faxExportTitles();

// The name proposed when the number list is saved: "待发传真号码" + date and time without ":" +
// ".TXT".
QString faxListFileName(const QDateTime& now);
// Writes the lines of the list, one a line. False with the reason when the file cannot be written.
bool saveFaxList(const QString& path, const QString& listText, QString* error = nullptr);

} // namespace tandrel
