#pragma once
// Spreadsheet files for the import tests, written by the tests themselves: .xlsx through
// libxlsxwriter, .xls as a minimal BIFF8 workbook in a compound file, and .csv.
#include <QString>
#include <variant>
#include <vector>

namespace tandrel::test {

// A cell: nothing, a text or a number.
using Cell = std::variant<std::monostate, QString, double>;
using SheetRows = std::vector<std::vector<Cell>>; // from row 1

bool writeXlsx(const QString& path, const SheetRows& rows);
bool writeXls(const QString& path, const SheetRows& rows);
bool writeCsv(const QString& path, const SheetRows& rows, bool gbk = false);

} // namespace tandrel::test
