#pragma once
// The pieces of statement text that differ between the two engines the store runs on: the SQLite
// file beside the program and a PostgreSQL server shared by a team. Every such piece is here, one
// function per piece, written once for each engine; the rest of the program's statements are the
// same on both. No piece ever carries a value: values are bound parameters.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tandrel::sql {

enum class Engine { Sqlite, Postgres };

// A statement with the values it binds, in order.
struct Statement {
    QString text;
    QVariantList values;
};

class Dialect {
public:
    explicit Dialect(Engine engine)
        : m_engine(engine)
    { }

    Engine engine() const { return m_engine; }
    bool isServer() const { return m_engine == Engine::Postgres; }
    // The Qt driver of the engine.
    QString driver() const;

    // Schema: a key the store assigns on insert, increasing; the moment of the insert as
    // "yyyy-MM-dd HH:mm:ss" text (both engines keep date-times as text of that form, so the date
    // ranges and the listings are the same on both); a charge column, which takes any text.
    QString identityKey() const;
    QString insertMoment() const;
    QString decimal() const;

    // "the value occurs in the column" (case-sensitive), for one bound value.
    QString contains(const QString& column) const;
    // The column matches a pattern of '%' and '_' with '\' as escape, without regard to the case
    // of letters, for one bound value.
    QString like(const QString& column) const;
    // The column starts with a value of `length` characters.
    QString prefix(const QString& column, int length) const;
    // The number a charge column holds, for sums: a charge that is no number counts 0. (The file
    // keeps a charge as a number where it is one; the server keeps the service's text.)
    QString chargeNumber(const QString& column) const;
    // The first n rows of a listing, put at its end.
    QString top(int n) const;
    // "column >= ? and column <= ?" over the date-time text.
    QString dateRange(const QString& column) const;
    // " order by ..." giving rows in the order they were added, for a table without a key of its own
    // (the tree tables): SQLite's row numbers; on the server the node IDs, which are handed out
    // increasing.
    QString insertionOrder(const QString& idColumn) const;

    // Opens a transaction that writes: on SQLite it takes the file's write lock at once (a
    // deferred one could fail halfway when another connection writes first).
    QString beginWrite() const;
    // Run inside a write transaction before reads that decide what it writes (the next tree node
    // ID, the rows of a branch, whether a parent is still there): other writers of the table wait
    // until the commit; readers do not. Empty where beginWrite() already holds such a lock.
    QString lockTable(const QString& table) const;

    // The spool's mark of how far a move got: the table, keeping or replacing the mark of one
    // spool file (generation, upto, spool), and removing that spool's older marks. On a server
    // several clients' spools share the table, so only the marks of the same spool are removed.
    QString markTableDefinition(const QString& table) const;
    Statement markUpsert(const QString& table, const QString& generation, qint64 upto, const QString& spool) const;
    Statement markPrune(const QString& table, const QString& generation, const QString& spool) const;

    // A row when a table of that name exists (bind the name).
    QString tableExists() const;
    // The column names of a table in their order, one row each (bind the table's name).
    QString columnsOf() const;
    // After rows were copied in with their own keys, the key a new row gets starts above them.
    QString resetIdentity(const QString& table, const QString& column) const;

    // A group tree's node IDs on the server come from one sequence for the whole store: a role
    // that sees only its own login names' rows cannot tell the largest ID in the table. The
    // sequence's name (empty on the file, where the largest ID is read), and the statements of the
    // schema step that make it and set it past every ID the table holds (none on the file).
    QString treeIdSequence(const QString& table) const;
    QStringList treeIdSchema(const QString& table, const QString& idColumn) const;

private:
    Engine m_engine;
};

const Dialect& dialectOf(Engine engine);
// The dialect of a connection's engine.
const Dialect& dialectOf(const QSqlDatabase& db);
// The engine of the store in use in this program; the windows' statements are built for it. The
// store sets it when it is made (a program has one store), tests when they switch engines.
const Dialect& dialect();
void useEngine(Engine engine);

} // namespace tandrel::sql
