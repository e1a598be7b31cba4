// A whole process over a number file, for timing beside `wc -l` and `sort -u`: "count FILE" reads
// the file and prints the entry count the list would show (counted on the bytes when UTF-8); "load
// FILE" does what the number list's load of a long file does (the text, its line index, the count);
// "dedupe FILE" prints the lines freed of duplicates (UTF-8); "import FILE" imports a .csv into the
// SMS list's numbers and prints their count, "import-strings FILE" does the same holding a string
// per number (as the import did before: the reference for its memory). No Qt application object:
// only the work itself.
#include "client/numbers/numberimport.h"
#include "client/numbers/numberlist.h"
#include "client/numbers/numberlistmodel.h"
#include "client/sheets/sheetreader.h"
#include "common/text.h"

#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace tandrel;

int main(int argc, char** argv)
{
    const bool import = argc == 3 && std::strcmp(argv[1], "import") == 0;
    const bool strings = argc == 3 && std::strcmp(argv[1], "import-strings") == 0;
    const bool load = argc == 3 && std::strcmp(argv[1], "load") == 0;
    if (argc != 3
        || (std::strcmp(argv[1], "count") != 0 && std::strcmp(argv[1], "dedupe") != 0 && !import && !strings
            && !load)) {
        std::fprintf(stderr, "usage: numberfile count|load|dedupe|import|import-strings FILE\n");
        return 2;
    }
    if (import) {
        const ImportOutcome out = readImport(QString::fromLocal8Bit(argv[2]), ImportTarget::Sms);
        std::printf("%d\n", out.count);
        return out.ok ? 0 : 1;
    }
    if (strings) {
        const std::unique_ptr<SheetReader> sheet = openSheet(QString::fromLocal8Bit(argv[2]), 1);
        QStringList numbers;
        int row = 0;
        QStringList cells;
        while (sheet && sheet->next(row, cells)) {
            const QString number = trimmed(cells.value(0));
            if (row >= 2 && number.size() >= 10)
                numbers << number;
        }
        std::printf("%d\n", int(numbers.size()));
        return sheet && !sheet->failed() ? 0 : 1;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    if (load) {
        // What the number list's load does with a long file: the text, its line index, its count.
        int entries = 0;
        const IndexedText list = IndexedText::ofFile(bytes, &entries);
        std::printf("%d lines, %d entries\n", list.lines(), entries);
        return 0;
    }
    if (argv[1][0] == 'c') {
        std::printf("%d\n", countFileEntries(bytes));
        return 0;
    }
    QByteArray out = removeDuplicateLinesFromText(numberFileText(bytes)).toUtf8();
    out += '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
