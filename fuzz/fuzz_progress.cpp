// The fax and voice log pages' bodies: any bytes, decoded as the page is. A body of five characters
// or fewer is ignored, and no field keeps a "^" in place of a space.
#include "client/tasks/progresslog.h"
#include "common/text.h"

#include <cstddef>
#include <cstdint>

using namespace tandrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString body = decodeText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const ProgressReply reply = parseProgressReply(body);
    // The page is read as it arrives, and a byte-order mark where its text begins is dropped there
    // with what trims after it; the rule of five characters is checked on pages without one.
    if (!body.contains(QChar(0xFEFF)) && reply.ignored != (trimmed(body).size() <= 5))
        __builtin_trap(); // a short body read, or a long one ignored
    if (reply.ignored && (!reply.items.isEmpty() || reply.malformed))
        __builtin_trap();
    for (const ProgressItem& item : reply.items) {
        for (const QString* field : { &item.number, &item.duration, &item.cost, &item.status })
            if (field->contains(QLatin1Char('^')))
                __builtin_trap(); // a space left as "^"
    }
    return 0;
}
