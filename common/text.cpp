#include "common/text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <atomic>
#include <cstring>
#include <optional>

namespace tandrel {

QStringView trimmedView(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 32)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

QString trimmed(const QString& text)
{
    const QStringView view = trimmedView(text);
    return view.size() == text.size() ? text : view.toString();
}

namespace {

// What GBK cannot carry becomes a single "?" instead of being dropped (an emoji is two UTF-16 units
// but one character and gives one "?").
QByteArray gbkPiece(QStringEncoder& encoder, QStringView piece)
{
    QByteArray bytes = encoder.encode(piece);
    if (encoder.hasError() || bytes.isEmpty() || (bytes == "?" && piece != u"?")) {
        encoder = QStringEncoder("GBK", QStringConverter::Flag::Default); // its error state sticks
        return QByteArrayLiteral("?");
    }
    return bytes;
}

// The GBK bytes of every character of the basic plane met so far, as gbkPiece gives them for the
// character alone: 0 while not known, else the byte count (1 or 2) in the top byte and the bytes
// below it. Shared by every thread; a character looked up twice at once is stored twice alike.
std::atomic<quint32> gbkCache[0x10000];

} // namespace

QByteArray toGbk(QStringView text)
{
    static const bool available = QStringEncoder("GBK", QStringConverter::Flag::Default).isValid();
    if (!available)
        return text.toString().toLocal8Bit();
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    // Two bytes a unit is enough: ASCII takes one, any other character of the basic plane two, a
    // pair of surrogates (two units) one "?".
    QByteArray out(n * 2, Qt::Uninitialized);
    char* o = out.data();
    std::optional<QStringEncoder> encoder; // made when a character is first met
    auto slow = [&](QStringView piece) {
        if (!encoder)
            encoder.emplace("GBK", QStringConverter::Flag::Default);
        return gbkPiece(*encoder, piece);
    };
    qsizetype i = 0;
    while (i < n) {
        // ASCII runs go through as they are.
        while (i < n && p[i] < 0x80)
            *o++ = char(p[i++]);
        if (i == n)
            break;
        const char16_t c = p[i];
        if (!QChar::isSurrogate(c)) {
            quint32 known = gbkCache[c].load(std::memory_order_relaxed);
            if (known == 0) {
                const QByteArray bytes = slow(QStringView(p + i, 1));
                if (bytes.size() > 2) { // not a GBK shape: never met, but not lost either
                    const qsizetype at = o - out.constData();
                    out.resize(out.size() + bytes.size());
                    o = out.data() + at;
                    std::memcpy(o, bytes.constData(), size_t(bytes.size()));
                    o += bytes.size();
                    ++i;
                    continue;
                }
                known = quint32(bytes.size()) << 24 | quint32(quint8(bytes[0]))
                    | (bytes.size() > 1 ? quint32(quint8(bytes[1])) << 8 : 0);
                gbkCache[c].store(known, std::memory_order_relaxed);
            }
            *o++ = char(known & 0xFF);
            if ((known >> 24) == 2)
                *o++ = char((known >> 8) & 0xFF);
            ++i;
            continue;
        }
        // A character beyond the basic plane is a pair of surrogates; a surrogate without its other
        // half is a character GBK cannot carry, and the unit after it is a character of its own.
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]);
        const qsizetype len = pair ? 2 : 1;
        const QByteArray bytes = pair ? slow(QStringView(p + i, 2)) : QByteArrayLiteral("?");
        const qsizetype at = o - out.constData();
        if (at + bytes.size() > out.size()) {
            out.resize(at + bytes.size() + 2 * (n - i));
            o = out.data() + at;
        }
        std::memcpy(o, bytes.constData(), size_t(bytes.size()));
        o += bytes.size();
        i += len;
    }
    out.truncate(o - out.constData());
    return out;
}

QByteArray toGbk(const QString& text)
{
    return toGbk(QStringView(text));
}

QString fromGbk(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    if (!decoder.isValid())
        return QString::fromLocal8Bit(bytes);
    return decoder.decode(bytes);
}

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString s = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodeText(const QByteArray& bytes, const QString& declaredCharset)
{
    if (!declaredCharset.isEmpty()) {
        QString name = declaredCharset.toLower();
        if (name == QLatin1String("gb2312") || name == QLatin1String("gbk") || name == QLatin1String("gb18030"))
            name = QStringLiteral("GB18030");
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    if (isValidUtf8(bytes)) {
        QByteArray b = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        return QString::fromUtf8(b);
    }
    return fromGbk(bytes);
}

QString charsetOf(const QString& contentType)
{
    const auto parts = contentType.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        QString p = part.trimmed();
        if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
            QString value = p.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return QString();
}

} // namespace tandrel
