#pragma once
// Packed update files (".qdx"): one zlib stream holding the file's content, then an ini trailer
// ("[file1]" / "filesize") and the trailer's length as a 32-bit little-endian number.
#include <QString>

namespace tandrel::updater {

// Turns the packed file at path into the plain file: in place, or into `destination` when one is
// given (the packed file then stays as it is). The data is inflated piece by piece straight into a
// new file; the last piece is held back until the trailer is known, the file is then cut to the
// recorded size and put in place. The trailer is read through the scratch file, which is deleted
// whatever happens. Fails, leaving the packed file and any earlier destination, when the stream is
// broken, when it unpacks to more than maxBytes, when the trailer does not fit the data, or when
// the new file cannot be written.
bool UnpackFile(const QString& path, const QString& scratchFile, qint64 maxBytes, QString* error = nullptr,
    const QString& destination = QString());

} // namespace tandrel::updater
