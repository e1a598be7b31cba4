#pragma once
// Reply lines of the service and the encoding of gateway form values.
#include <QString>
#include <QStringList>

namespace tandrel {

// Cuts a reply (or one record of it) into fields at the delimiter. Every space is first replaced
// by "^" so that spaces never split a field. Characters of code 32 or below also end a field; a
// field that starts with a double quote runs to the closing quote ("" stands for one quote). An
// empty text gives no fields; two delimiters in a row give an empty field; a trailing delimiter
// gives a trailing empty field. The same rule splits number lists.
QStringList SplitReply(const QString& text, QChar delimiter);

// Percent-encodes one form value as GBK bytes: letters, digits, "-", "." and "_" pass; a space
// becomes "%20"; every other byte becomes "%" and two upper-case hex digits.
QString UrlEncode(const QString& value);

} // namespace tandrel
