#pragma once
// Reply lines of the service, and the encoding of gateway form values and of values in page addresses.
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tandrel {

// Cuts a reply (or one record of it) into fields at the delimiter. Every space is first replaced
// by "^" so that spaces never split a field. Characters of code 32 or below also end a field; a
// field that starts with a double quote runs to the closing quote ("" stands for one quote). An
// empty text gives no fields; two delimiters in a row give an empty field; a trailing delimiter
// gives a trailing empty field. The same rule splits number lists.
QStringList SplitReply(const QString& text, QChar delimiter);

// The fields SplitReply gives, one at a time, without a string of its own for each: a field is a
// view of the reader's copy of the text, or, for a quoted field, of a buffer the next field reuses.
class FieldReader {
public:
    FieldReader(QString text, QChar delimiter);
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // The next field, valid until the next call; false after the last.
    bool next(QStringView& field);

private:
    void skipBlanks();

    QString m_text;
    QChar m_delimiter;
    const QChar* m_p = nullptr;
    const QChar* m_end = nullptr;
    QString m_quoted;
    bool m_trailingEmpty = false;
};

// Percent-encodes one form value as GBK bytes: letters, digits, "-", "." and "_" pass; a space
// becomes "%20"; every other byte becomes "%" and two upper-case hex digits.
QString UrlEncode(const QString& value);

// A value put into a page address: bytes that would change the query ("&", "=", "+", "%") or that
// cannot travel in a request line are percent-encoded, as GBK, as wireUrl puts them; every other
// byte stays as it is, so a value without those characters goes out in the same bytes as ever.
QString queryValue(const QString& value);

} // namespace tandrel
