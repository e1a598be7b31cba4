#pragma once
// A number list exported through the one export routine: its entries cut as the export cuts them,
// under one column title.
#include "client/sheets/spreadsheetexport.h"

#include <QString>
#include <QStringList>

namespace tandrel {

class Dialogs;

// The entries of a number list as the export cuts them: line feeds become commas, spaces and
// carriage returns go, semicolons become commas, then the number-list split rule.
QStringList exportedNumbers(const QString& listText);

// A number list under one column title; an empty list does nothing at all.
ExportOutcome exportNumberList(
    Dialogs& dialogs, const QString& listText, const QString& title, const QString& startFolder = QString());

} // namespace tandrel
