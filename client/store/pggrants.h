#pragma once
// Accounts apart on a team's server (scripts/team-grants.sql): when the administrator has set up
// the grant table, a database role reads and writes only the rows of the login names granted to it.
// At login the program asks whether the role it connects as may use the login name typed.
#include <QString>

namespace tandrel {

class Database;

// Empty when the store's role may use the login name: always on the file, on a server without
// grants set up, and for a role the grants do not limit (the tables' owner). Otherwise the
// message for the user; what was found goes to the log. Runs statements: call it off the window
// thread.
QString loginGrantRefusal(Database& database, const QString& uid);

} // namespace tandrel
