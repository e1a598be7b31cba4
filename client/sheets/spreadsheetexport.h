#pragma once
// The one export behind every export button: a title row and the rows of a list written as text
// into sheet 1 of a new .xlsx workbook, formatted in 宋体 size 10 with thin borders, then saved
// where the user chooses.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tandrel {

class Dialogs;

struct ExportTable {
    QStringList titles;
    std::vector<QStringList> rows;
    // Last column of the formatted range ("A1:" + letter + rows + 1); the last title's column when
    // not given. Some exporters format more columns than they fill.
    QChar rangeLetter;
};

// The formatted range of a table, as "A1:d5".
QString exportRange(const ExportTable& table);

// Writes the workbook to a file. Returns false with a reason when the workbook cannot be built.
bool writeWorkbook(const ExportTable& table, const QString& path, QString* error = nullptr);

enum class ExportOutcome { Nothing, Cancelled, Saved, Failed };

// A workbook built into a temporary file, which is removed when the last copy of this goes.
struct BuiltWorkbook {
    std::shared_ptr<const QString> file;
    QString error;
    bool ok() const { return file && error.isEmpty(); }
};

// Builds the workbook into a temporary file: the long part of an export, safe on a background job.
BuiltWorkbook buildWorkbook(const ExportTable& table);

// Offers the save dialog for a built workbook and writes the file there, telling the user how it
// went (a workbook that could not be built is told as a failure). Cancelling writes nothing and
// shows nothing; a failure leaves no file under the chosen name.
ExportOutcome offerWorkbook(Dialogs& dialogs, const BuiltWorkbook& built, const QString& startFolder = QString());

// Builds the workbook and offers it, as the two above.
ExportOutcome exportTable(Dialogs& dialogs, const ExportTable& table, const QString& startFolder = QString());

} // namespace tandrel
