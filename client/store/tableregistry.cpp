/*
 * Holds the program's registered tables and spool kinds. Tables sit in a vector in registration
 * order, unique by name; spool kinds sit in a map from kind number to insert statement. The schema
 * step, the spool and the copy to a server read them back through lookups that walk these two
 * containers.
 */
#include "client/store/tableregistry.h"

#include "common/logging.h"

#include <algorithm>

namespace tandrel {

TableRegistry& TableRegistry::program()
{
    static TableRegistry registry;
    return registry;
}

void TableRegistry::addTable(StoredTable table)
{
    // Matched by name only; a replacement keeps the earlier table's place in registration order.
    auto same
        = std::find_if(m_tables.begin(), m_tables.end(), [&](const StoredTable& t) { return t.name == table.name; });
    if (same != m_tables.end())
        *same = std::move(table);
    else
        m_tables.push_back(std::move(table));
}

void TableRegistry::addSpoolKind(quint8 kind, QString insertStatement)
{
    // emplace keeps an existing entry, so the same statement registered twice is harmless and the
    // first one stays.
    auto [at, added] = m_spoolKinds.emplace(kind, insertStatement);
    if (!added && at->second != insertStatement) {
        // Two rows under one number would be read back into the wrong table.
        qCCritical(lcStore) << "spool kind" << kind << "is registered twice for different rows";
        Q_ASSERT_X(false, "TableRegistry::addSpoolKind", "a spool kind registered twice");
    }
}

QStringList TableRegistry::tableNames() const
{
    std::vector<const StoredTable*> ordered;
    for (const StoredTable& table : m_tables) {
        if (!table.derived)
            ordered.push_back(&table);
    }
    // Stable, so tables with equal copyOrder keep registration order: A(1), B(0), C(1) gives B, A,
    // C.
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const StoredTable* a, const StoredTable* b) { return a->copyOrder < b->copyOrder; });
    QStringList out;
    for (const StoredTable* table : ordered)
        out << table->name;
    return out;
}

QString TableRegistry::keyOf(const QString& table) const
{
    for (const StoredTable& t : m_tables) {
        if (t.name == table)
            return t.key;
    }
    return QString();
}

QString TableRegistry::spoolInsert(quint8 kind) const
{
    const auto at = m_spoolKinds.find(kind);
    return at == m_spoolKinds.end() ? QString() : at->second;
}

int TableRegistry::schemaVersion(int base) const
{
    int version = base;
    for (const StoredTable& table : m_tables)
        version = std::max(version, table.schemaVersion);
    return version;
}

} // namespace tandrel
