#pragma once
// Reads back sheet 1 of a written workbook for the export tests: each cell's text and the font
// and borders of its style.
#include <QString>
#include <map>

namespace tandrel::test {

struct SheetCell {
    QString text;
    QString font;
    double size = 0;
    bool thinBorders = false; // thin on all four sides
};

struct Sheet {
    bool ok = false;
    std::map<QString, SheetCell> cells; // by reference, "A1"
    QString dimension; // the sheet's own idea of its used range
    // The smallest range holding every cell in 宋体 10 with thin borders, as "A1:A5".
    QString formattedRange() const;
};

Sheet readSheet1(const QString& xlsxPath);

} // namespace tandrel::test
