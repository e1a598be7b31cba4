#pragma once
// The address book's statements over `telbook` (every value bound): the listings of a group and of
// a search, saving a contact under the number rule, deleting and moving contacts, deleting a
// group's contacts, and adding the rows of an import in one transaction. No widgets.
#include "client/widgets/recordgridmodel.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tandrel {

namespace addressbook {

// The grid's columns after "选择".
QList<GridColumn> columns();
// The export layout of "Excel导出".
GridExport exportLayout();

// The number rule of a save: digits and at most one ".", neither first nor last. An empty number
// is not refused here (the save refuses it as a failure).
bool isValidNumber(const QString& mobno);

// Every contact of the user (group 0), or those filed directly in a group.
RecordQuery listQuery(const QString& uid, qint64 group);
// Contacts of the user whose name (or number) holds the keyword, from every group. An empty
// keyword lists every contact that has a value in that column.
RecordQuery searchQuery(const QString& uid, bool byName, const QString& keyword);

struct Contact {
    qint64 id = -1; // -1: a new contact
    QString mobno, tname, othertel, memo;
};

enum class SaveResult { Saved, BadNumber, Failed };
// The messages of a refused save.
QString badNumberMessage(); // "手机号码请输入数字"
QString failedMessage(); // "输入有误!"

// Inserts (id -1; the new id is set) or updates a contact of the user filed in `group`.
// BadNumber or Failed for a contact that cannot be saved as it is; Saved for one that may be.
SaveResult check(const Contact& contact);
SaveResult save(QSqlDatabase db, const QString& uid, qint64 group, Contact& contact, QString* error = nullptr);

// Deletes contacts by id in one transaction: all of them, or (false) none.
bool remove(QSqlDatabase db, const QList<qint64>& ids);
// Files contacts in another group in one transaction: all of them, or (false) none.
bool move(QSqlDatabase db, const QList<qint64>& ids, qint64 group);
// Deletes the user's contacts filed directly in a group (0: those under the root).
bool removeGroupContacts(QSqlDatabase db, const QString& uid, qint64 group);

// Adds imported rows (packed number, name, other contact, note) for the user in one group, in one
// transaction. Returns the number added; -1 when the transaction failed and nothing was added.
int addImported(
    QSqlDatabase db, const QString& uid, qint64 group, const QStringList& packedRows, QString* error = nullptr);
// What the address book tells the user when not every imported row could be stored.
QString importFailedMessage(int added, int total, const QString& error);

} // namespace addressbook
} // namespace tandrel
