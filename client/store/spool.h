#pragma once
// The spool beside "db.db": rows the service has handed over or charged for (fetched replies and
// progress rows, the records of accepted batches and tasks) are appended here and synced to the disk before anything
// else can fail, and moved into the database afterwards. A row in the spool survives a locked or
// full database, a crash of the program and a power cut; the next start, send or fetch moves it in.
//
// The file is a header (a magic and the file's generation, 16 random bytes) followed by entries,
// each its payload's length and CRC-32 (both 4 bytes, little-endian) and the payload. Only the end
// of the file can be torn by a cut: what follows the last sound entry is left out, and the next
// append writes over it. An entry damaged in the middle of the file (a bad sector, a stray write)
// costs only itself: reading goes on at the next sound entry, and the move that empties the file
// first appends the damaged bytes to "db.spool.damaged" beside it. A move inserts the entries and
// notes the generation and the offset it reached in the same transaction, so a crash between the
// commit and the emptying of the file never inserts a row twice.
//
// A request the service charges for is announced before it is sent: an intent (the row to keep
// when its answer never arrives, its state saying so) is synced first, and the answer settles it
// with the row to keep instead, or with none. An intent of this run that is still open outlives a
// move (it is carried into the emptied file); one that no running job holds any more, such as one
// left by a run that was killed while its request was out, goes in as its own row.
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <map>
#include <optional>
#include <vector>

namespace tandrel {

class Database;

struct SpoolEntry {
    // What the entry becomes: one row of a table, its columns fixed by the kind. The kinds of rows
    // are the features' own (TableRegistry::addSpoolKind), each a number written into the file;
    // the two below are the spool's own and are no rows.
    enum class Kind : quint8 {
        // values: the intent's id, the kind of its row, the row's values (its state: outcome unknown)
        Intent = 8,
        // values: the intent's id, the kind of the row to keep instead (null: none), the row's values
        Settled = 9
    };
    Kind kind {};
    // The row's values in the kind's column order (texts, whole numbers or null).
    QVariantList values;

    // An intent for the row `unknown` and the entry that settles it with `row` (none: no row).
    static SpoolEntry intent(const QString& id, const SpoolEntry& unknown);
    static SpoolEntry settled(const QString& id, const std::optional<SpoolEntry>& row);

    // The statement that inserts an entry of a kind (as registered); its placeholders take `values`
    // in order. Empty for intents and settlements, which are no rows of their own, and for a kind
    // that is not registered.
    static QString insertStatement(Kind kind);
    static int columnCount(Kind kind);

    bool operator==(const SpoolEntry& other) const { return kind == other.kind && values == other.values; }
};

class Spool {
public:
    // The spool of a database file: "db.spool" in the same folder.
    static QString besideDatabase(const QString& databaseFile);

    explicit Spool(QString path);
    explicit Spool(const Database& database);

    const QString& path() const { return m_path; }

    // Where damaged entries are kept aside: "db.spool.damaged", appended to, never written over.
    QString damagedPath() const { return m_path + QStringLiteral(".damaged"); }

    // Appends entries and syncs them to the disk. False (with the reason) when they could not be
    // kept: nothing of them is then in the file. diskFull: the reason is that the disk (or the
    // file's size limit) has no room left.
    bool append(const std::vector<SpoolEntry>& entries, QString* error = nullptr, bool* diskFull = nullptr);

    // The sound entries in the file, oldest first (damaged ones and a torn tail are left out).
    std::vector<SpoolEntry> pending() const;
    // Whether the file may hold entries: cheap (no read), for a look now and then.
    bool mayHoldEntries() const;

    // Announces a charged request: appends an intent for the row `unknown` (synced) and holds it
    // open until settled or abandoned. Returns its id; empty when it could not be written.
    QString openIntent(const SpoolEntry& unknown, QString* error = nullptr, bool* diskFull = nullptr);
    // Lets go of an open intent without an answer: the next move keeps its row as it is.
    void abandonIntent(const QString& id);
    // Whether a request of this run announced here is still out (its job moves the spool after it).
    bool hasOpenIntents() const;

    struct Moved {
        bool ok = true; // false: the database took nothing (locked, full, not usable); the entries wait
        int moved = 0; // rows inserted by this move
        std::map<SpoolEntry::Kind, int> movedByKind;
        int waiting = 0; // rows still in the spool
        int damaged = 0; // damaged stretches of the file left out (kept in damagedPath())
        QString error;
    };
    // Moves every waiting entry into the database in one transaction, then empties the file.
    Moved moveInto(QSqlDatabase db);
    // The same for a database's spool, on the calling thread's connection.
    static Moved moveIn(Database& database);

    // Where rows went: the database, the spool (they go in at a later move), or nowhere.
    enum class Kept { Stored, Spooled, Lost };
    // Keeps rows the service has charged for or handed over: in the database's spool first (synced),
    // then moved into the database unless `move` is false (the caller moves later). When the spool
    // cannot be written, the rows go straight into the database. error: why they wait or are lost.
    static Kept keep(Database& database, const std::vector<SpoolEntry>& entries, bool move = true,
        QString* error = nullptr, bool* diskFull = nullptr);
    // Settles an intent of this run with the row to keep (none: the answer leaves no row), as keep()
    // keeps rows. When the spool cannot be written the row goes straight into the database and the
    // intent is passed over by the moves of this run.
    static Kept settle(Database& database, const QString& id, const std::optional<SpoolEntry>& row,
        QString* error = nullptr, bool* diskFull = nullptr);

    // The name of the table in which a move notes how far it got.
    static QString markTable();

private:
    bool moveAside(const QByteArray& damaged);

    QString m_path;
};

} // namespace tandrel
