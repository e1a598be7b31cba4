// The spreadsheet readers and the import rules over .xlsx, .xls and .csv files the tests write.
#include "client/numbers/numberimport.h"
#include "client/sheets/sheetcolumns.h"
#include "client/sheets/sheetreader.h"
#include "tests/support/sheetfixtures.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <zip.h>

using namespace tandrel;
using test::Cell;

namespace {

// Builds a QString from a UTF-8 source literal, so the Chinese titles and names in these tests
// reach the readers unchanged.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Row 1 holds a number; a 9-digit text, a number cell, an empty first cell (the address book's
// stop row), then a padded 11-digit text and a row with an empty cell between filled ones.
test::SheetRows sample()
{
    // Expected results traced from these rows: row 1 is the title row, so 13800000001 is never
    // imported. Sms keeps 13800138000 and the trimmed 13900000000 but drops the 9-digit text,
    // while Voice keeps it. The address book reads only rows 2 and 3, stopping at the empty first
    // cell.
    return {
        { 13800000001.0, s("姓名"), s("其它"), s("备注") },
        { s("123456789"), s("张三"), s("qq 1"), s("a,\"b\"") },
        { 13800138000.0, s("李四") },
        { Cell {}, s("空号码") },
        { s(" 13900000000 "), s("王五"), Cell {}, s("m") },
    };
}

using Writer = bool (*)(const QString&, const test::SheetRows&);
// Adapts writeCsv to the Writer signature; the false argument keeps the file in UTF-8.
bool csvUtf8(const QString& p, const test::SheetRows& r)
{
    return test::writeCsv(p, r, false);
}
// Same rows written with the GBK flag set, so the reader has to handle a non-UTF-8 text file.
bool csvGbk(const QString& p, const test::SheetRows& r)
{
    return test::writeCsv(p, r, true);
}

// One way of writing the sheet: name labels failures through SCOPED_TRACE, file is the name
// created in the temporary folder, and write produces it.
struct Format {
    const char* name;
    const char* file;
    Writer write;
};
// Both CSV entries use in.csv, which works only because each loop pass gets its own TempFolder.
const Format kFormats[] = {
    { "xlsx", "in.xlsx", &test::writeXlsx },
    { "xls", "in.xls", &test::writeXls },
    { "csv", "in.csv", &csvUtf8 },
    { "csv-gbk", "in.csv", &csvGbk },
};

} // namespace

TEST(NumberImport, EveryTargetOverEveryFormat)
{
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        // A fresh folder per format, so a file from an earlier pass is never read by a later one.
        test::TempFolder dir;
        const QString path = dir.file(format.file);
        ASSERT_TRUE(format.write(path, sample()));

        const ImportOutcome sms = readImport(path, ImportTarget::Sms);
        ASSERT_TRUE(sms.ok) << sms.error.toStdString();
        // Fails if the title row's number leaks in or the padded text is not trimmed.
        EXPECT_EQ(sms.numberLines(), QStringList({ "13800138000", "13900000000" }));

        const ImportOutcome voice = readImport(path, ImportTarget::Voice);
        ASSERT_TRUE(voice.ok);
        EXPECT_EQ(voice.numberLines(), QStringList({ "123456789", "13800138000", "13900000000" }));

        // Row 3 has only two cells, so its missing third and fourth fields must come back as empty
        // strings, not be dropped.
        const ImportOutcome book = readImport(path, ImportTarget::AddressBook);
        ASSERT_TRUE(book.ok);
        ASSERT_EQ(book.lines.size(), 2);
        EXPECT_EQ(unpackContactRow(book.lines[0]), QStringList({ "123456789", s("张三"), "qq 1", "a,\"b\"" }));
        EXPECT_EQ(unpackContactRow(book.lines[1]), QStringList({ "13800138000", s("李四"), "", "" }));
    }
}

// Any unrecognised name falls back to AddressBook; the loop checks that each target's own name
// maps back to it.
TEST(NumberImport, TargetNames)
{
    EXPECT_EQ(importTargetFromName("form3"), ImportTarget::Sms);
    EXPECT_EQ(importTargetFromName("form12"), ImportTarget::Voice);
    EXPECT_EQ(importTargetFromName("form4"), ImportTarget::AddressBook);
    EXPECT_EQ(importTargetFromName("whatever"), ImportTarget::AddressBook);
    for (ImportTarget t : { ImportTarget::Sms, ImportTarget::Voice, ImportTarget::AddressBook })
        EXPECT_EQ(importTargetFromName(importTargetName(t)), t);
}

// Scientific notation expands to plain digits, and "1.38e+10" gives 13800000000, the stored value
// rather than any longer original. Text that is not a number passes through unchanged.
TEST(NumberImport, NumbersReadAsTheirDigits)
{
    const struct {
        const char* stored;
        const char* text;
    } cases[] = {
        { "13800138000", "13800138000" },
        { "1.3800138E10", "13800138000" },
        { "1.38e+10", "13800000000" },
        { "12.5", "12.5" },
        { "0.1", "0.1" },
        { "1E-3", "0.001" },
        { "abc", "abc" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberText(QString::fromLatin1(c.stored)), QString::fromLatin1(c.text)) << c.stored;
    // Whole doubles print with no decimal point or exponent; fractions keep only their significant
    // digits.
    EXPECT_EQ(numberText(13800138000.0), "13800138000");
    EXPECT_EQ(numberText(-7.0), "-7");
    EXPECT_EQ(numberText(2.25), "2.25");
}

// The file starts with a byte-order mark and a title row "t". Row 2 holds a comma and doubled
// quotes inside quotes, a newline inside quotes, and a four-byte UTF-8 character. The ",," row has
// an empty first cell.
TEST(NumberImport, CsvFieldsQuotedAcrossLinesAndWithBom)
{
    test::TempFolder dir;
    const QString path = dir.file("q.csv");
    test::writeFile(path,
        "\xEF\xBB\xBF"
        "t\r\n13800000000,\"Li, \"\"Big\"\"\",\"two\nlines\",\xF0\x9F\x98\x80\r\n,,\r\n13900000000,x\r\n");
    const ImportOutcome book = readImport(path, ImportTarget::AddressBook);
    ASSERT_TRUE(book.ok);
    ASSERT_EQ(book.lines.size(), 1);
    EXPECT_EQ(unpackContactRow(book.lines[0]), QStringList({ "13800000000", "Li, \"Big\"", "two\nlines", s("😀") }));
    // Voice reads past the empty-first-cell row that stops the address book, so it also finds
    // 13900000000.
    EXPECT_EQ(readImport(path, ImportTarget::Voice).numberLines(), QStringList({ "13800000000", "13900000000" }));
}

// Each case must return ok false with a message: plain text under spreadsheet names, half of a
// valid zip, a short file starting with fixed header bytes then filler, an empty file, a missing
// file and an empty path.
TEST(NumberImport, BrokenFilesFailWithoutCrashing)
{
    test::TempFolder dir;
    ASSERT_TRUE(test::writeXlsx(dir.file("good.xlsx"), sample()));
    const QByteArray good = test::readFile(dir.file("good.xlsx"));
    test::writeFile(dir.file("text.xlsx"), "13800000000\n13900000000\n");
    test::writeFile(dir.file("text.xls"), "13800000000\n");
    test::writeFile(dir.file("cut.xlsx"), good.left(good.size() / 2));
    test::writeFile(dir.file("ole.xls"), QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, 'x'));
    test::writeFile(dir.file("empty.xlsx"), QByteArray());
    for (const char* name : { "text.xlsx", "text.xls", "cut.xlsx", "ole.xls", "empty.xlsx", "missing.xlsx", "" }) {
        SCOPED_TRACE(name);
        // An empty name stands for a null QString path.
        const ImportOutcome out = readImport(*name ? dir.file(name) : QString(), ImportTarget::Sms);
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(out.error.isEmpty());
    }
}

TEST(NumberImport, ZipBombFailsAndTheLongestCellImports)
{
    test::TempFolder dir;
    // A row that inflates past any sensible size.
    {
        int err = 0;
        // The archive holds a single sheet entry whose one cell is 48 << 20 = 50,331,648 digits.
        zip_t* z = zip_open(QFile::encodeName(dir.file("bomb.xlsx")).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_TRUE(z);
        static std::string xml = "<worksheet><sheetData><row r=\"2\"><c t=\"inlineStr\"><is><t>"
            + std::string(48u << 20, '1') + "</t></is></c></row></sheetData></worksheet>";
        // With freep 0, libzip does not take the buffer and reads it when zip_close runs, so xml
        // must still be alive then.
        zip_source_t* src = zip_source_buffer(z, xml.data(), xml.size(), 0);
        ASSERT_GE(zip_file_add(z, "xl/worksheets/sheet1.xml", src, 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    const ImportOutcome bomb = readImport(dir.file("bomb.xlsx"), ImportTarget::Sms);
    EXPECT_FALSE(bomb.ok);

    // A cell of 4096 characters is the longest taken, from a workbook as from a text file; one more
    // refuses the file.
    const int longest = ImportBounds().cellCharacters;
    // Both sizes are written to the same file name, each write replacing the last.
    for (const char* file : { "big.xlsx", "big.csv" }) {
        for (const int size : { longest, longest + 1 }) {
            const QString big(size, QLatin1Char('n'));
            const test::SheetRows rows { { s("t") }, { s("13800000000"), big } };
            ASSERT_TRUE(QString(file).endsWith("xlsx") ? test::writeXlsx(dir.file(file), rows)
                                                       : test::writeCsv(dir.file(file), rows));
            const ImportOutcome book = readImport(dir.file(file), ImportTarget::AddressBook);
            // One character over the limit refuses the whole file and keeps no lines; the cell is
            // never cut short.
            if (size > longest) {
                EXPECT_FALSE(book.ok) << file;
                EXPECT_TRUE(book.lines.isEmpty()) << file;
                continue;
            }
            ASSERT_TRUE(book.ok) << file << ": " << book.error.toStdString();
            ASSERT_EQ(book.lines.size(), 1);
            // At the limit the long name survives whole as field 1 of the contact row.
            EXPECT_EQ(unpackContactRow(book.lines[0]).at(1), big) << file;
        }
    }
}

TEST(NumberImport, StopKeepsWhatWasRead)
{
    test::TempFolder dir;
    test::SheetRows rows { { s("t") } };
    // Numbers 13800000000 through 13800004999, under the title row "t".
    for (int i = 0; i < 5000; ++i)
        rows.push_back({ QString::number(13800000000LL + i) });
    ASSERT_TRUE(test::writeXlsx(dir.file("many.xlsx"), rows));
    int asked = 0;
    QList<int> percents;
    const ImportOutcome out = readImport(
        dir.file("many.xlsx"), ImportTarget::Sms, [&] { return ++asked == 3; }, [&](int p) { percents << p; });
    EXPECT_TRUE(out.stopped);
    EXPECT_FALSE(out.ok);
    // A stopped import is not ok but keeps the rows already read, with count equal to the lines
    // kept and the first row first.
    EXPECT_GT(out.count, 0);
    EXPECT_LT(out.count, 5000);
    EXPECT_EQ(out.numberLines().size(), out.count);
    EXPECT_EQ(out.numberLines().first(), "13800000000");

    percents.clear();
    // An empty stop callback never stops the read; progress must end at exactly 100.
    const ImportOutcome all = readImport(dir.file("many.xlsx"), ImportTarget::Sms, {}, [&](int p) { percents << p; });
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.count, 5000);
    EXPECT_EQ(all.numberLines().size(), 5000);
    EXPECT_EQ(all.numberLines().last(), "13800004999");
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
}

// Expected from these rows: titles drop the untitled third column and the second 姓名, and " 单位 " is
// trimmed. 12345 is too short to import. The cell holding two numbers stays one line, but both
// numbers are keyed to its row, which gives 13800000001, 13800000002, 13800000003 and 13800138000
// as the four keys behind size() == 4.
TEST(NumberImport, SmsListKeepsTheTitledColumnsByNumber)
{
    // Titles in row 1: an untitled column and a title met again are not fields.
    const test::SheetRows rows {
        { s("号码"), s("姓名"), Cell {}, s(" 单位 "), s("姓名") },
        { s("13800000001"), s("张三"), s("x"), s("一厂"), s("again") },
        { s("12345"), s("too short"), Cell {}, s("none") },
        { s("13800000002,13800000003"), Cell {}, Cell {}, s("二厂") },
        { 13800138000.0, s("李四") },
    };
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        test::TempFolder dir;
        const QString path = dir.file(format.file);
        ASSERT_TRUE(format.write(path, rows));
        const ImportOutcome sms = readImport(path, ImportTarget::Sms);
        ASSERT_TRUE(sms.ok) << sms.error.toStdString();
        EXPECT_EQ(sms.numberLines(), QStringList({ "13800000001", "13800000002,13800000003", "13800138000" }));
        ASSERT_TRUE(sms.columns);
        EXPECT_EQ(sms.columns->titles(), QStringList({ s("姓名"), s("单位") }));
        EXPECT_EQ(sms.columns->size(), 4);
        // Index 0 is the 姓名 column and index 1 the 单位 column, in title order.
        EXPECT_EQ(sms.columns->value(u"13800000001", 0), s("张三"));
        EXPECT_EQ(sms.columns->value(u"13800000001", 1), s("一厂"));
        EXPECT_EQ(sms.columns->value(u"13800000003", 1), s("二厂"));
        // An empty cell under a title gives an empty value for that number.
        EXPECT_TRUE(sms.columns->value(u"13800000002", 0).isEmpty());
        EXPECT_EQ(sms.columns->value(u"13800138000", 0), s("李四"));
        // The rejected 12345 row contributes no values.
        EXPECT_TRUE(sms.columns->value(u"12345", 1).isEmpty());
    }
    // A sheet with no titled column beside the numbers brings none.
    test::TempFolder dir;
    const QString path = dir.file("plain.csv");
    // A sheet with only the number column leaves columns null.
    ASSERT_TRUE(csvUtf8(path, { { s("号码") }, { s("13800000001") } }));
    const ImportOutcome plain = readImport(path, ImportTarget::Sms);
    ASSERT_TRUE(plain.ok);
    EXPECT_FALSE(plain.columns);
}
