/*
 * Splits service replies into fields with a reader that walks pointers over its own copy of the
 * text, and percent-encodes values as GBK bytes for forms and page addresses. SplitReply copies
 * each view into a string of its own, since a view lasts only until the next call.
 */
#include "client/service/reply.h"

#include "common/text.h"

#include <cstring>

namespace tandrel {

FieldReader::FieldReader(QString text, QChar delimiter)
    : m_text(std::move(text))
    , m_delimiter(delimiter)
{
    // Replacing spaces keeps them inside a field, as "^": "a b,c" gives "a^b" and "c". The
    // pointers are taken only after this, because replacing can move the buffer.
    m_text.replace(QLatin1Char(' '), QLatin1Char('^'));
    m_p = m_text.constData();
    m_end = m_p + m_text.size();
    skipBlanks();
}

// Code 0 is not skipped (the original treats it as the end of the text), but it must not loop.
void FieldReader::skipBlanks()
{
    while (m_p < m_end && m_p->unicode() >= 1 && m_p->unicode() <= 32)
        ++m_p;
}

bool FieldReader::next(QStringView& field)
{
    // Set when the delimiter was the text's last character: "a," gives "a", then this empty field,
    // then false.
    if (m_trailingEmpty) {
        m_trailingEmpty = false;
        field = QStringView();
        return true;
    }
    if (m_p >= m_end)
        return false;
    const QChar* before = m_p;
    if (*m_p == QLatin1Char('"')) {
        m_quoted.clear();
        ++m_p;
        while (m_p < m_end) {
            if (*m_p == QLatin1Char('"')) {
                // A doubled quote is one literal quote; a lone quote closes the field, and so does
                // the end of the text.
                if (m_p + 1 < m_end && m_p[1] == QLatin1Char('"')) {
                    m_quoted += QLatin1Char('"');
                    m_p += 2;
                    continue;
                }
                ++m_p;
                break;
            }
            m_quoted += *m_p++;
        }
        field = m_quoted;
    } else {
        const QChar* start = m_p;
        // Stops at the delimiter or at any blank or control character, so "a,,b" gives "a", an
        // empty field, then "b".
        while (m_p < m_end && m_p->unicode() > 32 && *m_p != m_delimiter)
            ++m_p;
        field = QStringView(start, m_p - start);
    }
    skipBlanks();
    if (m_p < m_end && *m_p == m_delimiter) {
        if (m_p + 1 == m_end)
            m_trailingEmpty = true;
        ++m_p;
        skipBlanks();
    }
    // Without this step a code-0 character would leave the position where it was, and every call
    // would return the same empty field.
    if (m_p == before)
        ++m_p; // a character that ends nothing (code 0, a stray character after a quote): step over it
    return true;
}

QStringList SplitReply(const QString& input, QChar delimiter)
{
    QStringList fields;
    FieldReader reader(input, delimiter);
    QStringView field;
    while (reader.next(field))
        fields << field.toString();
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
    // Cuts the buffer to what was written: "a b" is 3 bytes, so 9 characters are reserved, and
    // "a%20b" leaves 5.
    out.truncate(o - begin);
    return out;
}

QString queryValue(const QString& value)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = toGbk(value);
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // The u <= 32 test must come first, since strchr finds its own terminator for a zero byte.
        // "a&b" gives "a%26b", and every byte of 127 and up is encoded.
        if (u <= 32 || u >= 127 || std::strchr("\"#%&+<=>\\^`{|}", c)) {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 15]);
        } else {
            out += QLatin1Char(c);
        }
    }
    return out;
}

} // namespace tandrel
