// The number-list rules on any text a user may load or paste (bytes read as a number file is):
// the counts agree with the split, the byte count with the count on the decoded text, and duplicate
// removal on the one text with the removal over its lines.
#include "client/numbers/numberlist.h"

#include <cstddef>
#include <cstdint>

using namespace tandrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = numberFileText(bytes);
    const QStringList entries = splitNumberList(text);
    if (countEntries(text) != entries.size())
        __builtin_trap(); // the count and the split disagree
    if (countFileEntries(bytes) != entries.size())
        __builtin_trap(); // the count on the bytes and on the text disagree
    for (const QString& entry : entries)
        if (entry.contains(QLatin1Char(' ')))
            __builtin_trap(); // spaces are removed before the split
    const QStringList lines = listLines(text);
    if (countLines(text) != lines.size())
        __builtin_trap();
    if (removeDuplicateLinesFromText(text) != removeDuplicateLines(lines).join(QLatin1Char('\n')))
        __builtin_trap(); // the two duplicate removals disagree
    return 0;
}
