// What the .xls reader program writes, as the client reads it: any line. A line read as a record
// writes back as the same bytes (when it is UTF-8), so nothing is read two ways; cells never
// outnumber the columns asked for.
#include "client/sheets/sheetpipe.h"
#include "common/text.h"

#include <cstddef>
#include <cstdint>

using namespace tandrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int columns = 1 + data[0] % 4;
    const QByteArray line(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const sheetpipe::Record r = sheetpipe::readLine(line, columns);
    QByteArray again;
    switch (r.kind) {
    case sheetpipe::Record::Kind::Start:
        again = sheetpipe::startLine(unsigned(r.number));
        break;
    case sheetpipe::Record::Kind::Row:
        if (r.cells.size() > columns)
            __builtin_trap(); // more cells than asked for
        again = sheetpipe::rowLine(int(r.number), r.cells);
        break;
    case sheetpipe::Record::Kind::End:
        again = sheetpipe::endLine();
        break;
    case sheetpipe::Record::Kind::Failure:
        again = sheetpipe::failureLine(r.text);
        break;
    case sheetpipe::Record::Kind::Broken:
        if (r.text.isEmpty())
            __builtin_trap(); // refused without a reason
        return 0;
    }
    if (isValidUtf8(line) && again != line + '\n')
        __builtin_trap(); // read one way, written another
    return 0;
}
