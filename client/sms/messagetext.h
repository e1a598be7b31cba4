#pragma once
// The SMS text as the send window sends it: cleaned of what the user typed, then measured into billed
// parts by the account's characters per message.
#include <QString>
#include <optional>

namespace tandrel {

// Part size of a long message: texts longer than an allowance above this go out in parts of it.
constexpr int kLongSmsPartSize = 67;

// Trims the text, turns single quotes into double quotes and drops line feeds and carriage
// returns, so that lines typed or pasted are joined without a separator.
QString cleanMessageText(const QString& text);

// Where the caret goes when the cleaned text replaces the editor's content: behind the same
// characters it stood behind before.
int cleanedCaretPosition(const QString& text, int caret);

// Characters as the user sees them: an emoji counts one.
int characterCount(const QString& text);

struct MessageMeasure {
    int characters = 0; // every character counts one
    int partSize = 0; // characters billed as one message
    QString partSizeText; // what the per-part label shows
    std::optional<QString> note; // the billing note, when it changes
    int parts = 0; // billed messages per recipient; 0 for an empty text
};

// maxLength: the account's characters per billed SMS (positive); maxLengthText: as the account
// writes it.
MessageMeasure measureMessage(const QString& cleanedText, int maxLength, const QString& maxLengthText);

// The first `limit` characters of a text, never ending inside a surrogate pair.
QString leftCharacters(const QString& text, int limit);

// "lasttxt" as the send window shows it: trimmed, line feeds removed, carriage returns as ",".
QString lastTextForDisplay(const QString& stored);
// The send window's text as it is kept in "lasttxt": trimmed, each line break as ",", since a
// settings value is one line.
QString lastTextForStorage(const QString& text);

} // namespace tandrel
