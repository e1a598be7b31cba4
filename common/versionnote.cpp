/*
 * Finds the "Tandrel" version note in a little-endian ELF executable by mapping the file and
 * reading it in place. readVersionNote reads the ELF header in its 32- or 64-bit layout, walks the
 * section table and hands each SHT_NOTE section to scanNotes, which walks that section's notes;
 * readAt does every fixed-size read. A header, table entry or note that lies outside the file ends
 * the search with nothing.
 */
#include "common/versionnote.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tandrel {
namespace {

// Copies with memcpy, so unaligned offsets work. The check subtracts rather than adding offset and
// size, so a huge offset cannot wrap around and pass; on failure `out` keeps its value.
template <typename T> bool readAt(const QByteArray& data, quint64 offset, T& out)
{
    if (offset > quint64(data.size()) || quint64(data.size()) - offset < sizeof(T))
        return false;
    std::memcpy(&out, data.constData() + offset, sizeof(T));
    return true;
}

// Walks the notes of one SHT_NOTE section looking for the "Tandrel" note.
std::optional<QString> scanNotes(const QByteArray& data, quint64 offset, quint64 size)
{
    // The section's own offset and size come from the file, so they are checked against the data
    // before any note is read.
    if (offset > quint64(data.size()) || size > quint64(data.size()) - offset)
        return std::nullopt;
    quint64 pos = offset;
    const quint64 end = offset + size;
    // Each note is a 12-byte header (name size, descriptor size, type) followed by the name and
    // then the descriptor, each padded to 4 bytes: a name size of 5 or 8 takes 8.
    auto align4 = [](quint64 v) { return (v + 3) & ~quint64(3); };
    while (pos + 12 <= end) {
        quint32 namesz = 0, descsz = 0, type = 0;
        readAt(data, pos, namesz);
        readAt(data, pos + 4, descsz);
        readAt(data, pos + 8, type);
        const quint64 nameAt = pos + 12;
        const quint64 descAt = nameAt + align4(namesz);
        const quint64 next = descAt + align4(descsz);
        // A note that runs past the end of its section stops the walk of that section.
        if (next > end || next <= pos)
            break;
        // A name size of 8 covers "Tandrel" and its terminating NUL, which memcmp compares as
        // well.
        if (type == 1 && namesz == 8 && std::memcmp(data.constData() + nameAt, "Tandrel", 8) == 0) {
            QByteArray desc = data.mid(qsizetype(descAt), qsizetype(descsz));
            // The descriptor may be padded with NULs after the text; only the text before the
            // first one is kept.
            const qsizetype nul = desc.indexOf('\0');
            if (nul >= 0)
                desc.truncate(nul);
            return QString::fromLatin1(desc);
        }
        pos = next;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> readVersionNote(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file is mapped, not read: only the header, the section table at the end and the note
    // itself are touched, however large the executable (tens of MB with debug information).
    const qint64 length = file.size();
    // 64 bytes is the size of a 64-bit ELF header; the length must also fit a qsizetype for the
    // QByteArray below.
    uchar* mapped = length >= 64 && length <= std::numeric_limits<qsizetype>::max() ? file.map(0, length) : nullptr;
    if (!mapped)
        return std::nullopt;
    // fromRawData wraps the mapping without a copy, so `data` is only used while `file` is open
    // and mapped.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(length));
    if (data.size() < 64
        || !data.startsWith("\x7f"
                            "ELF"))
        return std::nullopt;
    // Byte 4 is the class (2 for 64-bit, anything else is read as 32-bit) and byte 5 the byte
    // order.
    const bool is64 = data.at(4) == 2;
    if (data.at(5) != 1) // little-endian only
        return std::nullopt;
    quint64 shoff = 0;
    quint16 shentsize = 0, shnum = 0;
    if (is64) {
        // e_shoff, e_shentsize and e_shnum sit at 0x28, 0x3A and 0x3C in the 64-bit header and at
        // 0x20, 0x2E and 0x30 in the 32-bit one.
        readAt(data, 0x28, shoff);
        readAt(data, 0x3A, shentsize);
        readAt(data, 0x3C, shnum);
    } else {
        quint32 off32 = 0;
        readAt(data, 0x20, off32);
        shoff = off32;
        readAt(data, 0x2E, shentsize);
        readAt(data, 0x30, shnum);
    }
    if (shoff == 0 || shentsize == 0)
        return std::nullopt;
    for (quint16 i = 0; i < shnum; ++i) {
        // Entry i starts at shoff + i * shentsize: with shoff 0x1000 and entries of 64 bytes,
        // entry 3 is at 0x10C0. The type field is at +4 in both layouts.
        const quint64 sh = shoff + quint64(i) * shentsize;
        quint32 type = 0;
        if (!readAt(data, sh + 4, type))
            return std::nullopt;
        if (type != 7) // SHT_NOTE
            continue;
        quint64 offset = 0, size = 0;
        if (is64) {
            // sh_offset and sh_size are at 0x18 and 0x20 in a 64-bit entry, at 0x10 and 0x14 in a
            // 32-bit one.
            readAt(data, sh + 0x18, offset);
            readAt(data, sh + 0x20, size);
        } else {
            quint32 o = 0, s = 0;
            readAt(data, sh + 0x10, o);
            readAt(data, sh + 0x14, s);
            offset = o;
            size = s;
        }
        // The first note section that holds the note wins; later sections are not read.
        if (auto v = scanNotes(data, offset, size))
            return v;
    }
    return std::nullopt;
}

} // namespace tandrel
