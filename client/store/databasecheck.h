#pragma once
// What is wrong with a database file, found before the program relies on it, and the ways out that
// the user is offered: keep the damaged file aside and start anew, or take a checked copy of the
// spare "db.bak". Nothing here deletes a file.
#include <QString>

namespace tandrel {

struct DatabaseHealth {
    enum class State {
        Usable, // an SQLite file that passes its quick check, and may be written
        Missing, // no file yet: a new one is made on first use
        ReadOnly, // usable, but the file or its folder cannot be written: nothing can be stored
        NotADatabase, // garbage, a truncated file, or not SQLite at all
        Damaged, // SQLite, but its quick check fails or it cannot be opened
        NotAFile, // a folder or something else stands under the name
        Empty, // a file of 0 bytes: what a cut during a copy can leave; its records are gone
    };
    State state = State::Usable;
    QString detail; // what SQLite or the file system said, for the log

    bool usable() const { return state == State::Usable || state == State::Missing || state == State::ReadOnly; }
};

// What is wrong with a file, found at the cost of a glance: the header, the size it promises, and
// the engine opening it and reading its tables. A file that was not closed cleanly (its log is
// still beside it) also gets the full quick check, which reads every page.
DatabaseHealth checkDatabaseFile(const QString& path);

// "PRAGMA quick_check" on a file, opened read-only. False for anything that is not a sound SQLite file.
bool passesQuickCheck(const QString& path, QString* detail = nullptr);

// A spare copy may take the place of the database only when it is a regular file (not a link to
// somewhere else) with this program's tables that passes its quick check.
bool spareIsUsable(const QString& spare, QString* detail = nullptr);

// What the user is told about a file that cannot be used or stored into (where it is, what is
// wrong); empty for a usable one.
QString databaseProblemText(const DatabaseHealth& health, const QString& path);

// Moves the damaged file aside as "<name>.damaged-yyyyMMdd-HHmmss" (never over another file),
// with its log files beside it, so that no log of the old file is laid over a new one.
// Returns the new name, empty when it could not be moved.
QString keepDamagedAside(const QString& path);

// Replaces a missing database with a copy of the spare one, after spareIsUsable() passed; the copy
// is synced before it takes the name. The spare copy itself stays. False when it is unusable or
// the copy fails.
bool restoreFromSpare(const QString& spare, const QString& path);

class Dialogs;

// At start, before the program opens its database: a file that cannot be used is reported (what is
// wrong and where) and the user chooses to keep it aside and start with a checked copy of
// "db.bak" beside it, with a new database, or to leave it as it is. A read-only file is reported
// and kept. Returns the health of the file the program goes on with.
DatabaseHealth checkDatabaseAtStart(const QString& path, Dialogs& dialogs);

} // namespace tandrel
