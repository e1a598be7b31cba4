#pragma once
// Listings read straight from a PostgreSQL server through libpq, as the file's are read straight
// from SQLite: the statement goes with its values bound (never written into its text), the rows come
// one at a time (single-row mode), and each cell's text goes from libpq's buffer into the rows as
// UTF-8 with no string or variant between.
#include "client/store/dialect.h"
#include "client/store/rowset.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

typedef struct pg_conn PGconn;

namespace tandrel::sql {

// The libpq connection under a QtSql one, when the driver is PostgreSQL's and it is open; null
// otherwise.
PGconn* postgresHandle(const QSqlDatabase& db);

// Whether libpq knows the connection under a QtSql one to be lost (a statement failed on it for
// that); false for any other engine.
bool connectionLost(const QSqlDatabase& db);

// Whether every value is of a type bound here as the Qt driver binds it.
bool bindsOnServer(const QVariantList& values);

// The statement with its "?" placeholders numbered as the server takes them ($1, $2, ...); a "?"
// inside a quoted text, a quoted name or a comment stays as it is. count is set to the number of
// placeholders.
QByteArray numberedPlaceholders(const QString& statement, int* count = nullptr);

// Runs statements on the server's connection under a QtSql one in one round trip (libpq's pipeline):
// each with its values bound, in order, the first that fails stopping the rest. False (and error
// set) when one failed, or when the connection is no server's. Values of a type bindsOnServer()
// refuses must not be given.
bool executeOnServer(const QSqlDatabase& db, const std::vector<Statement>& statements, QString* error = nullptr);

// Runs a listing on the connection and reads every row. A cell reads as the Qt driver's value would
// print: text and integers as the server gives them, a truth value as "true" or "false", a floating
// or decimal number in its shortest form, null as empty. `stop` is asked now and then; when it says
// so, the statement is cancelled and the reading ends with ok false.
RowSet fetchFromServer(
    PGconn* conn, const QString& statement, const QVariantList& values, const std::function<bool()>& stop);

} // namespace tandrel::sql
