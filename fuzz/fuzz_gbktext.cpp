// GBK text: any bytes decode, and a text once decoded survives encoding and decoding again
// unchanged; the UTF-8 check agrees with Qt's decoder.
#include "common/text.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString once = tandrel::fromGbk(bytes);
    const QByteArray encoded = tandrel::toGbk(once);
    const QString twice = tandrel::fromGbk(encoded);
    if (tandrel::toGbk(twice) != encoded)
        __builtin_trap(); // encoding is not stable after one round
    (void)tandrel::decodeText(bytes);
    (void)tandrel::trimmed(once);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(bytes));
    if (tandrel::isValidUtf8(bytes) == utf8.hasError())
        __builtin_trap(); // the UTF-8 check disagrees with the decoder
    return 0;
}
