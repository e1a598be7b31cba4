// The maker's version file, as the update check reads it: any bytes, decoded as the page is. The
// version named is trimmed, holds no line break, and is present exactly when the file has two
// items.
#include "client/shell/updatecheck.h"
#include "common/text.h"

#include <cstddef>
#include <cstdint>

using namespace tandrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = decodeText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const std::optional<QString> version = versionInFile(text);
    if (!version)
        return 0;
    if (*version != trimmed(*version))
        __builtin_trap(); // not trimmed
    if (version->contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('"')))
        __builtin_trap(); // a line break inside an item that no quote holds together
    return 0;
}
