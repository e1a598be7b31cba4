// The number import over any file of one kind (FUZZ_IMPORT_SUFFIX: .csv, .xlsx or .xls; an .xls is
// read by the xlsread program, as the client reads it): the first byte picks the target, the rest
// is the file. An import either succeeds with what the target's rule lets through, or fails with a
// reason and hands over nothing.
#include "client/numbers/numberimport.h"
#include "client/sheets/sheetreader.h"
#include "common/text.h"
#include "fuzz/fuzzfiles.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

using namespace tandrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_import";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = [] {
        auto* a = new QCoreApplication(argc, argv);
#ifdef FUZZ_XLSREAD
        XlsReaderSettings settings;
        settings.program = QStringLiteral(FUZZ_XLSREAD);
        settings.timeLimitMs = 5000;
        setXlsReader(settings);
#endif
        return a;
    }();
    (void)app;
    if (size < 1)
        return 0;
    const ImportTarget target = data[0] % 3 == 0 ? ImportTarget::Sms
        : data[0] % 3 == 1                       ? ImportTarget::Voice
                                                 : ImportTarget::AddressBook;
    const QString path = fuzz::writeInput("in" FUZZ_IMPORT_SUFFIX, data + 1, size - 1);
    const ImportOutcome out = readImport(path, target);
    if (!out.ok) {
        if (out.error.isEmpty() || !out.lines.isEmpty() || !out.numbers.isEmpty() || out.count)
            __builtin_trap(); // a failure without a reason, or with something handed over
        return 0;
    }
    if (target != ImportTarget::AddressBook) {
        // A number cell may hold a line break (two lines of the list), so the rule is checked on
        // the whole: the count is that of the text's lines, and the text starts and ends trimmed.
        if (out.numberLines().size() != out.count || out.numbers != trimmed(out.numbers)
            || (out.count > 0 && out.numbers.isEmpty()))
            __builtin_trap();
        return 0;
    }
    for (const QString& line : out.lines) {
        const QStringList fields = unpackContactRow(line);
        if (fields.first().isEmpty() || fields.first() != trimmed(fields.first()))
            __builtin_trap(); // an entry without its number
    }
    return 0;
}
