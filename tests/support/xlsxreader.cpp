/*
 * Opens an .xlsx archive with libzip, pulls sheet 1, the styles and the shared strings out of it,
 * and parses them with pugixml into a Sheet of cells keyed by reference. readStyles turns the
 * styles part into one Style per cellXfs entry, so a cell's s attribute indexes it directly.
 * readSheet1 copies that font, size and four-side-thin flag onto each cell, and formattedRange
 * works only on those copied values.
 */
#include "tests/support/xlsxreader.h"

#include <QFile>
#include <pugixml.hpp>
#include <vector>
#include <zip.h>

namespace tandrel::test {

namespace {

// Reads one archive member whole; a missing or unopenable member gives an empty string, and a
// failed read shrinks the buffer to zero.
std::string entry(zip_t* archive, const char* name)
{
    zip_stat_t st;
    if (zip_stat(archive, name, 0, &st) != 0)
        return {};
    zip_file_t* f = zip_fopen(archive, name, 0);
    if (!f)
        return {};
    std::string out(st.size, '\0');
    const zip_int64_t n = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    out.resize(n < 0 ? 0 : size_t(n));
    return out;
}

struct Style {
    QString font;
    double size = 0;
    bool thin = false;
};

std::vector<Style> readStyles(const std::string& xml)
{
    pugi::xml_document doc;
    doc.load_string(xml.c_str());
    const pugi::xml_node sheet = doc.child("styleSheet");
    std::vector<Style> fonts;
    for (pugi::xml_node f : sheet.child("fonts").children("font"))
        fonts.push_back({ QString::fromUtf8(f.child("name").attribute("val").value()),
            f.child("sz").attribute("val").as_double(), false });
    std::vector<bool> borders;
    for (pugi::xml_node b : sheet.child("borders").children("border")) {
        // A border counts as thin only when all four sides carry style thin; one other or missing
        // side clears it.
        bool thin = true;
        for (const char* side : { "left", "right", "top", "bottom" })
            thin = thin && std::string(b.child(side).attribute("style").value()) == "thin";
        borders.push_back(thin);
    }
    std::vector<Style> xfs;
    for (pugi::xml_node xf : sheet.child("cellXfs").children("xf")) {
        // at() throws std::out_of_range when an xf names a font or border the lists lack.
        Style s = fonts.at(xf.attribute("fontId").as_uint());
        s.thin = borders.at(xf.attribute("borderId").as_uint());
        xfs.push_back(s);
    }
    return xfs;
}

} // namespace

QString Sheet::formattedRange() const
{
    int maxRow = 0;
    QChar maxColumn;
    for (const auto& [ref, cell] : cells) {
        if (cell.font != QStringLiteral("宋体") || cell.size != 10 || !cell.thinBorders)
            continue;
        // Only the first character is taken as the column, so references are read as single-letter
        // columns; matching cells at B3 and C2 give A1:C3.
        const QChar column = ref.at(0);
        const int row = ref.mid(1).toInt();
        if (maxColumn.isNull() || column > maxColumn)
            maxColumn = column;
        maxRow = qMax(maxRow, row);
    }
    return maxRow ? QStringLiteral("A1:") + maxColumn + QString::number(maxRow) : QString();
}

Sheet readSheet1(const QString& xlsxPath)
{
    Sheet sheet;
    int err = 0;
    zip_t* archive = zip_open(QFile::encodeName(xlsxPath).constData(), ZIP_RDONLY, &err);
    if (!archive)
        return sheet;
    const std::string sheetXml = entry(archive, "xl/worksheets/sheet1.xml");
    const std::vector<Style> styles = readStyles(entry(archive, "xl/styles.xml"));
    std::vector<QString> shared;
    pugi::xml_document sst;
    const std::string sstXml = entry(archive, "xl/sharedStrings.xml");
    // The shared strings part may be absent; only an si's direct t child is read, and each entry
    // keeps its position for the s-typed cells below.
    if (!sstXml.empty() && sst.load_string(sstXml.c_str())) {
        for (pugi::xml_node si : sst.child("sst").children("si"))
            shared.push_back(QString::fromUtf8(si.child("t").text().get()));
    }
    zip_close(archive);

    pugi::xml_document doc;
    if (sheetXml.empty() || !doc.load_string(sheetXml.c_str()))
        return sheet;
    const pugi::xml_node ws = doc.child("worksheet");
    sheet.dimension = QString::fromUtf8(ws.child("dimension").attribute("ref").value());
    for (pugi::xml_node row : ws.child("sheetData").children("row")) {
        for (pugi::xml_node c : row.children("c")) {
            SheetCell cell;
            const std::string type = c.attribute("t").value();
            if (type == "inlineStr")
                cell.text = QString::fromUtf8(c.child("is").child("t").text().get());
            else if (type == "s")
                cell.text = shared.at(c.child("v").text().as_uint());
            else
                cell.text = QString::fromUtf8(c.child("v").text().get());
            // A cell without an s attribute reads as 0 and takes the first style; an index past
            // the styles leaves the font empty and the size 0.
            const unsigned s = c.attribute("s").as_uint();
            if (s < styles.size()) {
                cell.font = styles[s].font;
                cell.size = styles[s].size;
                cell.thinBorders = styles[s].thin;
            }
            sheet.cells[QString::fromUtf8(c.attribute("r").value())] = cell;
        }
    }
    // ok is set only once sheet 1 has parsed; a missing archive or sheet returns ok false with no
    // cells.
    sheet.ok = true;
    return sheet;
}

} // namespace tandrel::test
