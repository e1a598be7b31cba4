#pragma once
// Text helpers shared by the client and the updater: trimming as the service defines it and the
// GBK code page that the settings file, form bodies and byte counts use.
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace tandrel {

// Removes characters of code 32 or below from both ends.
QString trimmed(const QString& text);
// The same as a view into the text, without a copy.
QStringView trimmedView(QStringView text);

// GBK bytes of a text; characters GBK cannot carry become GBK's replacement ("?").
// ASCII is copied as it is; other characters are looked up once per program run.
QByteArray toGbk(const QString& text);
QByteArray toGbk(QStringView text);
QString fromGbk(const QByteArray& bytes);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(const QByteArray& bytes);

// Decodes a body or file: by the declared character set when one is given and known, else as
// UTF-8 when the bytes are valid UTF-8 (a leading BOM is dropped), else as GBK.
QString decodeText(const QByteArray& bytes, const QString& declaredCharset = QString());

// The charset parameter of a Content-Type header ("text/html; charset=gb2312" -> "gb2312").
QString charsetOf(const QString& contentType);

} // namespace tandrel
