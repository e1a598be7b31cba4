#pragma once
// Bringing the records of a database file into a store on a server, for a desk that joins a team:
// every table of the program in one transaction, the counts checked before the commit. Into an
// empty table the rows go with their keys; into one that holds rows already, they take new keys,
// and the groups of the address book and of the phrases new IDs above the server's, their
// contacts, phrases and subgroups following them. A file brought in once is recorded on the server
// by a key of its content (table merged_sources): bringing it in again adds nothing. The file is
// only read (opened read-only) and stays as it was.
#include "client/store/storesettings.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace tandrel {

struct StoreCopyResult {
    bool ok = false;
    QString error; // why nothing was copied
    std::vector<std::pair<QString, qint64>> copied; // rows of each table, as counted on both sides
    // The same content was brought in before (at broughtInAt): nothing was added this time.
    bool alreadyBroughtIn = false;
    QString broughtInAt;
    QByteArray sourceKey; // the content's key, in hexadecimal
};

// Brings the file's tables into the server's store. progress is told each table as it is done.
StoreCopyResult copyStoreTo(const QString& file, const StoreSettings& server,
    const std::function<void(const QString& table, qint64 rows)>& progress = {});

// The key of a database file's content: every table of the program, row by row in the order they
// were added, whatever the file's pages look like. The same rows give the same key.
QByteArray storeContentKey(QSqlDatabase source, QString* error = nullptr);

} // namespace tandrel
