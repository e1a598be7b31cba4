/*
 * Keeps each number's cells as start and length pairs into one shared text, and finds a row by an
 * integer key for digit-only numbers or by a string hash for any other number. add() writes the
 * data; rowOf() and cell() read it, and value() chains the two.
 */
#include "client/sheets/sheetcolumns.h"

#include "common/text.h"

#include <optional>

namespace tandrel {

namespace {

// A number of up to 17 digits as one integer that also keeps its length ("0101" is not "101").
std::optional<qint64> digitKey(QStringView number)
{
    if (number.isEmpty() || number.size() > 17)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    // The low five bits hold the length (1 to 17), so "0101" gives 101*32+4 = 3236 and "101" gives
    // 3235. Seventeen nines times 32 still fits in a qint64.
    return value * 32 + number.size();
}

} // namespace

SheetColumns::SheetColumns(QStringList titles)
    : m_titles(std::move(titles))
{ }

qint64 SheetColumns::heldBytes() const
{
    // Characters, offsets, and a hash node per number.
    return 2 * qint64(m_text.size()) + 4 * qint64(m_cells.size()) + 48 * qint64(size());
}

int SheetColumns::rowOf(QStringView number, int hint) const
{
    const QStringView key = trimmedView(number);
    if (const std::optional<qint64> digits = digitKey(key)) {
        // This is a cheap check of the expected row, made before any hash lookup, for a list read
        // in order.
        if (hint >= 0 && size_t(hint) < m_keys.size() && m_keys[size_t(hint)] == *digits)
            return hint;
        return m_digits.value(*digits, -1);
    }
    return m_other.value(key.toString(), -1);
}

QStringView SheetColumns::cell(int row, int column) const
{
    if (row < 0 || column < 0 || column >= m_titles.size())
        return QStringView();
    // Each cell takes two slots. With 3 columns, row 2 column 1 starts at (2*3+1)*2 = 14.
    const size_t at = (size_t(row) * size_t(m_titles.size()) + size_t(column)) * 2;
    return QStringView(m_text).mid(m_cells[at], m_cells[at + 1]);
}

void SheetColumns::setCell(int row, int column, const QString& cell)
{
    const size_t at = (size_t(row) * size_t(m_titles.size()) + size_t(column)) * 2;
    // An overwritten cell leaves its old text in m_text; only its offsets move.
    m_cells[at] = quint32(m_text.size());
    m_cells[at + 1] = quint32(cell.size());
    m_text += cell;
}

void SheetColumns::add(QStringView number, const QStringList& cells)
{
    const QStringView key = trimmedView(number);
    if (key.isEmpty())
        return;
    const int columns = int(m_titles.size());
    int row = rowOf(key);
    if (row < 0) {
        row = size();
        const std::optional<qint64> digits = digitKey(key);
        if (digits)
            m_digits.insert(*digits, row);
        else
            m_other.insert(key.toString(), row);
        // m_keys stays index-aligned with the rows, so that rowOf can test its hint.
        m_keys.push_back(digits ? *digits : -1);
        // New cells start as offset 0 with length 0, an empty view, until setCell fills them.
        m_cells.resize(m_cells.size() + size_t(columns) * 2, 0);
        for (int c = 0; c < columns; ++c)
            setCell(row, c, cells.value(c));
        return;
    }
    for (int c = 0; c < columns; ++c) {
        // Only empty cells take the later row's text, so the first non-empty value wins.
        if (value(key, c).isEmpty() && !cells.value(c).isEmpty())
            setCell(row, c, cells.value(c));
    }
}

QStringView SheetColumns::value(QStringView number, int column) const
{
    return cell(rowOf(number), column);
}

} // namespace tandrel
