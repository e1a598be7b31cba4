#pragma once
// The other columns of a sheet whose first column holds numbers: the titles of those columns (row
// 1) and, for each number, the cells of its row. Kept compactly for lists of a million numbers:
// every cell in one text with its offsets, and a number of digits looked up as an integer, so that
// a row costs some tens of bytes and no string of its own.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace tandrel {

class SheetColumns {
public:
    explicit SheetColumns(QStringList titles = QStringList());

    // The columns' titles, in the sheet's order.
    const QStringList& titles() const { return m_titles; }
    int columnCount() const { return int(m_titles.size()); }
    // Numbers with a row.
    int size() const { return int(m_digits.size() + m_other.size()); }
    // What the table holds, in bytes (roughly): for the import's bound on what it keeps.
    qint64 heldBytes() const;

    // Adds a number's cells (in titles' order; missing ones empty). The number is trimmed; an empty
    // one adds nothing. A number met again keeps the cells it was first given, except the empty
    // ones, which take the later row's.
    void add(QStringView number, const QStringList& cells);
    // The cell of a column for a number; empty when the number or its cell has none. Valid until
    // the next add().
    QStringView value(QStringView number, int column) const;
    // The same in two steps, for a list read in the sheet's order: the number's row (-1: none),
    // tried first at `hint` (the row after the last one met), and a cell of a row.
    int rowOf(QStringView number, int hint = -1) const;
    QStringView cell(int row, int column) const;

private:
    void setCell(int row, int column, const QString& cell);

    QStringList m_titles;
    QString m_text; // every cell, one after another
    std::vector<quint32> m_cells; // per row and column: start and length in m_text
    std::vector<qint64> m_keys; // per row: its number's integer key, -1 for other numbers
    QHash<qint64, int> m_digits; // numbers of digits (with their length, for leading zeros)
    QHash<QString, int> m_other; // any other number
};

} // namespace tandrel
