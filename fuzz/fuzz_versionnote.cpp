// The version note reader on any file: never reads outside the file's bytes, and a note it finds
// is a short text.
#include "common/versionnote.h"
#include "fuzz/fuzzfiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeInput("note.bin", data, size);
    const std::optional<QString> version = tandrel::readVersionNote(path);
    if (version && qsizetype(version->size()) > qsizetype(size))
        __builtin_trap();
    return 0;
}
