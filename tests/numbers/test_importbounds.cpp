// Files a user may be handed, read by the number import: an .xls reader that crashes, hangs or
// talks nonsense costs its own process only; text files and workbooks out of shape or beyond any
// sensible size are refused with a reason, and nothing of them is handed over.
#include "client/numbers/numberimport.h"
#include "client/sheets/sheetreader.h"
#include "tests/support/sheetfixtures.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <zip.h>

using namespace tandrel;

namespace {

// The 8-byte signature that fakexlsread skips; what follows it in a test file names the
// misbehaviour to act out.
const QByteArray kCompoundFile = QByteArray::fromHex("d0cf11e0a1b11ae1");

// The reader program for the rest of the test, put back afterwards.
class ReaderProgram {
public:
    // Saves the current reader settings, then runs the given program under the given time limit
    // until this object is destroyed.
    explicit ReaderProgram(const QString& program, int timeLimitMs = 60000)
        : m_saved(xlsReader())
    {
        XlsReaderSettings s = m_saved;
        s.program = program;
        s.timeLimitMs = timeLimitMs;
        setXlsReader(s);
    }
    ~ReaderProgram() { setXlsReader(m_saved); }

private:
    // The settings in force before construction, restored by the destructor.
    XlsReaderSettings m_saved;
};

// A zip archive of the given entries, one of which may be made on the fly (`generated` bytes of
// `pattern` repeated between `head` and `tail`) so that a part of hundreds of MB needs no memory.
struct Generated {
    // The entry's bytes are head, then pattern repeated `repeats` times, then tail.
    std::string name, head, pattern, tail;
    size_t repeats = 0;
};

struct GeneratedState {
    // Points at the test's Generated, which must outlive the archive's writing.
    const Generated* g;
    // The read position within the generated bytes; it is reset on each open.
    size_t pos = 0;
};

// A libzip source callback that produces the entry's bytes as they are asked for, so the full
// content is never held in memory. The state is owned by the source and freed on ZIP_SOURCE_FREE.
zip_int64_t generate(void* data, void* out, zip_uint64_t length, zip_source_cmd_t cmd)
{
    auto* state = static_cast<GeneratedState*>(data);
    const Generated& g = *state->g;
    // For "one string of 64 MB": 12 head bytes + 4096 × 16384 pattern bytes + 15 tail bytes = 64
    // MiB + 27.
    const size_t total = g.head.size() + g.pattern.size() * g.repeats + g.tail.size();
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        // Starting again from 0 lets libzip read the entry more than once.
        state->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        auto* to = static_cast<char*>(out);
        const size_t bodyEnd = g.head.size() + g.pattern.size() * g.repeats;
        size_t n = 0;
        // Copies runs from whichever part holds the current position until the buffer is full or
        // the data ends.
        while (n < length && state->pos < total) {
            const size_t p = state->pos;
            const char* from;
            size_t run;
            if (p < g.head.size()) {
                from = g.head.data() + p;
                run = g.head.size() - p;
            } else if (p < bodyEnd) {
                // The offset within the current repeat. With the 27-byte pattern
                // "<si><t>13800000000</t></si>" after the 5-byte "<sst>", position 40 gives (40 −
                // 5) % 27 = 8, so the run is 19 bytes.
                const size_t at = (p - g.head.size()) % g.pattern.size();
                from = g.pattern.data() + at;
                run = g.pattern.size() - at;
            } else {
                from = g.tail.data() + (p - bodyEnd);
                // The tail is the last part, so its run reaches the end of the data.
                run = total - p;
            }
            // Each run is cut to the room left in libzip's buffer.
            run = std::min<size_t>(run, size_t(length) - n);
            std::memcpy(to + n, from, run);
            n += run;
            state->pos += run;
        }
        // A return of 0 once pos reaches total tells libzip the data has ended.
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(out);
        zip_stat_init(st);
        // Reporting the size up front lets libzip know the entry's length before it reads it.
        st->size = total;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        // The state was allocated for this source alone, and libzip sends FREE when it is done
        // with the source.
        delete state;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Lists the commands this callback handles; -1 ends the list.
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        // Every other command is reported as unsupported.
        return -1;
    }
}

// Writes a fresh archive (ZIP_TRUNCATE replaces any old file). libzip reads the sources when
// zip_close writes the archive, so `entries` and `generated` must stay alive through the call, as
// they do by reference.
bool writeZip(const QString& path, const std::vector<std::pair<std::string, std::string>>& entries,
    const Generated* generated = nullptr)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto& [name, content] : entries) {
        // The last argument 0 leaves the buffer owned by `entries`.
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        if (zip_file_add(z, name.c_str(), src, 0) < 0)
            return false;
    }
    if (generated) {
        // The new state passes to the source, which deletes it on FREE.
        zip_source_t* src = zip_source_function(z, generate, new GeneratedState { generated, 0 });
        const zip_int64_t index = zip_file_add(z, generated->name.c_str(), src, 0);
        if (index < 0)
            return false;
        // Deflate at level 1 packs the repetitive generated XML into a small file, so a very large
        // part costs little disk and time.
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    // zip_close is where the archive is written; 0 means it was.
    return zip_close(z) == 0;
}

// Row 1 holds the inline title "t". Callers append rows and usually close sheetData and the
// worksheet; the malformed cases leave those out.
const std::string kSheetHead = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                               "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>t</t></is></c></row>";
// sharedRow(2, "0") gives cell A2 referring to shared string 0. The index is text, so malformed
// values such as "-1" or "1e0" can be written.
std::string sharedRow(int r, const char* index)
{
    return "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" + index
        + "</v></c></row>";
}
// Shared strings 0 and 1, the two numbers used by the workbook cases.
const std::string kStrings = "<sst><si><t>13800000001</t></si><si><t>13800000002</t></si></sst>";

struct Refusal {
    const char* name;
    std::function<bool(const QString&)> write;
    const char* file;
    // Checked with contains, so the wording around it may change.
    const char* reason; // a part of the reason given
};

void expectRefused(const Refusal& c, const QString& path)
{
    // The file is refused for each target in turn, and no target gets any lines, numbers or count
    // from it.
    for (const ImportTarget target : { ImportTarget::Sms, ImportTarget::Voice, ImportTarget::AddressBook }) {
        const ImportOutcome out = readImport(path, target);
        EXPECT_FALSE(out.ok) << c.name;
        EXPECT_TRUE(out.lines.isEmpty() && out.numbers.isEmpty() && out.count == 0)
            << c.name << ": " << out.lines.size() + out.count << " lines handed over";
        EXPECT_TRUE(out.error.contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << out.error.toStdString() << " (wanted " << c.reason << ")";
    }
}

} // namespace

TEST(ContainedXls, AReaderThatFailsCostsItsOwnProcessOnly)
{
    const struct {
        const char* how;
        const char* reason;
        bool needsAddressLimit;
    } cases[] = {
        { "crash", "stopped by a fault", false },
        { "hang", "ran out of time", false },
        { "hog", "stopped by a fault", true },
        { "garbage", "unreadable", false },
        { "cut", "ended early", false },
        { "unterminated", "ended early", false },
        { "disorder", "out of order", false },
        { "beyond", "out of order", false },
        { "columns", "more cells than columns", false },
        { "longline", "too long", false },
        { "badexit", "did not end cleanly", false },
        { "chatter", "did not end cleanly", false },
    };
    test::TempFolder dir;
    // The fake reader gets a 1500 ms limit, so the hanging case ends quickly.
    const ReaderProgram fake(QStringLiteral(TANDREL_FAKE_XLSREAD), 1500);
    for (const auto& c : cases) {
        if (c.needsAddressLimit && xlsReader().memoryLimit == 0)
            continue; // a sanitized build runs the reader without a memory limit
        const QString path = dir.file(QStringLiteral("%1.xls").arg(QLatin1String(c.how)));
        // The file's content is the signature followed by the case's name, which is what
        // fakexlsread reads after its first 8 bytes.
        test::writeFile(path, kCompoundFile + c.how);
        // These files are already written, so the Refusal has no writer.
        expectRefused({ c.how, {}, "", c.reason }, path);
    }
    // The same program reading well is believed.
    test::writeFile(dir.file("good.xls"), kCompoundFile + "good");
    const ImportOutcome good = readImport(dir.file("good.xls"), ImportTarget::Sms);
    ASSERT_TRUE(good.ok) << good.error.toStdString();
    // The good behaviour prints rows 2 and 3, and both numbers come through.
    EXPECT_EQ(good.numberLines(), QStringList({ "13800000001", "13800000002" }));
}

TEST(ContainedXls, TheRealReaderOnAWorkbookThatUpsetsItAndOnAGoodOne)
{
    test::TempFolder dir;
    // Found by fuzzing: freexl's text conversion reads before a stack buffer (the sanitized reader
    // stops on it; the plain one refuses the file).
    const ImportOutcome bad = readImport(QStringLiteral(TANDREL_TEST_DATA "/iconv-underflow.xls"), ImportTarget::Sms);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
    EXPECT_EQ(bad.count, 0);

    // Points the settings at a program that does not exist, so the reader cannot be started.
    const ReaderProgram missing(dir.file("no-such-reader"));
    // A real .xls file holding a title row and one number.
    ASSERT_TRUE(test::writeXls(dir.file("in.xls"), { { QStringLiteral("t") }, { 13800138000.0 } }));
    const ImportOutcome without = readImport(dir.file("in.xls"), ImportTarget::Sms);
    EXPECT_FALSE(without.ok);
    // A reader that cannot be started is reported as missing.
    EXPECT_TRUE(without.error.contains(QStringLiteral("missing"))) << without.error.toStdString();
}

TEST(ImportBounds, LinesOfATextFileAreBounded)
{
    test::TempFolder dir;
    const QByteArray number = "13800000000\n";
    const struct {
        const char* name;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        { "200000 short lines", "t\n" + number.repeated(200000), true },
        // Only the first column is read, and no cell is long: the line is.
        { "a line just under 1 MB", "t\n" + QByteArray("13800000000,").repeated(87381) + "138\n", true },
        { "a line of 64 MB", "t\n" + QByteArray(64 * 1024 * 1024, '1') + "\n", false },
        { "a line of 2 MB at the end without a line feed", "t\n" + QByteArray(2 * 1024 * 1024, '1'), false },
        { "a field quoted across 2 MB of lines", "t\n\"" + number.repeated(200000) + "\"\n", false },
    };
    for (const auto& c : cases) {
        const QString path = dir.file("in.csv");
        test::writeFile(path, c.bytes);
        const ImportOutcome out = readImport(path, ImportTarget::Voice);
        EXPECT_EQ(out.ok, c.accepted) << c.name << ": " << out.error.toStdString();
        if (!c.accepted) {
            EXPECT_EQ(out.count, 0) << c.name;
            // Each refusal hands over nothing and gives the line length as its reason.
            EXPECT_TRUE(out.error.contains(QStringLiteral("longer than"))) << c.name << ": " << out.error.toStdString();
        }
    }
}

TEST(ImportBounds, SharedStringsAreCountedBeforeTheyAreHeld)
{
    test::TempFolder dir;
    // Shared strings far larger than their file: one long string, or millions of tiny ones that
    // would take several times their XML in memory (200 MB of XML from a file of 1 MB).
    const std::string sheet = kSheetHead + sharedRow(2, "0") + "</sheetData></worksheet>";
    const struct {
        const char* name;
        Generated strings;
        bool accepted;
    } cases[] = {
        { "100000 numbers", { "xl/sharedStrings.xml", "<sst>", "<si><t>13800000000</t></si>", "</sst>", 100000 },
            true },
        { "one string of 64 MB",
            { "xl/sharedStrings.xml", "<sst><si><t>", std::string(4096, '1'), "</t></si></sst>", 64u << 8 }, false },
        { "12 million tiny strings", { "xl/sharedStrings.xml", "<sst>", "<si><t>1</t></si>", "</sst>", 12000000 },
            false },
    };
    for (const auto& c : cases) {
        const QString path = dir.file("in.xlsx");
        // Only the shared strings are generated; the small sheet is passed as an ordinary entry.
        ASSERT_TRUE(writeZip(path, { { "xl/worksheets/sheet1.xml", sheet } }, &c.strings)) << c.name;
        const ImportOutcome out = readImport(path, ImportTarget::Voice);
        EXPECT_EQ(out.ok, c.accepted) << c.name << ": " << out.error.toStdString();
        if (c.accepted)
            EXPECT_EQ(out.numberLines(), QStringList({ "13800000000" })) << c.name;
        else
            EXPECT_TRUE(out.error.contains(QStringLiteral("too large"))) << c.name << ": " << out.error.toStdString();
    }
}

TEST(ImportBounds, MalformedFilesAreRefusedNotMisread)
{
    const QByteArray numbers = QByteArray("13800000000\n").repeated(1000);
    // The comma operator makes the writer return true whatever writeFile gives.
    auto file = [](QByteArray bytes) { return [bytes](const QString& p) { return test::writeFile(p, bytes), true; }; };
    // The sharedStrings entry is added only when `strings` is not empty.
    auto workbook = [](std::string sheet, std::string strings) {
        return [sheet, strings](const QString& p) {
            std::vector<std::pair<std::string, std::string>> entries { { "xl/worksheets/sheet1.xml", sheet } };
            if (!strings.empty())
                entries.push_back({ "xl/sharedStrings.xml", strings });
            return writeZip(p, entries);
        };
    };
    QByteArray utf16 = "\xFF\xFE";
    // Each byte gets a zero after it, which with the FF FE mark makes little-endian UTF-16 of the
    // same text.
    for (const char c : QByteArray("t\r\n13800000000\r\n"))
        utf16 += QByteArray(1, c) + '\0';
    const Refusal cases[] = {
        { "an unclosed quote", file("t\n13900000000\n\"13800000000\n" + numbers), "in.csv", "never closed" },
        { "a line of 64 MB", file("t\n" + QByteArray(64 << 20, '1') + "\n"), "in.csv", "longer than" },
        { "UTF-16 with its mark", file(utf16), "in.csv", "UTF-16" },
        { "UTF-16 without its mark", file(utf16.mid(2)), "in.csv", "code 0" },
        { "shared string -1",
            workbook(kSheetHead + sharedRow(2, "1") + sharedRow(3, "-1") + "</sheetData></worksheet>", kStrings),
            "in.xlsx", "shared string" },
        { "shared string past the last",
            workbook(kSheetHead + sharedRow(2, "2") + "</sheetData></worksheet>", kStrings), "in.xlsx",
            "shared string" },
        { "shared string 1e0", workbook(kSheetHead + sharedRow(2, "1e0") + "</sheetData></worksheet>", kStrings),
            "in.xlsx", "shared string" },
        { "no </sheetData>", workbook(kSheetHead + sharedRow(2, "0") + sharedRow(3, "1"), kStrings), "in.xlsx",
            "</sheetData>" },
        { "a row cut short", workbook(kSheetHead + sharedRow(2, "0") + "<row r=\"3\"><c r=\"A3\" t=", kStrings),
            "in.xlsx", "</sheetData>" },
        { "rows after </sheetData>",
            workbook(kSheetHead + "</sheetData>" + sharedRow(2, "0") + "</worksheet>", kStrings), "in.xlsx",
            "after the end" },
        { "no </sst>", workbook(kSheetHead + sharedRow(2, "0") + "</sheetData></worksheet>", "<sst><si><t>1</t></si>"),
            "in.xlsx", "</sst>" },
        // An entry whose compressed data fails to unpack part-way (found by fuzzing: the library's
        // own error text faulted on it).
        { "an entry that fails to unpack",
            [](const QString& p) { return QFile::copy(QStringLiteral(TANDREL_TEST_DATA "/zip-read-error.xlsx"), p); },
            "in.xlsx", "damaged archive" },
    };
    for (const Refusal& c : cases) {
        // Each case gets a fresh folder, so no file is left over from the case before it.
        test::TempFolder dir;
        const QString path = dir.file(QString::fromUtf8(c.file));
        ASSERT_TRUE(c.write(path)) << c.name;
        expectRefused(c, path);
    }
    // The well-formed forms of the same files are read.
    test::TempFolder dir;
    // Rows 2 and 3 refer to strings 1 and 0, and the numbers come back in row order.
    ASSERT_TRUE(workbook(kSheetHead + sharedRow(2, "1") + sharedRow(3, "0") + "</sheetData></worksheet>", kStrings)(
        dir.file("ok.xlsx")));
    EXPECT_EQ(readImport(dir.file("ok.xlsx"), ImportTarget::Sms).numberLines(),
        QStringList({ "13800000002", "13800000001" }));
    // The quoted number is read as one number, so with the 1000 lines the count is 1001.
    test::writeFile(dir.file("ok.csv"), "t\n\"13900000000\"\n" + numbers);
    EXPECT_EQ(readImport(dir.file("ok.csv"), ImportTarget::Sms).count, 1001);
}

namespace {

// A workbook whose rows 2 to rows + 1 hold the shared string 0 (`text`) in their first `columns` cells.
bool sharedStringWorkbook(const QString& path, const std::string& text, int rows, int columns = 1)
{
    // Cell letters come from 'A' + c, which keeps `columns` within A to Z; the tests use 1 and 4.
    std::string sheet = kSheetHead;
    for (int r = 2; r <= rows + 1; ++r) {
        sheet += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < columns; ++c)
            sheet += "<c r=\"" + std::string(1, char('A' + c)) + std::to_string(r) + "\" t=\"s\"><v>0</v></c>";
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    return writeZip(path,
        { { "xl/worksheets/sheet1.xml", sheet },
            { "xl/sharedStrings.xml", "<sst><si><t>" + text + "</t></si></sst>" } });
}

} // namespace

TEST(ImportBounds, ACellLongerThanAnyNumberNameOrNoteRefusesTheFile)
{
    const struct {
        const char* name;
        std::function<bool(const QString&)> write;
        const char* file;
        bool accepted;
    } cases[] = {
        // 8 KB on disk, 2 GB of text once every row has its copy of the string.
        { "one shared string of 1 MiB in 1000 rows",
            [](const QString& p) { return sharedStringWorkbook(p, std::string(1 << 20, '1'), 1000); }, "in.xlsx",
            false },
        { "a line of a million digits",
            [](const QString& p) {
                // The million-digit line comes after a good number, so the whole file is refused,
                // not just that row.
                return test::writeFile(p, "t\n13800000000\n" + QByteArray(1000000, '1') + "\n"), true;
            },
            "in.csv", false },
        { "a title of 100000 characters (row 1 is never read)",
            [](const QString& p) { return test::writeFile(p, QByteArray(100000, 't') + "\n13800000000\n"), true; },
            "in.csv", true },
    };
    for (const auto& c : cases) {
        test::TempFolder dir;
        const QString path = dir.file(QString::fromUtf8(c.file));
        ASSERT_TRUE(c.write(path)) << c.name;
        for (const ImportTarget target : { ImportTarget::Sms, ImportTarget::Voice, ImportTarget::AddressBook }) {
            const ImportOutcome out = readImport(path, target);
            EXPECT_EQ(out.ok, c.accepted) << c.name << " (" << int(target) << "): " << out.error.toStdString();
            if (c.accepted) {
                // Only the row after the title is read, which gives one number or one line.
                EXPECT_EQ(out.count + out.lines.size(), 1) << c.name << " (" << int(target) << ")";
            } else {
                EXPECT_TRUE(out.lines.isEmpty() && out.numbers.isEmpty() && out.count == 0) << c.name;
                EXPECT_TRUE(out.error.contains(QStringLiteral("longer than any number")))
                    << c.name << ": " << out.error.toStdString();
            }
        }
    }
}

TEST(ImportBounds, WhatTheImportHoldsIsBoundedTogether)
{
    // Cells that each pass, in rows whose sum does not (here against a bound of 1 MiB in place of the
    // import's own): a number of 11 digits takes 24 bytes in the list's text, a contact row of four
    // cells of 4000 characters some 32 KB.
    ImportBounds bounds;
    // 1 << 20 = 1048576 bytes. 40000 numbers × 24 = 960000 pass and 50000 × 24 = 1200000 do not. A
    // contact row is 16000 characters, about 32000 bytes: 30 rows stay under the bound and 40 go
    // over it.
    bounds.heldBytes = 1 << 20;
    const struct {
        const char* name;
        ImportTarget target;
        std::string text;
        int rows;
        int columns;
        bool accepted;
    } cases[] = {
        { "40000 numbers", ImportTarget::Voice, "13800138000", 40000, 1, true },
        { "50000 numbers", ImportTarget::Voice, "13800138000", 50000, 1, false },
        { "30 contacts of four long cells", ImportTarget::AddressBook, std::string(4000, 'n'), 30, 4, true },
        { "40 contacts of four long cells", ImportTarget::AddressBook, std::string(4000, 'n'), 40, 4, false },
    };
    for (const auto& c : cases) {
        test::TempFolder dir;
        ASSERT_TRUE(sharedStringWorkbook(dir.file("in.xlsx"), c.text, c.rows, c.columns)) << c.name;
        // The two empty arguments keep their defaults, and only the bounds are replaced.
        const ImportOutcome out = readImport(dir.file("in.xlsx"), c.target, {}, {}, bounds);
        EXPECT_EQ(out.ok, c.accepted) << c.name << ": " << out.error.toStdString();
        if (c.accepted) {
            // Every row is taken, as a number or as an address-book line.
            EXPECT_EQ(out.count + out.lines.size(), c.rows) << c.name;
        } else {
            EXPECT_TRUE(out.lines.isEmpty() && out.numbers.isEmpty() && out.count == 0) << c.name;
            EXPECT_TRUE(out.error.contains(QStringLiteral("more than 1 MB")))
                << c.name << ": " << out.error.toStdString();
        }
    }
}

TEST(ImportBounds, ANumberLongerThanTheEntryFieldTakesIsLeftOut)
{
    // The SMS entry field takes 12 characters, the voice one 15; a number is cut as the list is
    // when it is sent (spaces removed, commas separate).
    const struct {
        QByteArray cell;
        bool sms;
        bool voice;
    } cases[] = {
        { "13800138000", true, true },
        { "138001380001", true, true },
        { "1380013800012", false, true },
        { "138001380001234", false, true },
        { "1380013800012345", false, false },
        { "138 0013 8000", true, true },
        { "\"13800138000,13900139000\"", true, true },
        { "\"13800138000,1390013900012345\"", false, false },
        { QByteArray(1000, '1'), false, false },
    };
    QByteArray file = "t\n";
    QStringList sms, voice;
    int smsLeftOut = 0, voiceLeftOut = 0;
    for (const auto& c : cases) {
        file += c.cell + "\n";
        // A kept line comes back as written minus its quotes; spaces and commas remain.
        const QString kept = QString::fromLatin1(c.cell).remove(QLatin1Char('"'));
        if (c.sms)
            sms << kept;
        else
            ++smsLeftOut;
        if (c.voice)
            voice << kept;
        else
            ++voiceLeftOut;
    }
    test::TempFolder dir;
    test::writeFile(dir.file("in.csv"), file);
    const ImportOutcome toSms = readImport(dir.file("in.csv"), ImportTarget::Sms);
    ASSERT_TRUE(toSms.ok) << toSms.error.toStdString();
    EXPECT_EQ(toSms.numberLines(), sms);
    // Counting the cases, SMS leaves out 5 lines and voice leaves out 3.
    EXPECT_EQ(toSms.tooLong, smsLeftOut);
    const ImportOutcome toVoice = readImport(dir.file("in.csv"), ImportTarget::Voice);
    ASSERT_TRUE(toVoice.ok) << toVoice.error.toStdString();
    EXPECT_EQ(toVoice.numberLines(), voice);
    EXPECT_EQ(toVoice.tooLong, voiceLeftOut);
}

TEST(ImportBounds, ARowNumberPastTheLastRowOfASheetIsDamage)
{
    // An empty `r` leaves out the attribute, so that row's number follows from the row before it.
    const auto row = [](const char* r, const char* index) {
        return std::string("<row") + (*r ? std::string(" r=\"") + r + "\"" : std::string()) + "><c t=\"s\"><v>" + index
            + "</v></c></row>";
    };
    const struct {
        const char* name;
        std::string rows;
        bool accepted;
    } cases[] = {
        { "row 2147483647, then a row without its number", row("2147483647", "0") + row("", "1"), false },
        { "row 99999999999", row("99999999999", "0"), false },
        { "row 1048577", row("1048577", "0"), false },
        { "row 1048576, then a row without its number", row("1048576", "0") + row("", "1"), false },
        { "row 1048576", row("1048576", "0"), true },
    };
    for (const auto& c : cases) {
        test::TempFolder dir;
        ASSERT_TRUE(writeZip(dir.file("in.xlsx"),
            { { "xl/worksheets/sheet1.xml", kSheetHead + c.rows + "</sheetData></worksheet>" },
                { "xl/sharedStrings.xml", kStrings } }))
            << c.name;
        for (const ImportTarget target : { ImportTarget::Sms, ImportTarget::Voice }) {
            const ImportOutcome out = readImport(dir.file("in.xlsx"), target);
            EXPECT_EQ(out.ok, c.accepted) << c.name << ": " << out.error.toStdString();
            if (c.accepted) {
                // Only the row holding string 0 comes through, whatever its row number.
                EXPECT_EQ(out.numberLines(), QStringList({ "13800000001" })) << c.name;
            } else {
                EXPECT_EQ(out.count, 0) << c.name;
                EXPECT_TRUE(out.error.contains(QStringLiteral("past the last row")))
                    << c.name << ": " << out.error.toStdString();
            }
        }
    }
}
