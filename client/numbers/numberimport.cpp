#include "client/numbers/numberimport.h"

#include "client/sheets/sheetreader.h"
#include "common/text.h"

namespace tandrel {

namespace {
constexpr QChar kSeparator(0x1f);
}

ImportTarget importTargetFromName(const QString& name)
{
    if (name == QLatin1String("form3"))
        return ImportTarget::Sms;
    if (name == QLatin1String("form12"))
        return ImportTarget::Voice;
    return ImportTarget::AddressBook;
}

QString packContactRow(const QStringList& fields)
{
    QStringList clean;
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
    while (fields.size() < 4)
        fields << QString();
    return fields.mid(0, 4);
}

QStringList ImportOutcome::numberLines() const
{
    return count > 0 ? numbers.split(QLatin1Char('\n')) : QStringList();
}

ImportOutcome readImport(const QString& path, ImportTarget target, const std::function<bool()>& stop,
    const std::function<void(int)>& progress)
{
    ImportOutcome out;
    const bool book = target == ImportTarget::AddressBook;
    std::unique_ptr<SheetReader> sheet = openSheet(path, book ? 4 : 1, &out.error);
    if (!sheet)
        return out;
    int row = 0;
    int previous = 1; // the title row
    int shown = -1;
    QStringList cells;
    int turn = 0;
    while (sheet->next(row, cells)) {
        if ((++turn & 255) == 0) {
            if (stop && stop()) {
                out.stopped = true;
                return out;
            }
            const int percent = int(sheet->progress() * 100);
            if (progress && percent != shown)
                progress(shown = percent);
        }
        if (row < 2)
            continue;
        const QString number = trimmed(cells.value(0));
        if (book) {
            // A row the file leaves out is empty: reading stops before it.
            if (row != previous + 1 || number.isEmpty()) {
                out.ok = true;
                return out;
            }
            previous = row;
            out.lines << packContactRow(
                { number, trimmed(cells.value(1)), trimmed(cells.value(2)), trimmed(cells.value(3)) });
        } else if (target == ImportTarget::Sms ? number.size() >= 10 : !number.isEmpty()) {
            if (out.count > 0)
                out.numbers += QLatin1Char('\n');
            out.numbers += number;
            // A cell may hold a line break: it becomes two lines of the list, as typed.
            out.count += 1 + int(number.count(QLatin1Char('\n')));
        }
    }
    if (sheet->failed()) {
        // A file that cannot be read to its end is refused whole: what came before the fault may
        // be its misreading.
        out.error = sheet->error();
        out.lines.clear();
        out.numbers.clear();
        out.count = 0;
        return out;
    }
    if (progress && shown != 100)
        progress(100);
    out.ok = true;
    return out;
}

} // namespace tandrel
