/*
 * Turns a number list's text into one-column table rows and hands them to exportTable;
 * exportedNumbers folds line breaks and semicolons into commas before splitNumberList cuts the
 * entries.
 */
#include "client/numbers/numberexport.h"

#include "client/numbers/numberlist.h"

namespace tandrel {

QStringList exportedNumbers(const QString& listText)
{
    QString text = listText;
    // Line feeds become commas before carriage returns are dropped, so "1\r\n2" becomes "1,2".
    text.replace(QLatin1Char('\n'), QLatin1Char(','));
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    return splitNumberList(text);
}

ExportOutcome exportNumberList(
    Dialogs& dialogs, const QString& listText, const QString& title, const QString& startFolder)
{
    if (listText.isEmpty())
        return ExportOutcome::Nothing;
    ExportTable table;
    table.titles = QStringList { title };
    table.rangeLetter = QLatin1Char('a');
    const QStringList numbers = exportedNumbers(listText);
    table.rows.reserve(numbers.size());
    for (const QString& n : numbers)
        table.rows.push_back(QStringList { n });
    return exportTable(dialogs, table, startFolder);
}

} // namespace tandrel
