/*
 * Reads a spreadsheet of numbers or contacts for one of three targets. readImport walks rows
 * through a SheetReader, packing four trimmed fields per row with packContactRow for the address
 * book. For SMS or voice it joins the numbers into one newline-separated text, and for SMS it also
 * keeps the values of titled columns in SheetColumns. It checks for a stop and reports progress
 * every 256 rows, bounds cell length and an estimate of bytes held, and on any error returns an
 * outcome holding only the error.
 */
#include "client/numbers/numberimport.h"

#include "client/numbers/numberlist.h"
#include "client/sheets/sheetcolumns.h"
#include "client/sheets/sheetreader.h"
#include "common/text.h"

#include <algorithm>

namespace tandrel {

namespace {
// The unit separator divides packed contact fields; packContactRow turns it into a space inside
// fields, so unpacking yields the same four fields.
constexpr QChar kSeparator(0x1f);

// The longest number the entry fields of the two lists take.
constexpr int kLongestSmsNumber = 12;
constexpr int kLongestVoiceNumber = 15;
// What a contact row costs beside its characters: the string's own header and its place in the list.
constexpr qint64 kRowCost = 64;

// Whether a number cell holds an entry longer than `longest`, cut as the list cuts it when it is sent
// (spaces removed; commas and line breaks separate).
bool hasEntryLongerThan(const QString& number, int longest)
{
    // A cell no longer than the limit cannot hold a longer entry, so the split is skipped. Example
    // with limit 12: "13800138000,13900139000" has 23 characters but splits into two of 11, so it
    // passes.
    if (number.size() <= longest)
        return false;
    const QStringList entries = splitNumberList(number);
    return std::any_of(entries.begin(), entries.end(), [&](const QString& e) { return e.size() > longest; });
}
} // namespace

ImportTarget importTargetFromName(const QString& name)
{
    if (name == QLatin1String("form3"))
        return ImportTarget::Sms;
    if (name == QLatin1String("form12"))
        return ImportTarget::Voice;
    // Any other name, including an empty one, targets the address book.
    return ImportTarget::AddressBook;
}

QString packContactRow(const QStringList& fields)
{
    QStringList clean;
    // Always four fields: missing ones are empty and any beyond the fourth are dropped.
    for (int i = 0; i < 4; ++i) {
        QString f = fields.value(i);
        f.replace(kSeparator, QLatin1Char(' '));
        clean << f;
    }
    return clean.join(kSeparator);
}

QStringList unpackContactRow(const QString& line)
{
    QStringList fields = line.split(kSeparator);
    // Padding and mid(0, 4) give four fields for any line, even an empty one or one with extra
    // separators.
    while (fields.size() < 4)
        fields << QString();
    return fields.mid(0, 4);
}

QStringList ImportOutcome::numberLines() const
{
    // With count 0 the empty numbers text would split into one empty line, so an empty list is
    // returned instead.
    return count > 0 ? numbers.split(QLatin1Char('\n')) : QStringList();
}

ImportOutcome readImport(const QString& path, ImportTarget target, const std::function<bool()>& stop,
    const std::function<void(int)>& progress, const ImportBounds& bounds)
{
    ImportOutcome out;
    const bool book = target == ImportTarget::AddressBook;
    const bool sms = target == ImportTarget::Sms;
    // The column count asked for depends on the target: four for contacts, kSmsSheetColumns for
    // SMS, one otherwise.
    std::unique_ptr<SheetReader> sheet = openSheet(path, book ? 4 : sms ? kSmsSheetColumns : 1, &out.error);
    if (!sheet)
        return out;
    int row = 0;
    int previous = 1; // the title row
    qint64 held = 0; // bytes of what is kept, against bounds.heldBytes
    QString error;
    const auto tooLongCell = [&](int at, int column, qsizetype length) {
        return QStringLiteral("row %1, column %2: a cell of %3 characters, longer than any number, name or note "
                              "(at most %4)")
            .arg(at)
            .arg(column)
            .arg(length)
            .arg(bounds.cellCharacters);
    };
    const auto tooMuch
        = [&] { return QStringLiteral("what the file holds takes more than %1 MB").arg(bounds.heldBytes >> 20); };
    int shown = -1;
    QStringList cells;
    // The SMS list's titled columns: the sheet's column of each title.
    std::vector<int> titled;
    QStringList values;
    int turn = 0;
    while (sheet->next(row, cells)) {
        // Stop and progress are checked once every 256 rows, and progress is reported only when
        // the whole percent changes.
        if ((++turn & 255) == 0) {
            if (stop && stop()) {
                out.stopped = true;
                return out;
            }
            const int percent = int(sheet->progress() * 100);
            if (progress && percent != shown)
                progress(shown = percent);
        }
        // Rows 0 and 1 are never data; row 1 of an SMS sheet gives the column titles.
        if (row < 2) {
            if (sms && row == 1) {
                QStringList titles;
                for (int c = 1; c < cells.size(); ++c) {
                    const QString title = trimmed(cells.at(c));
                    // Column 0 holds the number, so titles start at column 1. Empty,
                    // over-64-character or repeated titles are skipped, and titled keeps the sheet
                    // column of each kept title.
                    if (!title.isEmpty() && title.size() <= 64 && !titles.contains(title)) {
                        titles << title;
                        titled.push_back(c);
                    }
                }
                if (!titles.isEmpty())
                    out.columns = std::make_shared<SheetColumns>(titles);
            }
            continue;
        }
        const QString number = trimmed(cells.value(0));
        if (book) {
            // A row the file leaves out is empty: reading stops before it.
            if (row != previous + 1 || number.isEmpty()) {
                out.ok = true;
                return out;
            }
            previous = row;
            const QStringList fields { number, trimmed(cells.value(1)), trimmed(cells.value(2)),
                trimmed(cells.value(3)) };
            for (int i = 0; i < fields.size() && error.isEmpty(); ++i) {
                if (fields[i].size() > bounds.cellCharacters)
                    error = tooLongCell(row, i + 1, fields[i].size());
            }
            if (!error.isEmpty())
                break;
            QString packed = packContactRow(fields);
            // Kept bytes are estimated as two per UTF-16 unit plus kRowCost, so a 30-character
            // packed row counts 124.
            held += 2 * qint64(packed.size()) + kRowCost;
            if (held > bounds.heldBytes) {
                error = tooMuch();
                break;
            }
            out.lines << std::move(packed);
        } else {
            if (number.size() > bounds.cellCharacters) {
                error = tooLongCell(row, 1, number.size());
                break;
            }
            // An SMS number shorter than 10 characters is skipped silently rather than reported;
            // voice skips only empty cells.
            if (target == ImportTarget::Sms ? number.size() < 10 : number.isEmpty())
                continue;
            // Rows with an over-long entry are counted in tooLong and skipped.
            if (hasEntryLongerThan(number, target == ImportTarget::Sms ? kLongestSmsNumber : kLongestVoiceNumber)) {
                ++out.tooLong;
                continue;
            }
            // The newline separator is counted with the number, so an 11-digit number adds 24
            // bytes.
            held += 2 * qint64(number.size() + 1);
            if (out.columns) {
                values.clear();
                for (const int c : titled) {
                    const QString cell = trimmed(cells.value(c));
                    // Every titled cell still goes into values after the first too-long one; only
                    // the first error is kept, and the row breaks off after the loop.
                    if (cell.size() > bounds.cellCharacters && error.isEmpty())
                        error = tooLongCell(row, c + 1, cell.size());
                    values << cell;
                }
                if (!error.isEmpty())
                    break;
                // Only the growth of the columns' held bytes is added, so their size is not
                // counted twice.
                const qint64 before = out.columns->heldBytes();
                // A cell holding several numbers gives each entry the same row values.
                if (number.contains(QLatin1Char(',')) || number.contains(QLatin1Char('\n')))
                    for (const QString& entry : splitNumberList(number))
                        out.columns->add(entry, values);
                else
                    out.columns->add(number, values);
                held += out.columns->heldBytes() - before;
            }
            if (held > bounds.heldBytes) {
                error = tooMuch();
                break;
            }
            if (out.count > 0)
                out.numbers += QLatin1Char('\n');
            out.numbers += number;
            // A cell may hold a line break: it becomes two lines of the list, as typed.
            out.count += 1 + int(number.count(QLatin1Char('\n')));
        }
    }
    // A reader failure is reported only when no error of readImport's own came first.
    if (error.isEmpty() && sheet->failed())
        error = sheet->error();
    if (!error.isEmpty()) {
        // A file that cannot be read to its end is refused whole: what came before the fault may
        // be its misreading.
        out.error = error;
        out.lines.clear();
        out.numbers.clear();
        out.columns.reset();
        out.count = 0;
        out.tooLong = 0;
        return out;
    }
    // A final 100 is reported unless the last report was already 100.
    if (progress && shown != 100)
        progress(100);
    out.ok = true;
    return out;
}

} // namespace tandrel
