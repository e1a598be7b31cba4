#pragma once
// How the .xls reader, a program of its own, hands the rows of a sheet to the client over a pipe:
// one line a record, fields separated by tabs, a cell's own backslashes, tabs and line breaks
// escaped. The client reads it as outside input: every line is checked, and anything out of shape
// ends the reading.
//   "S" <tab> rows            the sheet is open and has this many rows
//   "R" <tab> row (<tab> cell)*   one row: its number, from 1, and its cells from column 1
//   "E"                       the end of the sheet
//   "F" <tab> reason          the reading failed
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tandrel::sheetpipe {

// The longest line the client takes: four columns of the longest cell a workbook holds (32767
// characters), escaped, with room to spare.
constexpr qsizetype kMaxLine = 2 * 1024 * 1024;

QByteArray startLine(unsigned rows);
QByteArray rowLine(int row, const QStringList& cells);
QByteArray endLine();
QByteArray failureLine(const QString& reason);

// One line read back, without its line feed.
struct Record {
    enum class Kind { Start, Row, End, Failure, Broken };
    Kind kind = Kind::Broken;
    qint64 number = 0; // rows of Start, row number of Row
    QStringList cells; // of Row
    QString text; // the reason of Failure; what is wrong for Broken
};
// `columns`: the most cells a row may have.
Record readLine(const QByteArray& line, int columns);

} // namespace tandrel::sheetpipe
