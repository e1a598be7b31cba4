#pragma once
// Where the store lives, from the section "store" of pelto.ini. Without the section (or with
// "engine=sqlite") it is the file "db.db" in the program folder. With "engine=postgres" it is a
// database on a PostgreSQL server that several clients share:
//
//   [store]
//   engine=postgres
//   host=db.example        (a name, an address, or the folder of the server's socket)
//   port=5432
//   database=tandrel
//   user=operator1         (empty: the user's login name, as libpq takes it)
//   sslmode=verify-full    (disable, allow, prefer, require, verify-ca, verify-full; without it a
//                          server on another machine is verify-full, one on this machine or a
//                          service's is left to libpq and the service file)
//   service=               (optional: a service of pg_service.conf that gives the rest)
//
// The password is never in pelto.ini: libpq reads it from the user's ~/.pgpass (or PGPASSFILE)
// or from the service file.
#include "client/store/dialect.h"

#include <QString>
#include <QStringList>

namespace tandrel {

class IniFile;

struct StoreSettings {
    sql::Engine engine = sql::Engine::Sqlite;
    QString host;
    int port = 5432;
    QString database = QStringLiteral("tandrel");
    QString user;
    QString sslMode; // empty: none passed, libpq's default or the service file's own
    QString service;
    int connectTimeoutSeconds = 5;
    // What was wrong with the section as written, one line per key; a store with problems is not
    // used (the program says so and stops instead of writing somewhere else).
    QStringList problems;

    bool isServer() const { return engine == sql::Engine::Postgres; }
    // "host:port/database" (the host as written), for messages and the log.
    QString describe() const;
    // The options the driver passes to libpq beside host, port, database and user.
    QString connectOptions() const;

    static StoreSettings fromIni(const IniFile& ini);
    static StoreSettings fromFile(const QString& iniPath);
};

} // namespace tandrel
