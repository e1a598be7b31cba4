#include "common/text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

namespace tandrel {

QString trimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 32)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

QByteArray toGbk(const QString& text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Default);
    if (!encoder.isValid())
        return text.toLocal8Bit();
    QByteArray out;
    out.reserve(text.size() * 2);
    // Encode character by character so that whatever GBK cannot carry becomes a single "?"
    // instead of being dropped (emoji are two UTF-16 units but one character).
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QStringView piece = QStringView(text).mid(i, len);
        QByteArray bytes = encoder.encode(piece);
        if (encoder.hasError() || bytes.isEmpty() || (bytes == "?" && piece != u"?")) {
            encoder = QStringEncoder("GBK", QStringConverter::Flag::Default); // its error state sticks
            out.append('?');
        } else {
            out.append(bytes);
        }
        i += len;
    }
    return out;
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
