#pragma once
// Moving the records of a database file into a store on a server, for a desk that joins a team:
// every table of the program, copied with its keys in one transaction, the counts checked on both
// sides before the commit. The file is only read (opened read-only) and stays as it was.
#include "client/store/storesettings.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace tandrel {

struct StoreCopyResult {
    bool ok = false;
    QString error; // why nothing was copied
    std::vector<std::pair<QString, qint64>> copied; // rows of each table, as counted on both sides
};

// Copies the file's tables into the server's store, which must be empty (a second copy would put
// every record in twice). progress is told each table as it is done.
StoreCopyResult copyStoreTo(const QString& file, const StoreSettings& server,
    const std::function<void(const QString& table, qint64 rows)>& progress = {});

} // namespace tandrel
