// The packed-file unpacker on any bytes: no crash, no read beyond the data, no result larger than
// the bound, and a failure leaves the packed file as it was. The first byte chooses whether the
// rest is the packed file itself or the unpacked layout (content, trailer, length), which is then
// compressed, so that the trailer rules are reached as often as the stream's.
#include "fuzz/fuzzfiles.h"
#include "updater/unpackfile.h"

#include <QFile>
#include <QFileInfo>
#include <cstddef>
#include <cstdint>
#include <zlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray packed(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        uLongf length = compressBound(uLong(packed.size()));
        QByteArray out(qsizetype(length), Qt::Uninitialized);
        if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(packed.constData()),
                uLong(packed.size()), data[0] >> 4)
            != Z_OK)
            return 0;
        out.resize(qsizetype(length));
        packed = out;
    }
    size = size_t(packed.size());
    const QString path = fuzz::writeInput("pack.ok", reinterpret_cast<const uint8_t*>(packed.constData()), size);
    const QString target = fuzz::folder() + QStringLiteral("/pack.new");
    QFile::remove(target);
    const qint64 bound = 1 << 20;
    const bool ok
        = tandrel::updater::UnpackFile(path, fuzz::folder() + QStringLiteral("/tmp.in_"), bound, nullptr, target);
    if (ok && QFileInfo(target).size() > bound)
        __builtin_trap();
    if (!ok && QFileInfo::exists(target))
        __builtin_trap(); // a failed unpack left a file behind
    if (QFileInfo(path).size() != qint64(size))
        __builtin_trap(); // the packed file changed
    return 0;
}
