#pragma once
// The tables of the store and the kinds of rows its spool keeps, as the features register them.
// The store knows no feature: each feature's operations library adds its tables (with their
// indexes) and its spool kinds here, and registerFeatureTables() (made from client/features.list)
// calls every feature's registration once, before the first store is opened. The schema step, the
// spool and the copy to a server go through what is registered.
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace tandrel {

struct StoredTable {
    QString name;
    // Its increasing key column (a copy to a server numbers new rows on from the largest); empty
    // for a table without one.
    QString key;
    // The statements that make the table and its indexes (or drop indexes they replaced), as both
    // engines take them: %KEY% is the engine's increasing key, %NOW% the local time of the insert
    // in a form that compares as text, %DECIMAL% a decimal. Each runs in every schema step, so
    // each is written to be run again (IF NOT EXISTS).
    QStringList statements;
    // Where the table comes in the copy to a server: lowest first.
    int copyOrder = 0;
    // The schema version that made the table or last changed its statements: a store below it
    // gets the schema step when it is first opened. 0: the base schema's.
    int schemaVersion = 0;
    // Statements for one engine only, run after `statements`: triggers, whose forms differ.
    QStringList fileStatements;
    QStringList serverStatements;
    // A summary the store keeps from other tables by its own triggers: made in the schema step,
    // but neither listed with the stored tables nor copied to a server, whose triggers fill it.
    bool derived = false;
};

class TableRegistry {
public:
    // The program's registry, filled by registerFeatureTables().
    static TableRegistry& program();

    // A table registered again (by name) replaces the earlier one.
    void addTable(StoredTable table);
    // The statement that inserts a spooled row of this kind; its placeholders take the row's values
    // in order. A kind number is the one written into the spool file, so it never changes and is
    // never given to another row; 8 and 9 are the spool's own (SpoolEntry::Kind).
    void addSpoolKind(quint8 kind, QString insertStatement);

    // In the order of registration.
    const std::vector<StoredTable>& tables() const { return m_tables; }
    // The table names in copy order (summaries the store derives left out).
    QStringList tableNames() const;
    // The key column of a table, empty when it has none or is not registered.
    QString keyOf(const QString& table) const;
    // Empty for a kind that is not registered.
    QString spoolInsert(quint8 kind) const;
    bool hasSpoolKind(quint8 kind) const { return m_spoolKinds.count(kind) > 0; }
    // The highest schema version a table asks for, and at least `base`.
    int schemaVersion(int base) const;

private:
    std::vector<StoredTable> m_tables;
    std::map<quint8, QString> m_spoolKinds;
};

// Registers every feature's tables and spool kinds into TableRegistry::program(), once; later calls
// do nothing. Defined from client/features.list in the library tandrel_features.
void registerFeatureTables();

} // namespace tandrel
