#pragma once
// The spool beside "db.db": rows the service has handed over or charged for (fetched replies and
// progress rows, the records of accepted batches and tasks) are appended here and synced to the disk before anything
// else can fail, and moved into the database afterwards. A row in the spool survives a locked or
// full database, a crash of the program and a power cut; the next start, send or fetch moves it in.
//
// The file is a header (a magic and the file's generation, 16 random bytes) followed by entries,
// each its payload's length and CRC-32 (both 4 bytes, little-endian) and the payload. Only the end
// of the file can be torn by a cut: reading stops at the first entry that is short or does not
// match its checksum, and the next append writes over it. A move inserts the entries and notes the
// generation and the offset it reached in the same transaction, so a crash between the commit and
// the emptying of the file never inserts a row twice.
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <map>
#include <vector>

namespace tandrel {

class Database;

struct SpoolEntry {
    // What the entry becomes: one row of a table, its columns fixed by the kind.
    enum class Kind : quint8 {
        SendRecord = 1,
        Reply = 2,
        MmsTask = 3,
        FaxTask = 4,
        VoiceTask = 5,
        FaxProgress = 6,
        VoiceProgress = 7
    };
    Kind kind = Kind::SendRecord;
    // The row's values in the kind's column order (texts, whole numbers or null).
    QVariantList values;

    // send: uid, mobno, num, msg, tag, intime
    static SpoolEntry sendRecord(const QString& uid, const QString& mobno, int num, const QString& msg,
        const QString& tag, const QString& intime);
    // backsms: uid, mobno, msg, msp, intime
    static SpoolEntry reply(
        const QString& uid, const QString& mobno, const QString& msg, const QString& msp, const QString& intime);
    // mms_list: uid, snum, mobcount, mobno, title, coutent, mmsfiles, tag, intime
    // Faxlist: uid, snum, fcount, tmoney, faxno, linkman, subject, faxfile, tag, intime
    // vlist: uid, snum, mode, fcount, vno, tmoney, vtxt, vfile, tag, intime
    // faxlog: snum, faxno, flong, tmoney, tag, intime; vlog: snum, vno, flong, tmoney, tag, intime

    // The statement that inserts an entry of a kind; its placeholders take `values` in order.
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

    // Appends entries and syncs them to the disk. False (with the reason) when they could not be
    // kept: nothing of them is then in the file.
    bool append(const std::vector<SpoolEntry>& entries, QString* error = nullptr);

    // The complete entries waiting in the file, oldest first (a torn tail is left out).
    std::vector<SpoolEntry> pending() const;

    struct Moved {
        bool ok = true; // false: the database took nothing (locked, full, not usable); the entries wait
        int moved = 0; // rows inserted by this move
        std::map<SpoolEntry::Kind, int> movedByKind;
        int waiting = 0; // entries still in the spool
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
    static Kept keep(
        Database& database, const std::vector<SpoolEntry>& entries, bool move = true, QString* error = nullptr);

    // The name of the table in which a move notes how far it got.
    static QString markTable();

private:
    QString m_path;
};

} // namespace tandrel
