#pragma once
// Packed update files (".qdx"): one zlib stream holding the file's content, then an ini trailer
// ("[file1]" / "filesize") and the trailer's length as a 32-bit little-endian number.
#include <QString>

namespace tandrel::updater {

// Turns the packed file at path into the plain file, in place. The trailer is read through the
// scratch file, which is deleted whatever happens. Fails, leaving the packed file, when the stream is
// broken, when it unpacks to more than maxBytes, or when the trailer does not fit the data.
bool UnpackFile(const QString& path, const QString& scratchFile, qint64 maxBytes, QString* error = nullptr);

} // namespace tandrel::updater
