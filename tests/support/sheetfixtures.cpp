/*
 * Builds spreadsheet files from SheetRows for the import tests. writeXlsx hands the cells to
 * libxlsxwriter. writeXls assembles a BIFF8 workbook stream in memory, as a globals part and one
 * sheet part made of type-length-data records with little-endian integers. It then wraps that
 * stream in a compound file with one FAT sector, one directory sector and the stream from sector
 * 2. writeCsv writes comma-separated text, and empty cells are skipped in both spreadsheet formats
 * but become empty fields in CSV.
 */
#include "tests/support/sheetfixtures.h"

#include "client/sheets/sheetreader.h"
#include "common/text.h"

#include <QFile>
#include <cstring>
#include <xlsxwriter.h>

namespace tandrel::test {

namespace {
// The tests read .xls files through the reader program of this build, not one beside the test.
const bool kXlsReaderOfThisBuild = [] {
    // The lambda runs during static initialization of this file, so the reader program is set
    // before any test reads an .xls file.
    XlsReaderSettings settings;
    settings.program = QStringLiteral(TANDREL_XLSREAD);
    setXlsReader(settings);
    return true;
}();
} // namespace

bool writeXlsx(const QString& path, const SheetRows& rows)
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const Cell& cell = rows[r][c];
            if (const QString* s = std::get_if<QString>(&cell))
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), s->toUtf8().constData(), nullptr);
            else if (const double* d = std::get_if<double>(&cell))
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), *d, nullptr);
        }
    }
    workbook_add_worksheet(wb, "second"); // only the first sheet is read
    return workbook_close(wb) == LXW_NO_ERROR;
}

namespace {

void u16(QByteArray& b, quint16 v)
{
    // Low byte first: u16(b, 0x0600) appends 0x00 and then 0x06, and u32 builds on it in the same
    // way.
    b.append(char(v & 0xff)).append(char(v >> 8));
}
void u32(QByteArray& b, quint32 v)
{
    u16(b, quint16(v & 0xffff));
    u16(b, quint16(v >> 16));
}
void record(QByteArray& stream, quint16 type, const QByteArray& data)
{
    u16(stream, type);
    u16(stream, quint16(data.size()));
    stream += data;
}
QByteArray bof(quint16 kind)
{
    QByteArray d;
    u16(d, 0x0600);
    u16(d, kind);
    u16(d, 0x0DBB);
    u16(d, 0x07CC);
    u32(d, 0);
    u32(d, 6);
    return d;
}
QByteArray utf16(const QString& s)
{
    QByteArray b;
    for (QChar ch : s)
        u16(b, ch.unicode());
    return b;
}

// The BIFF8 workbook stream: globals (code page, formats, fonts, cell formats, the sheet, the
// shared strings) and one sheet of text and number cells.
QByteArray workbookStream(const SheetRows& rows)
{
    // Texts are gathered in the same row and column order in which the cells are written below, so
    // the nth text cell refers to string n. A repeated text is stored again, so both counts in the
    // string table equal the number of text cells.
    std::vector<QString> strings;
    for (const auto& row : rows)
        for (const Cell& c : row)
            if (const QString* s = std::get_if<QString>(&c))
                strings.push_back(*s);

    QByteArray globals;
    record(globals, 0x0809, bof(0x0005));
    QByteArray cp;
    u16(cp, 1200);
    record(globals, 0x0042, cp);
    for (int i = 0; i < 5; ++i) {
        QByteArray font;
        u16(font, 200);
        u16(font, 0);
        u16(font, 0x7fff);
        u16(font, 400);
        u16(font, 0);
        font.append(char(0)).append(char(0)).append(char(0)).append(char(0));
        font.append(char(5)).append(char(1)); // name "Arial", UTF-16
        font += utf16("Arial");
        record(globals, 0x0031, font);
    }
    for (int i = 0; i < 16; ++i) {
        QByteArray xf;
        u16(xf, 0);
        u16(xf, 0);
        u16(xf, i < 15 ? 0xfff5 : 0x0001);
        xf += QByteArray(14, '\0');
        record(globals, 0x00E0, xf);
    }
    const QByteArray name = "Sheet1";
    QByteArray sheetEntry;
    u32(sheetEntry, 0); // patched below
    sheetEntry.append(char(0)).append(char(0)).append(char(name.size())).append(char(0)) += name;
    // The 4 skips the record's type and length fields, so this is the offset of the u32 at the
    // start of sheetEntry, which is patched once the size of the globals is known.
    const int boundsheetAt = globals.size() + 4;
    record(globals, 0x0085, sheetEntry);
    QByteArray sst;
    u32(sst, quint32(strings.size()));
    u32(sst, quint32(strings.size()));
    for (const QString& s : strings) {
        u16(sst, quint16(s.size()));
        sst.append(char(1));
        sst += utf16(s);
    }
    record(globals, 0x00FC, sst);
    record(globals, 0x000A, {});

    QByteArray sheet;
    record(sheet, 0x0809, bof(0x0010));
    // columns is the length of the widest row, so rows of unequal length share one bound.
    size_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    QByteArray dim;
    u32(dim, 0);
    u32(dim, quint32(rows.size()));
    u16(dim, 0);
    u16(dim, quint16(columns));
    u16(dim, 0);
    record(sheet, 0x0200, dim);
    quint32 next = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const Cell& cell = rows[r][c];
            QByteArray d;
            u16(d, quint16(r));
            u16(d, quint16(c));
            u16(d, 15);
            if (std::holds_alternative<QString>(cell)) {
                u32(d, next++);
                record(sheet, 0x00FD, d);
            } else if (const double* v = std::get_if<double>(&cell)) {
                char bytes[8];
                std::memcpy(bytes, v, 8);
                d.append(bytes, 8);
                record(sheet, 0x0203, d);
            }
        }
    }
    record(sheet, 0x000A, {});

    // The sheet follows the globals directly, so its offset in the stream is the size of the
    // globals; the loop writes it low byte first over the placeholder.
    const quint32 sheetAt = quint32(globals.size());
    for (int i = 0; i < 4; ++i)
        globals[boundsheetAt + i] = char((sheetAt >> (8 * i)) & 0xff);
    return globals + sheet;
}

} // namespace

bool writeXls(const QString& path, const SheetRows& rows)
{
    QByteArray stream = workbookStream(rows);
    // The directory entry gets the unpadded size; the padding below only fills whole sectors.
    const quint32 streamSize = quint32(stream.size());
    // At least the mini-stream cut-off, so the stream lives in ordinary sectors.
    if (stream.size() < 4096)
        stream += QByteArray(4096 - stream.size(), '\0');
    // For example, a 5000-byte stream is padded to 5120 bytes, which is 10 sectors of 512.
    stream += QByteArray((512 - stream.size() % 512) % 512, '\0');
    const quint32 streamSectors = quint32(stream.size() / 512);
    // A 512-byte FAT sector holds 128 four-byte entries, which must cover the FAT and directory
    // sectors plus every stream sector.
    if (2 + streamSectors > 128)
        return false; // one FAT sector is enough for the fixtures

    QByteArray header;
    header += QByteArray::fromHex("d0cf11e0a1b11ae1");
    header += QByteArray(16, '\0');
    u16(header, 0x003E);
    u16(header, 0x0003);
    u16(header, 0xFFFE);
    u16(header, 9);
    u16(header, 6);
    header += QByteArray(6, '\0');
    u32(header, 0); // directory sectors (version 3)
    u32(header, 1); // FAT sectors
    u32(header, 1); // first directory sector
    u32(header, 0);
    u32(header, 4096);
    u32(header, 0xFFFFFFFE); // no mini FAT
    u32(header, 0);
    u32(header, 0xFFFFFFFE); // no DIFAT sectors
    u32(header, 0);
    u32(header, 0); // the FAT is sector 0
    while (header.size() < 512)
        u32(header, 0xFFFFFFFF);

    QByteArray fat;
    u32(fat, 0xFFFFFFFD);
    u32(fat, 0xFFFFFFFE);
    // Stream sector i is file sector 2 + i, so its entry links to sector 3 + i and the last entry
    // ends the chain. With 10 sectors the entries run from 3 to 11 and then end.
    for (quint32 i = 0; i < streamSectors; ++i)
        u32(fat, i + 1 < streamSectors ? 3 + i : 0xFFFFFFFE);
    while (fat.size() < 512)
        u32(fat, 0xFFFFFFFF);

    // Each entry is 128 bytes, 64 for the name and 64 for the rest, so the four entries fill the
    // single directory sector exactly.
    auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e = utf16(name);
        e += QByteArray(2, '\0');
        // The name length counts the two terminating zero bytes, and an unused entry with no name
        // gets 0.
        const quint16 nameBytes = quint16(e.size());
        e += QByteArray(64 - e.size(), '\0');
        u16(e, name.isEmpty() ? 0 : nameBytes);
        e.append(char(type)).append(char(1));
        u32(e, 0xFFFFFFFF);
        u32(e, 0xFFFFFFFF);
        u32(e, child);
        e += QByteArray(16 + 4 + 16, '\0');
        u32(e, start);
        u32(e, size);
        u32(e, 0);
        return e;
    };
    // The root's child is entry 1, the Workbook stream, which starts at sector 2; the last two
    // entries only fill the sector.
    QByteArray dir = entry("Root Entry", 5, 1, 0xFFFFFFFE, 0);
    dir += entry("Workbook", 2, 0xFFFFFFFF, 2, streamSize);
    dir += entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    dir += entry(QString(), 0, 0xFFFFFFFF, 0, 0);

    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(header + fat + dir + stream);
    return true;
}

bool writeCsv(const QString& path, const SheetRows& rows, bool gbk)
{
    QString text;
    for (const auto& row : rows) {
        QStringList fields;
        for (const Cell& c : row) {
            if (const QString* s = std::get_if<QString>(&c)) {
                QString f = *s;
                // A field that holds a comma, a quote or a line break is quoted with its quotes
                // doubled, so a"b becomes "a""b".
                if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n')))
                    f = QLatin1Char('"') + f.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
                fields << f;
            } else if (const double* d = std::get_if<double>(&c)) {
                // Numbers are written with no decimals, so 12.6 becomes 13.
                fields << QString::number(*d, 'f', 0);
            } else {
                fields << QString();
            }
        }
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(gbk ? toGbk(text) : text.toUtf8());
    return true;
}

} // namespace tandrel::test
