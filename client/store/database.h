#pragma once
// The local database file "db.db": its schema, the start-up preparation (compaction and the spare
// copy), and one connection per thread to the same file.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <atomic>

namespace tandrel {

class Database {
public:
    // file: full path of the database file.
    explicit Database(QString file);
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& file() const { return m_file; }

    // The connection of the calling thread, opened on first use; a new, empty file gets every
    // table. A file that is not a database (or is locked) is never overwritten: the connection then
    // fails, and so does every statement on it.
    QSqlDatabase connection();

    // Closes the calling thread's connection; a worker calls it before it ends.
    void closeThreadConnection();

    // How long a statement waits for another connection's lock before it fails; connections
    // opened afterwards take it (tests make a lock fail at once).
    void setBusyTimeoutMs(int ms) { m_busyTimeoutMs = ms; }

    // Creates every table and index that is missing. Returns false when the file is not usable.
    static bool createSchema(QSqlDatabase& db);
    static QStringList tableNames();

private:
    QString m_file;
    QString m_prefix;
    std::atomic<int> m_busyTimeoutMs { 5000 };
};

// Start-up preparation of the program folder's database: compaction of "db.db" into "tmpDB.mdb"
// and back (failures silent), then the spare copy "db.bak" taking the place of a missing "db.db".
void prepareDatabaseFile(const QString& programFolder);

// Compacts a database file in place through folder + "tmpDB.mdb". Failures are silent and leave
// the file as it was.
void CampactAccessDB(const QString& file);

} // namespace tandrel
