#pragma once
// The send records' operations: the listings of table send by status group or by date range and
// text, the deletion of chosen records, and the numbers of records as they are handed on, saved and
// copied. The window TForm8 only reads its controls and calls these.
#include "client/widgets/recordgridmodel.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tandrel::records {

// The status groups of the tree "组别".
enum class Group { All, Succeeded, Failed, Pending };
// The node captions, in tree order after the root.
QString groupCaption(Group group);
// The first two characters of tag that a group lists ("" for every record).
QString groupFilter(Group group);

// The newest 10000 records of the user.
RecordQuery initialListing(const QString& uid);
// The user's records of a group, newest first.
RecordQuery groupListing(const QString& uid, Group group);
// The user's records from the first second of `from` to the last second of `to` whose text
// contains `text` as typed (nothing is a wildcard), oldest first. An empty text matches every
// record of the range.
RecordQuery searchListing(const QString& uid, const QDate& from, const QDate& to, const QString& text);

// Deletes the user's records with these keys in one transaction, in order. A failure stops the walk;
// the records deleted before it stay deleted. Returns how many were deleted.
int deleteRecords(QSqlDatabase db, const QString& uid, const QStringList& sids);

// The numbers of records (comma-joined in mobno), one a line, in the records' order.
QStringList numberLines(const QStringList& mobnos);
// The numbers of one record as saved and copied: each number on a line ended by CR LF.
QString numbersText(const QString& mobno);
// The file the numbers go to: the chosen name with ".text" appended, whatever it ends in.
QString numbersFileName(const QString& chosen);
// Writes the numbers of one record to a file; false when it cannot be written.
bool saveNumbers(const QString& path, const QString& mobno);

// What "Excel导出" writes.
GridExport exportLayout();
// The shown columns of the list after "选择".
QList<GridColumn> gridColumns();

} // namespace tandrel::records
