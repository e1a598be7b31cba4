// The ini file's write-back: any text is parsed, one value is set, and the text written back is
// parsed again. The value set reads back as set (trimmed, line breaks as spaces), every other value
// stays as it was, and writing back a second time changes nothing.
#include "common/inifile.h"

#include <QString>
#include <cstddef>
#include <cstdint>

namespace {

// A plain name made of the first bytes: letters, digits, "_" and "." only.
QString plainName(const uint8_t*& data, size_t& size, size_t length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.";
    QString out;
    for (size_t i = 0; i < length && size > 0; ++i, ++data, --size)
        out += QLatin1Char(alphabet[*data % (sizeof alphabet - 1)]);
    return out.isEmpty() ? QStringLiteral("k") : out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t* p = data;
    size_t left = size;
    const QString section = plainName(p, left, 1 + (*p % 4));
    const QString key = plainName(p, left, 1 + (left ? *p % 4 : 0));
    const size_t valueLength = left ? *p % 16 : 0;
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(qMin(valueLength, left)));
    const size_t used = qMin(valueLength, left);
    p += used;
    left -= used;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(left));

    tandrel::IniFile before;
    before.parse(text);
    tandrel::IniFile changed;
    changed.parse(text);
    changed.setValue(section, key, value);
    const QString written = changed.toText();
    tandrel::IniFile after;
    after.parse(written);

    QString expected = value;
    expected.replace(QLatin1Char('\r'), QLatin1Char(' '));
    expected.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (after.value(section, key) != expected.trimmed())
        __builtin_trap(); // the value set does not read back
    for (const QString& s : before.sections()) {
        for (const QString& k : before.keys(s)) {
            const bool theOneSet
                = s.compare(section, Qt::CaseInsensitive) == 0 && k.compare(key, Qt::CaseInsensitive) == 0;
            if (!theOneSet && after.value(s, k) != before.value(s, k))
                __builtin_trap(); // another value changed on the way
        }
    }
    if (after.toText() != written)
        __builtin_trap(); // writing back again is not stable
    return 0;
}
