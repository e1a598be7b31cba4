#pragma once
// The rows of a listing held compactly: the text of every cell as UTF-8, one cell after another, cut
// by the end offsets of the cells. The text is kept in pieces of up to 1 MiB (no cell is cut
// between two), so that it grows without copying what it holds and without room to spare beyond
// the last piece. A hundred thousand records take about the room their text takes; a cell becomes
// a QString only when it is asked for (a grid shows a screenful). Copies share the text and the
// offsets.
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace tandrel::sql {

struct Rows;

class RowSet {
public:
    RowSet() = default;
    explicit RowSet(QStringList columns);

    QStringList columns;
    bool ok = false;
    QString error;

    int rowCount() const { return m_rows; }
    int columnCount() const { return int(columns.size()); }
    // Names are found without regard to case: the server gives them in lower case.
    int columnOf(const QString& field) const
    {
        const int exact = int(columns.indexOf(field));
        if (exact >= 0)
            return exact;
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i).compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    bool isEmpty() const { return m_rows == 0; }

    // The text of one cell; empty outside the rows and columns.
    QString text(int row, int column) const;
    QStringList row(int row) const;

    // Rows are added cell by cell, in column order; a row is complete after columnCount() cells.
    void appendCell(const QString& text);
    void appendCell(QByteArrayView utf8);
    void appendRow(const QStringList& values);
    // Gives back the room the buffers grew into beyond what they hold.
    void squeeze();
    // The bytes the rows take (text and offsets).
    size_t memoryBytes() const;

    static RowSet fromRows(const Rows& rows);

private:
    QList<QByteArray> m_pieces; // the text
    QList<quint32> m_pieceStarts; // where each piece starts in the whole text
    QList<quint32> m_ends; // end offset of each cell in the whole text
    quint32 m_size = 0; // bytes of text
    int m_rows = 0;
    int m_cellsInRow = 0;
};

// Runs a listing and reads every row into a RowSet. `stop` is asked now and then; when it says
// so, the reading ends with what it has (ok false). On a SQLite connection the rows are read
// straight from the engine, on a PostgreSQL one straight from libpq (pgrows.h); values of other
// types than text, bytes, numbers and truth values go through the QtSql driver. Either way a cell holds
// the text of the value the driver gives (null as empty).
RowSet fetchRowSet(QSqlDatabase db, const QString& statement, const QVariantList& values = {},
    const std::function<bool()>& stop = std::function<bool()>());
// The same through the QtSql driver whatever the engine.
RowSet fetchRowSetThroughDriver(QSqlDatabase db, const QString& statement, const QVariantList& values = {},
    const std::function<bool()>& stop = std::function<bool()>());

} // namespace tandrel::sql
