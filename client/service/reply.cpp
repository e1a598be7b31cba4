#include "client/service/reply.h"

#include "common/text.h"

namespace tandrel {

QStringList SplitReply(const QString& input, QChar delimiter)
{
    QStringList fields;
    QString text = input;
    text.replace(QLatin1Char(' '), QLatin1Char('^'));
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    // Code 0 is not skipped (the original treats it as the end of the text), but it must not loop.
    auto skipBlanks = [&] {
        while (p < end && p->unicode() >= 1 && p->unicode() <= 32)
            ++p;
    };
    skipBlanks();
    while (p < end) {
        const QChar* before = p;
        if (*p == QLatin1Char('"')) {
            QString field;
            ++p;
            while (p < end) {
                if (*p == QLatin1Char('"')) {
                    if (p + 1 < end && p[1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += *p++;
            }
            fields << field;
        } else {
            const QChar* start = p;
            while (p < end && p->unicode() > 32 && *p != delimiter)
                ++p;
            fields << QString(start, p - start);
        }
        skipBlanks();
        if (p < end && *p == delimiter) {
            if (p + 1 == end)
                fields << QString();
            ++p;
            skipBlanks();
        }
        if (p == before)
            ++p; // a character that ends nothing (code 0, a stray character after a quote): step over it
    }
    return fields;
}

QString UrlEncode(const QString& value)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = toGbk(value);
    // At most three characters a byte, written into one buffer and cut to length at the end.
    QString out(bytes.size() * 3, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* o = begin;
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.'
            || c == '_') {
            *o++ = char16_t(u);
        } else if (c == ' ') {
            *o++ = u'%';
            *o++ = u'2';
            *o++ = u'0';
        } else {
            *o++ = u'%';
            *o++ = char16_t(hex[u >> 4]);
            *o++ = char16_t(hex[u & 15]);
        }
    }
    out.truncate(o - begin);
    return out;
}

} // namespace tandrel
