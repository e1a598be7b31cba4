#pragma once
// The version note that the project's executables carry (see cmake/VersionNote.cmake): an ELF
// note owned by "Tandrel", type 1, whose text is the four-part version, e.g. "4.5.0.0".
#include <QString>
#include <optional>

namespace tandrel {

// Reads the version note of an executable file. Returns nothing for a file without one (or one
// that is not an ELF file, or cannot be read).
std::optional<QString> readVersionNote(const QString& path);

} // namespace tandrel
