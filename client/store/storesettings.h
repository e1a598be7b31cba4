#pragma once
// Where the store lives, from the section "store" of pelto.ini. Without the section (or with
// "engine=sqlite") it is the file "db.db" in the program folder. With "engine=postgres" it is a
// database on a PostgreSQL server that several clients share:
//
//   [store]
//   engine=postgres
//   host=db.example        (a name, an address, or the folder of the server's socket; or a list of
//                          them, "host=/run/pg,db.example", that libpq tries in turn)
//   port=5432
//   database=tandrel
//   user=operator1         (empty: the user's login name, as libpq takes it)
//   sslmode=verify-full    (disable, allow, prefer, require, verify-ca, verify-full; without it a
//                          list naming any server on another machine is verify-full, one only on
//                          this machine or a service's is left to libpq and the service file;
//                          disable, allow or prefer with a server on another machine is used, with
//                          a warning)
//   service=               (optional: a service of pg_service.conf that gives the rest)
//   connect_timeout=5      (seconds a connection may take to open)
//   keepalives_idle=10     (seconds of silence before the link is probed, then a probe every
//   keepalives_interval=5  interval seconds; after count probes unanswered the link is given up:
//   keepalives_count=3     25 s by default, also the longest a statement's reply may stay away)
//   statement_timeout=20   (seconds a statement may run on the server; 0: no limit)
//
// The password is never in pelto.ini: libpq reads it from the user's ~/.pgpass (or PGPASSFILE)
// or from the service file. libpq passes over a password file that others may read or write
// (passwordFileNote says so to the user).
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
    // Suited to a LAN or a VPN: a server that does not answer is given up within seconds, not
    // the minutes of the system's defaults.
    int connectTimeoutSeconds = 5;
    int keepalivesIdleSeconds = 10;
    int keepalivesIntervalSeconds = 5;
    int keepalivesCount = 3;
    int statementTimeoutSeconds = 20;
    // What was wrong with the section as written, one line per key; a store with problems is not
    // used (the program says so and stops instead of writing somewhere else).
    QStringList problems;
    // What is used as written but leaves the store open to others, one line per key (logged when
    // read).
    QStringList warnings;

    bool isServer() const { return engine == sql::Engine::Postgres; }
    // "host:port/database" (the host as written), for messages and the log.
    QString describe() const;
    // The options the driver passes to libpq beside host, port, database and user.
    QString connectOptions() const;
    // How long a link may stay silent before it counts as lost: the keepalives' time, or the
    // statement time-out and a probe's interval after it when a statement may run longer.
    int silentLinkLimitMs() const;

    static StoreSettings fromIni(const IniFile& ini);
    static StoreSettings fromFile(const QString& iniPath);
};

// The hosts of a host setting that are on another machine: neither a socket folder ("/..." or
// "@..."), nor the default socket (an empty entry), nor loopback.
QStringList remoteHosts(const QString& hostSetting);

// The password file libpq reads (PGPASSFILE, else ~/.pgpass) when libpq passes it over because it
// is no plain file or its group or others have any access to it; empty when it is used or absent.
QString ignoredPasswordFile();
// A line for the message the user sees when the server cannot be reached: the ignored password
// file and how to mend it; empty when there is none.
QString passwordFileNote();

} // namespace tandrel
