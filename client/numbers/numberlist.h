#pragma once
// The rules of the number lists of the send windows: recipients as text, one number a line.
#include <QString>
#include <QStringList>

namespace tandrel {

// The number-list split rule: every space removed, then cut at commas by the same rule that cuts
// reply lines (line breaks and tabs separate too, blank lines add nothing, two commas in a row and
// a comma at the very end add an empty entry, a semicolon does not separate).
QStringList splitNumberList(const QString& text);
// How many entries the split rule finds.
int countEntries(const QString& text);
// Lines of a list; a final empty line does not count, blank lines before it do.
int countLines(const QString& text);
// The lines of a list as the editor holds them, without a final empty line.
QStringList listLines(const QString& text);

// One number typed into an entry field: at least `minLength` characters, the first one of
// `firstCharacters`.
bool isValidEntry(const QString& entry, const QString& firstCharacters, int minLength = 10);

// Sorted without regard to letter case, one of every group of equal lines kept. Lines that differ
// only in spaces or letter case stay apart.
QStringList removeDuplicateLines(QStringList lines);
// The same on the lines of a list text (listLines), joined by line feeds: what the list shows after
// duplicate removal. Works on the one text without a string per line.
QString removeDuplicateLinesFromText(const QString& text);

// A text file of numbers as the list shows it: UTF-8, or GBK as Chinese desktops write it, with
// every line break made a line feed.
QString numberFileText(const QByteArray& bytes);
// countEntries(numberFileText(bytes)), counted on the bytes themselves when they are UTF-8.
int countFileEntries(const QByteArray& bytes);

} // namespace tandrel
