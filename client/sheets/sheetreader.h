#pragma once
// Reading the first sheet of a spreadsheet file row by row: .xlsx (streamed out of the zip, so
// memory stays flat in the number of rows), .xls (BIFF, through freexl) and .csv (quoted fields,
// UTF-8 or GBK, lines of at most 1 MB). The kind is told by the file's first bytes, so a renamed file is read for what
// it is, and a file that is none of them fails to open. Every cell reads as text; a number cell as its decimal digits
// (13800138000, never 1.38E10). No widgets; used by the number import on a worker.
#include <QString>
#include <QStringList>
#include <memory>

namespace tandrel {

class SheetReader {
public:
    virtual ~SheetReader() = default;

    // The next row of the sheet that the file holds: its number (row 1 is the first) and its
    // cells from column 1, at most `columns` of them; cells missing before a present one are
    // empty. Rows come in increasing order; rows the file leaves out are skipped (they are
    // empty). False at the end of the sheet or on a failure (error() then tells why).
    virtual bool next(int& row, QStringList& cells) = 0;
    // How far the reading has come, 0 to 1.
    virtual double progress() const = 0;

    const QString& error() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }

protected:
    bool fail(const QString& why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }

private:
    QString m_error;
};

// An .xls workbook is read by the program xlsread (BIFF through freexl, a C library), started for
// each file with limits of memory and time; what it writes is checked as outside input. A crash, a
// hang or output out of shape is a failure with its reason, and nothing of that file is kept.
struct XlsReaderSettings {
    QString program; // empty: "xlsread" beside this program
    int timeLimitMs = 60000; // wall time for the whole file (its processor time is held to the same)
#ifdef TANDREL_SANITIZED
    qint64 memoryLimit = 0; // the sanitizers reserve address space far beyond any sensible limit
#else
    qint64 memoryLimit = qint64(1) << 30; // address space, in bytes; 0: none
#endif
};
void setXlsReader(const XlsReaderSettings& settings);
XlsReaderSettings xlsReader();

// Opens the first sheet of a file, keeping the first `columns` columns of each row. Null with a
// reason when the file cannot be read or is not a spreadsheet.
std::unique_ptr<SheetReader> openSheet(const QString& path, int columns, QString* error = nullptr);

// A number as a spreadsheet holds it, written as text: integral values as their digits, others in
// their shortest decimal form.
QString numberText(double value);
// The text of a stored number ("1.3800138E10" -> "13800138000"); other text unchanged.
QString numberText(const QString& stored);

namespace detail {
std::unique_ptr<SheetReader> openXlsx(const QString& path, int columns, QString* error);
std::unique_ptr<SheetReader> openXls(const QString& path, int columns, QString* error);
// The .xls reading itself, in this process: only xlsread calls it. `rows`: the sheet's row count.
std::unique_ptr<SheetReader> openXlsDirect(const QString& path, int columns, QString* error, unsigned* rows);
std::unique_ptr<SheetReader> openCsv(const QString& path, int columns, QString* error);
} // namespace detail

} // namespace tandrel
