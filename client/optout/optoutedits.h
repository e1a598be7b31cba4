#pragma once
// What the opt-out list's window asks of the list beyond the shared operations (optoutlist.h): the
// numbers a user typed, several numbers taken off at once, and the opt-out words as one line of text.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace tandrel::optout {

// Numbers typed into the add field, separated as a number list separates them (commas, line breaks;
// spaces go). Each is checked as a typed number is: digits only, 10 to 12 of them, the first 0 or 1.
struct TypedNumbers {
    QStringList numbers; // those that pass, in their order
    QStringList refused; // those that do not
};
TypedNumbers typedNumbers(const QString& text);

// Takes the numbers off the user's list in one transaction; how many rows went, or nothing (with the
// reason) when it failed and nothing was taken off.
std::optional<int> removeNumbers(QSqlDatabase db, const QString& uid, const QStringList& numbers, QString* error);

// The words as the window's field shows them, and back: separated by commas (a full-width "，" too).
QString wordsText(const QStringList& words);
QStringList wordsFromText(const QString& text);

} // namespace tandrel::optout
