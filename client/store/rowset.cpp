#include "client/store/rowset.h"

#include "client/store/sql.h"

#include <QSqlError>
#include <QSqlRecord>

namespace tandrel::sql {

RowSet::RowSet(QStringList names)
    : columns(std::move(names))
{ }

QString RowSet::text(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return QString();
    const size_t cell = size_t(row) * size_t(columnCount()) + size_t(column);
    const quint32 begin = cell == 0 ? 0 : m_ends[cell - 1];
    return QString::fromUtf8(m_text.constData() + begin, qsizetype(m_ends[cell] - begin));
}

QStringList RowSet::row(int row) const
{
    QStringList out;
    out.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        out << text(row, c);
    return out;
}

void RowSet::appendCell(QByteArrayView utf8)
{
    m_text.append(utf8.data(), utf8.size());
    m_ends.push_back(quint32(m_text.size()));
    if (++m_cellsInRow == columnCount()) {
        m_cellsInRow = 0;
        ++m_rows;
    }
}

void RowSet::appendCell(const QString& text)
{
    appendCell(QByteArrayView(text.toUtf8()));
}

void RowSet::appendRow(const QStringList& values)
{
    for (int c = 0; c < columnCount(); ++c)
        appendCell(c < values.size() ? values.at(c) : QString());
}

void RowSet::squeeze()
{
    m_text.squeeze();
    m_ends.shrink_to_fit();
}

size_t RowSet::memoryBytes() const
{
    return size_t(m_text.capacity()) + m_ends.capacity() * sizeof(quint32);
}

RowSet RowSet::fromRows(const Rows& rows)
{
    RowSet out(rows.columns);
    out.ok = rows.ok;
    out.error = rows.error;
    for (const QStringList& r : rows.rows)
        out.appendRow(r);
    out.squeeze();
    return out;
}

RowSet fetchRowSet(
    QSqlDatabase db, const QString& statement, const QVariantList& values, const std::function<bool()>& stop)
{
    RowSet out;
    QSqlQuery q = run(db, statement, values);
    if (!q.isActive()) {
        out.error = q.lastError().text();
        return out;
    }
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    out = RowSet(names);
    const int n = int(names.size());
    for (int rows = 0; q.next(); ++rows) {
        if (stop && (rows & 1023) == 0 && stop()) {
            out.error = QStringLiteral("stopped");
            return out;
        }
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            out.appendCell(QByteArrayView(v.toString().toUtf8()));
        }
    }
    if (q.lastError().isValid()) {
        out.error = q.lastError().text();
        return out;
    }
    out.squeeze();
    out.ok = true;
    return out;
}

} // namespace tandrel::sql
