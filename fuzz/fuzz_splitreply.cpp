// Feeds arbitrary replies to SplitReply and UrlEncode: the first byte picks the delimiter, the
// second whether the rest is read as UTF-8 or as GBK. Any crash, hang or sanitizer report is a
// finding; so is a list with more fields than the text could hold.
#include "client/service/reply.h"
#include "common/text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QChar delimiter = QLatin1Char(char(data[0]));
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const QString text = (data[1] & 1) ? QString::fromUtf8(bytes) : tandrel::fromGbk(bytes);
    const QStringList fields = tandrel::SplitReply(text, delimiter);
    if (fields.size() > text.size() + 1)
        __builtin_trap(); // every field but a trailing empty one consumes at least one character
    (void)tandrel::UrlEncode(text);
    return 0;
}
