#pragma once
// The number import's rules over the first sheet of a spreadsheet (row 1 is the titles and is
// never read):
// - into the SMS list ("form3"): column 1 of every row, trimmed, when it has at least 10 characters;
//   the further columns that have a title in row 1 come with the numbers, their titles naming the
//   fields of a personal text ("{单位}"), each number with its row's cells;
// - into the voice list ("form12"): column 1 of every row, trimmed, when it is not empty;
// - into the address book ("form4", or any other target text): columns 1 to 4 trimmed (number,
//   name, other contact, note), row after row until the first row whose column 1 is empty.
// What is read goes to the target in one piece. No widgets; runs on a worker.
#include "client/core/handover.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tandrel {

class SheetColumns;

// The columns read beside the SMS list's numbers: the first and at most 15 more.
constexpr int kSmsSheetColumns = 16;

// "form3" -> Sms, "form12" -> Voice, anything else -> AddressBook.
ImportTarget importTargetFromName(const QString& name);

// What an import takes from a file, however the file is made. A cell is refused with the file when
// it is longer than any number, name or note can be: the longest number an entry field takes is 17
// characters, the longest text of any field of the program 500, and a note of a few thousand
// characters is a page of text; 4096 keeps all of these and holds a row of four cells to 32 KB, so
// that a workbook's one long shared string used by many rows cannot multiply. All that the import
// holds (the numbers' text, the contact rows) is bounded together: 1 GiB, as the .xls reader's
// memory, is the text of some 40 million numbers; past it the file is refused, not read on into
// memory the program does not have.
struct ImportBounds {
    int cellCharacters = 4096;
    qint64 heldBytes = qint64(1) << 30;
};

struct ImportOutcome {
    // What was read before a stop is kept, nothing of a file that failed.
    // For a list: the numbers in one text, a line each, without a final line feed (a string per
    // number would take several times the file's size), and how many lines that text has.
    QString numbers;
    int count = 0;
    // For the SMS list: the titled columns after the first and each number's cells; null when the
    // sheet has no such column.
    std::shared_ptr<SheetColumns> columns;
    // For the address book: the packed contact rows (packContactRow).
    QStringList lines;
    // Numbers left out because one of their entries is longer than the target's entry field takes
    // (12 characters for the SMS list, 15 for the voice list), as a typed one would be.
    int tooLong = 0;
    bool ok = false;
    bool stopped = false;
    QString error; // for the log; the user sees the one failure message

    // The numbers a line each (for a look at a few of them).
    QStringList numberLines() const;
};

// Reads the file for the target. `stop` is asked now and then (a true answer ends the reading with
// what it has); `progress` gets whole percents as they change. Either may be empty.
ImportOutcome readImport(const QString& path, ImportTarget target, const std::function<bool()>& stop = {},
    const std::function<void(int)>& progress = {}, const ImportBounds& bounds = {});

// One contact row as it travels to the address book in a list of lines: number, name, other
// contact and note, joined by the unit separator (a separator inside a cell becomes a space).
QString packContactRow(const QStringList& fields);
// The four fields back (missing ones empty).
QStringList unpackContactRow(const QString& line);

} // namespace tandrel
