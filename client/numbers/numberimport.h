#pragma once
// The number import's rules over the first sheet of a spreadsheet (row 1 is the titles and is
// never read):
// - into the SMS list ("form3"): column 1 of every row, trimmed, when it has at least 10 characters;
// - into the voice list ("form12"): column 1 of every row, trimmed, when it is not empty;
// - into the address book ("form4", or any other target text): columns 1 to 4 trimmed (number,
//   name, other contact, note), row after row until the first row whose column 1 is empty.
// What is read goes to the target in one piece. No widgets; runs on a worker.
#include "client/core/handover.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tandrel {

// "form3" -> Sms, "form12" -> Voice, anything else -> AddressBook.
ImportTarget importTargetFromName(const QString& name);

struct ImportOutcome {
    // What was read before a stop is kept, nothing of a file that failed.
    // For a list: the numbers in one text, a line each, without a final line feed (a string per
    // number would take several times the file's size), and how many lines that text has.
    QString numbers;
    int count = 0;
    // For the address book: the packed contact rows (packContactRow).
    QStringList lines;
    bool ok = false;
    bool stopped = false;
    QString error; // for the log; the user sees the one failure message

    // The numbers a line each (for a look at a few of them).
    QStringList numberLines() const;
};

// Reads the file for the target. `stop` is asked now and then (a true answer ends the reading with
// what it has); `progress` gets whole percents as they change. Either may be empty.
ImportOutcome readImport(const QString& path, ImportTarget target, const std::function<bool()>& stop = {},
    const std::function<void(int)>& progress = {});

// One contact row as it travels to the address book in a list of lines: number, name, other
// contact and note, joined by the unit separator (a separator inside a cell becomes a space).
QString packContactRow(const QStringList& fields);
// The four fields back (missing ones empty).
QStringList unpackContactRow(const QString& line);

} // namespace tandrel
