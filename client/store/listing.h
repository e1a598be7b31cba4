#pragma once
// A listing as the operations describe it, without any view: the statement and its bound values,
// the columns a record grid shows of it, and what an export of it writes. The record grid's model
// (client/widgets/recordgridmodel.h) runs these; the operations of a feature only write them.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tandrel {

// One shown column: its title and the query field it shows.
struct GridColumn {
    QString title;
    QString field;
};

// A listing: a statement with its bound values.
struct RecordQuery {
    QString statement;
    QVariantList values;
    bool operator==(const RecordQuery& other) const { return statement == other.statement && values == other.values; }
};

// What an export writes: the titles, the fields under them, and the formatted range's letter.
struct GridExport {
    QStringList titles;
    QStringList fields;
    QChar rangeLetter;
};

} // namespace tandrel
