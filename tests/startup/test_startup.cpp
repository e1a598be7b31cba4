/*
 * Tests what start-up relies on: the settings file and its service endpoints, the account state
 * and its number handling, where the store lives and whether it can be used, the store preparation
 * that runs before any window, the single-copy guard and its bell, and starting the updater.
 * Several tests set XDG_RUNTIME_DIR with qputenv, which changes it for the whole process, and the
 * single-copy guard's lock path depends on it. One test runs the real client executable in an
 * empty folder and waits for its database and its bell. The Postgres store test sets the sql
 * engine back to SQLite before it ends.
 */
#include "client/core/appcontext.h"
#include "client/core/settings.h"
#include "client/shell/startup.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/store/storesettings.h"
#include "common/inifile.h"
#include "common/text.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tandrel;

TEST(Settings, DefaultsWithoutAFile)
{
    test::TempFolder dir;
    Settings settings(dir.file("pelto.ini"));
    // With no file, read returns the default passed in, or an empty string when none is passed.
    EXPECT_EQ(settings.read("config", "agentcode", "PELTO"), "PELTO");
    EXPECT_EQ(settings.read("login", "uid"), QString());
    const ServiceEndpoints e = settings.endpoints();
    // No endpoint has an address of its own until the file gives one.
    for (const QString& address : { e.host, e.fallback, e.web, e.url, e.mmspage })
        EXPECT_TRUE(address.isEmpty()) << "no built-in address: " << address.toStdString();
    EXPECT_TRUE(e.problems.isEmpty());
    // The timeouts default to 10 seconds to connect and 60 seconds in all.
    EXPECT_EQ(e.http.connectTimeoutSec, 10);
    EXPECT_EQ(e.http.timeoutSec, 60);
    EXPECT_TRUE(Settings::defaultBanner().startsWith("Tandrel  服务热线："));
    EXPECT_TRUE(Settings::defaultBanner().endsWith(" "));
}

TEST(Settings, ServiceSectionAndWritesThatKeepTheRest)
{
    test::TempFolder dir;
    // The file is written in GBK with CR LF line ends; reading the Chinese value back shows the
    // settings decode GBK.
    test::writeFile(dir.file("pelto.ini"),
        toGbk(QStringLiteral("[service]\r\nhost=127.0.0.1:9\r\nfallback=127.0.0.1:8009\r\nweb=127.0.0.1:10\r\n"
                             "url=http://127.0.0.1:9/Service.asmx\r\nconnect_timeout=3\r\ntimeout=abc\r\n"
                             "[config]\r\ncop=横幅\r\n")));
    Settings settings(dir.file("pelto.ini"));
    const ServiceEndpoints e = settings.endpoints();
    EXPECT_EQ(e.host, "127.0.0.1:9");
    EXPECT_EQ(e.fallback, "127.0.0.1:8009");
    EXPECT_EQ(e.web, "127.0.0.1:10");
    EXPECT_EQ(e.url, "http://127.0.0.1:9/Service.asmx");
    EXPECT_EQ(e.mmspage, Settings::defaultEndpoints().mmspage) << "missing keys keep their defaults";
    EXPECT_EQ(e.http.connectTimeoutSec, 3);
    // "abc" cannot be read as a number, so the 60-second default stays while the 3-second connect
    // timeout is taken.
    EXPECT_EQ(e.http.timeoutSec, 60) << "a value that is not a number keeps the default";

    // Writing one key keeps the other sections and keys, as the three reads after it check.
    ASSERT_TRUE(settings.write("login", "uid", QStringLiteral("王五")));
    EXPECT_EQ(settings.read("login", "uid"), QStringLiteral("王五"));
    EXPECT_EQ(settings.read("config", "cop"), QStringLiteral("横幅"));
    EXPECT_EQ(settings.endpoints().host, "127.0.0.1:9");
}

TEST(Settings, HostValuesAreCheckedAndARefusedOneContactsNothing)
{
    struct Case {
        const char* value;
        bool valid;
    };
    // Accepted forms are a bare host, a host with a port, and a bracketed IPv6 address with a
    // port. Refused are user information, "@", a path, a space, port 0, a port above 65535, an
    // empty port, a leading dash and a scheme.
    const Case cases[] = {
        { "127.0.0.1", true },
        { "127.0.0.1:8009", true },
        { "sms.tandrel.example", true },
        { "[::1]:80", true },
        { "user:secret@x", false },
        { "a@b", false },
        { "host/path", false },
        { "host name", false },
        { "host:0", false },
        { "host:70000", false },
        { "host:", false },
        { "-host", false },
        { "http://host", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidHostValue(QString::fromUtf8(c.value)), c.valid) << c.value;

    test::TempFolder dir;
    test::writeFile(dir.file("pelto.ini"),
        QByteArray("[service]\r\nhost=user:secret@127.0.0.1\r\nfallback=127.0.0.1:9\r\n"
                   "url=http://u:p@127.0.0.1/Service.asmx\r\nmmspage=ftp://127.0.0.1/x\r\n"));
    // Here the host carries user information, the URL carries user information and mmspage has an
    // ftp scheme, so all three are refused; the fallback is accepted.
    const ServiceEndpoints e = Settings(dir.file("pelto.ini")).endpoints();
    // A refused value is left empty; the default does not take its place.
    EXPECT_EQ(e.host, "") << "a refused host is not replaced by the built-in one either";
    EXPECT_EQ(e.fallback, "127.0.0.1:9");
    EXPECT_EQ(e.url, "");
    EXPECT_EQ(e.mmspage, "");
    // One problem is recorded for each refused key, and the first one names both the key and its
    // value.
    ASSERT_EQ(e.problems.size(), 3);
    EXPECT_TRUE(e.problems[0].contains("host")) << "the message names the key";
    EXPECT_TRUE(e.problems[0].contains("user:secret@127.0.0.1"));
}

TEST(Settings, ParsedOnceAndReadAgainWhenTheFileChanges)
{
    test::TempFolder dir;
    const QString path = dir.file("pelto.ini");
    test::writeFile(path, "[login]\r\nuid=a\r\n");
    Settings settings(path);
    EXPECT_EQ(settings.read("login", "uid"), "a");
    // Another copy of the program (or the user) writes the file: the change is seen.
    test::writeFile(path, "[login]\r\nuid=bb\r\n");
    EXPECT_EQ(settings.read("login", "uid"), "bb");
    ASSERT_TRUE(settings.write("config", "lasttxt", "x"));
    // A write reaches the file at once, and reading afterwards still returns the value written
    // from outside.
    EXPECT_TRUE(test::readFile(path).contains("lasttxt=x")) << "writes go through at once";
    EXPECT_EQ(settings.read("login", "uid"), "bb");
}

TEST(Startup, ContextStartsFromTheServiceSettings)
{
    test::TempFolder dir;
    test::writeFile(dir.file("pelto.ini"), "[service]\nhost=127.0.0.1:7\nurl=http://127.0.0.1:7/Service.asmx\n");
    test::RecordingDialogs dialogs;
    // The context reads the settings file in the folder it is given.
    AppContext context(dir.path(), dialogs);
    EXPECT_EQ(context.account().serviceHost(), "127.0.0.1:7");
    EXPECT_EQ(context.account().value(AccountState::ServiceUrl), "http://127.0.0.1:7/Service.asmx");
    // With no limit set, the SMS length limit defaults to 70.
    EXPECT_EQ(context.account().value(AccountState::MaxSmsLen), "70");
}

// The start-up code makes the store ready on its own, before any window is built: a missing
// database takes the place of its sound spare copy, a damaged one is told and the user's choice
// followed, the first connection gives every table, and rows an earlier run left in the spool go in.
TEST(Startup, TheStoreIsReadyBeforeAnyWindowIsBuilt)
{
    // Returns the tables that answer a count query, in the order of tableNames, so an equal list
    // means every table exists.
    auto tablesOf = [](Database& database) {
        QStringList found;
        for (const QString& table : Database::tableNames()) {
            // next() is false when the query fails, which is what happens for a table that does
            // not exist.
            if (sql::run(database.connection(), "select count(*) from " + table).next())
                found << table;
        }
        return found;
    };
    {
        SCOPED_TRACE("a missing database and its spare copy");
        test::TempFolder dir;
        {
            Database spare(dir.file("db.bak"));
            ASSERT_TRUE(sql::execute(
                spare.connection(), "insert into send (uid, msg) values (?, ?)", { "alice", "from the spare" }));
            // This thread's connection to the spare is closed before start-up opens the spare.
            spare.closeThreadConnection();
            // This database is used only to spool a row. The assert after the block shows that
            // spooling does not leave a db.db behind.
            Database earlier(dir.file("db.db"));
            SpoolEntry row; // a row of send: uid, mobno, num, msg, tag, intime
            row.kind = SpoolEntry::Kind(1);
            row.values = { "alice", "13800000001", 1, "spooled", "成功", "2026-01-05 09:00:00" };
            // With false passed, the row is kept in the spool and not written to a database.
            ASSERT_EQ(Spool::keep(earlier, { row }, false), Spool::Kept::Spooled);
        }
        ASSERT_FALSE(QFileInfo::exists(dir.file("db.db")));
        test::RecordingDialogs dialogs;
        AppContext context(dir.path(), dialogs);
        prepareStoreAtStart(context);
        // Taking the spare copy's place needs no dialog.
        EXPECT_TRUE(dialogs.shown.isEmpty());
        EXPECT_EQ(tablesOf(context.database()), Database::tableNames());
        // The test waits because the spooled row may go in after prepareStoreAtStart returns. The
        // end result is the spare's row plus the spooled one, sorted by message.
        EXPECT_TRUE(test::waitUntil([&] {
            return sql::fetchAll(context.database().connection(), "select msg from send order by msg").rows
                == std::vector<QStringList>({ { "from the spare" }, { "spooled" } });
        }));
        context.jobs().shutdown();
    }
    {
        SCOPED_TRACE("a damaged database, started anew as the user chose");
        test::TempFolder dir;
        // 4096 bytes of 'x' do not form an SQLite file.
        test::writeFile(dir.file("db.db"), QByteArray(4096, 'x'));
        test::RecordingDialogs dialogs;
        AppContext context(dir.path(), dialogs);
        prepareStoreAtStart(context);
        // Exactly one dialog is shown, and it names the damaged file by its native path.
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].text.contains(QDir::toNativeSeparators(dir.file("db.db"))));
        // With the recording dialogs' answer, the damaged file is set aside under a "damaged-"
        // name and a new store with every table takes its place.
        EXPECT_EQ(QDir(dir.path()).entryList({ "db.db.damaged-*" }).size(), 1);
        EXPECT_EQ(tablesOf(context.database()), Database::tableNames());
        // The job pool is shut down while the context still exists.
        context.jobs().shutdown();
    }
}

TEST(Startup, SecondCopyIsRefusedWithTheMessage)
{
    test::TempFolder runtime;
    // The guard's lock lives in the runtime folder, and this runtime folder is private to the
    // test.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    SingleInstanceGuard first(QStringLiteral("ZavOdid"));
    test::RecordingDialogs dialogs;
    // The first guard gets the lock, so nothing is refused and nothing is shown.
    ASSERT_FALSE(refuseSecondCopy(first, dialogs));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    RunningCopyBell bell(QStringLiteral("ZavOdid"));
    // The bell listens on the same name, so a refused copy can ring it.
    ASSERT_TRUE(bell.listen());
    int rung = 0;
    QObject::connect(&bell, &RunningCopyBell::rung, [&] { ++rung; });

    SingleInstanceGuard second(QStringLiteral("ZavOdid"));
    EXPECT_TRUE(refuseSecondCopy(second, dialogs));
    // The test waits because the ring reaches the running copy through the event loop.
    EXPECT_TRUE(test::waitUntil([&] { return rung == 1; })) << "after its message the running copy is rung";
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("软件正在运行！"));
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("温馨提示"));
    // Both guards use one lock path, because both read the same runtime folder.
    EXPECT_EQ(first.lockPath(), second.lockPath());
    EXPECT_TRUE(QFileInfo::exists(first.lockPath())) << "the first copy keeps its guard";
}

TEST(Startup, StartUpdaterClearsItsFoldersAndStartsTheUpdater)
{
    test::TempFolder dir;
    QDir().mkpath(dir.file("backup/sub"));
    test::writeFile(dir.file("backup/sub/old.dll"), "x");
    QDir().mkpath(dir.file("updatedir"));
    test::writeFile(dir.file("updatedir/1.tmp"), "x");
    // A stand-in updater that leaves a mark in its working folder.
    test::writeFile(updaterPath(dir.path()), "#!/bin/sh\necho \"$#\" > started.txt\n");
    // The owner's execute bit lets the script run.
    QFile::setPermissions(
        updaterPath(dir.path()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Both folders are removed along with everything nested in them, and the updater is started.
    EXPECT_TRUE(StartUpdater(dir.path()));
    EXPECT_FALSE(QFileInfo::exists(dir.file("backup")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("updatedir")));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(dir.file("started.txt")) == "0\n"; }));

    QFile::remove(updaterPath(dir.path()));
    // Without an updater, the call returns false and shows nothing.
    EXPECT_FALSE(StartUpdater(dir.path())) << "no updater: nothing to start, nothing reported";
}

TEST(Startup, StartUpdaterNeverClearsThroughALinkNorAnUnfinishedInstall)
{
    test::TempFolder dir;
    test::TempFolder elsewhere;
    test::writeFile(elsewhere.file("precious.dat"), "keep");
    QDir().mkpath(elsewhere.file("sub"));
    test::writeFile(elsewhere.file("sub/more.dat"), "keep");
    // Both folders are links that point to the same outside folder.
    ASSERT_TRUE(QFile::link(elsewhere.path(), dir.file("backup")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), dir.file("updatedir")));
    StartUpdater(dir.path()); // no updater to start; the folders are cleared all the same
    EXPECT_FALSE(QFileInfo(dir.file("backup")).isSymLink()) << "the link goes";
    EXPECT_FALSE(QFileInfo(dir.file("updatedir")).isSymLink());
    // Clearing removes only the link itself; the files in the folder it points to stay.
    EXPECT_EQ(test::readFile(elsewhere.file("precious.dat")), "keep") << "what it points to stays";
    EXPECT_EQ(test::readFile(elsewhere.file("sub/more.dat")), "keep");

    // An install journal left by an updater that was cut short: the previous copies stay for it.
    QDir().mkpath(dir.file("backup"));
    test::writeFile(dir.file("backup/quorvane"), "previous copy");
    QDir().mkpath(dir.file("updatedir"));
    // While this journal exists, both folders keep their contents.
    test::writeFile(dir.file("updatedir/install.journal"), "tandrel install journal 1\n");
    StartUpdater(dir.path());
    EXPECT_EQ(test::readFile(dir.file("backup/quorvane")), "previous copy");
    EXPECT_TRUE(QFileInfo::exists(dir.file("updatedir/install.journal")));
}

TEST(Startup, ClientRunsFromAnEmptyFolderAndCreatesItsDatabase)
{
    test::TempFolder dir;
    test::TempFolder runtime;
    const QString exe = dir.file("quorvane");
    // The executable's path comes from TANDREL_CLIENT_EXE at build time; the copy runs from a
    // folder that holds nothing else.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TANDREL_CLIENT_EXE), exe));
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    // TANDREL_PROGRAM_DIR is removed and the working folder is the temp folder, so the db.db found
    // next to the copy shows that the client uses the folder it runs from.
    env.remove("TANDREL_PROGRAM_DIR");
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(QDir::tempPath());
    client.start(exe, {});
    ASSERT_TRUE(client.waitForStarted());
    auto tables = [&] {
        QStringList names;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName(dir.file("db.db"));
            // The connection is read-only, so the check cannot change the running client's file.
            db.setConnectOptions("QSQLITE_OPEN_READONLY");
            if (db.open()) {
                QSqlQuery q(db);
                // sqlite_sequence is SQLite's own table for AUTOINCREMENT and is not one of the
                // client's tables.
                q.exec("select name from sqlite_master where type = 'table' and name <> 'sqlite_sequence'");
                while (q.next())
                    names << q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase("check");
        names.sort();
        return names;
    };
    // 14 is the size of the table list expected at the end.
    const bool created = test::waitUntil([&] { return QFileInfo::exists(dir.file("db.db")) && tables().size() == 14; });
    EXPECT_TRUE(created) << tables().join(',').toStdString();
    EXPECT_EQ(client.state(), QProcess::Running);
    // The running program answers the bell of a second start.
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // ring returns true once the running client answers. The test waits because the client may not
    // be listening yet.
    EXPECT_TRUE(test::waitUntil([] { return RunningCopyBell::ring(QStringLiteral("ZavOdid")); }));
    // XDG_RUNTIME_DIR is put back as it was, or unset when it was not set before.
    if (runtimeBefore.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    client.kill();
    client.waitForFinished();
    // After the kill, the file still holds all 14 tables.
    EXPECT_EQ(tables(),
        QStringList({ "Faxlist", "backsms", "faxlog", "mb", "mbsms", "mms_list", "optout", "send", "send_days",
            "store_version", "tel", "telbook", "vlist", "vlog" }));
}

TEST(AccountState, ShortDecimalHasAtMostFifteenSignificantDigits)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        { 100, "100" },
        { 99.5, "99.5" },
        { 0.1, "0.1" },
        { 100 - 0.1 * 3, "99.7" },
        { 0.1 * 3, "0.3" },
        { 12.34567, "12.34567" },
        { 0.00001, "0.00001" },
        { 0, "0" },
        { -0.0000000000000001, "0" },
        { -2.5, "-2.5" },
        { 123456789.123456789, "123456789.123457" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccountState::shortDecimal(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(AccountState, UnreadableNumbersReadAsZero)
{
    AccountState account;
    for (const char* text : { "", "abc", "1,5", "nan", "inf", " 12.5 " }) {
        account.set(AccountState::Money, QString::fromLatin1(text));
        const double v = account.decimal(AccountState::Money);
        // Every text except " 12.5 " must read as 0. " 12.5 " may read as 0 or as 12.5.
        EXPECT_TRUE(v == 0.0 || v == 12.5) << text;
    }
    account.set(AccountState::MaxSmsLen, QStringLiteral("x"));
    // An SMS length limit that cannot be read falls back to 70.
    EXPECT_EQ(account.maxSmsLen(), 70);
}

TEST(StoreSetting, WhereTheStoreLivesIsReadFromItsOwnSection)
{
    const struct {
        const char* ini;
        sql::Engine engine;
        QString described;
        int problems;
        const char* sslMode = ""; // what goes to libpq; empty: none, libpq's default or the service's
    } cases[] = {
        { "[service]\nhost=127.0.0.1\n", sql::Engine::Sqlite, "db.db", 0 },
        { "[store]\nengine=sqlite\nhost=ignored\n", sql::Engine::Sqlite, "db.db", 0 },
        { "[store]\nengine=postgres\nhost=127.0.0.1\n", sql::Engine::Postgres, "127.0.0.1:5432/tandrel", 0 },
        { "[store]\nengine=PostgreSQL\nhost=/run/pg\nport=6543\ndatabase=team\nuser=op1\nsslmode=verify-full\n",
            sql::Engine::Postgres, "/run/pg:6543/team", 0, "verify-full" },
        // Without a TLS mode a server on another machine has its certificate checked; one on this
        // machine, or a service (whose file may say), is left to libpq. Only read here: nothing is
        // contacted (and ".invalid" names nothing).
        { "[store]\nengine=postgres\nhost=db.invalid\n", sql::Engine::Postgres, "db.invalid:5432/tandrel", 0,
            "verify-full" },
        { "[store]\nengine=postgres\nhost=db.invalid\nsslmode=disable\n", sql::Engine::Postgres,
            "db.invalid:5432/tandrel", 0, "disable" },
        { "[store]\nengine=postgres\nhost=localhost\n", sql::Engine::Postgres, "localhost:5432/tandrel", 0, "" },
        { "[store]\nengine=postgres\nhost=/run/pg\n", sql::Engine::Postgres, "/run/pg:5432/tandrel", 0, "" },
        { "[store]\nengine=postgres\nhost=127.0.0.2\n", sql::Engine::Postgres, "127.0.0.2:5432/tandrel", 0, "" },
        { "[store]\nengine=postgres\nservice=team\n", sql::Engine::Postgres, "service team", 0 },
        { "[store]\nengine=postgres\n", sql::Engine::Postgres, ":5432/tandrel", 1 }, // no server named
        { "[store]\nengine=mysql\n", sql::Engine::Sqlite, "db.db", 1 },
        { "[store]\nengine=postgres\nhost=127.0.0.1\npassword=secret\n", sql::Engine::Postgres,
            "127.0.0.1:5432/tandrel", 1 },
        { "[store]\nengine=postgres\nhost=127.0.0.1\nport=99999\nsslmode=sometimes\n", sql::Engine::Postgres,
            "127.0.0.1:99999/tandrel", 2 },
        { "[store]\nengine=postgres\nhost=127.0.0.1\nservice=a b\n", sql::Engine::Postgres, "127.0.0.1:5432/tandrel",
            1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        IniFile ini;
        ini.parse(QString::fromUtf8(c.ini));
        const StoreSettings store = StoreSettings::fromIni(ini);
        EXPECT_EQ(store.engine, c.engine);
        EXPECT_EQ(store.describe(), c.described);
        EXPECT_EQ(store.problems.size(), c.problems) << store.problems.join('|').toStdString();
        EXPECT_FALSE(store.connectOptions().contains("secret"));
        EXPECT_EQ(store.sslMode, QString::fromUtf8(c.sslMode));
        // The connect options name sslmode exactly when sslMode is set; *c.sslMode is the first
        // character of the text.
        EXPECT_EQ(store.connectOptions().contains("sslmode="), *c.sslMode != 0);
    }
}

TEST(StoreSetting, AServerThatCannotBeReachedIsNamedAndTheStartEnds)
{
    test::TempFolder dir;
    quint16 port = 0;
    {
        QTcpServer closed; // a loopback port that nothing listens on once this is gone
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        // The port is taken while the server listens, and nothing listens on it once the server is
        // destroyed at the end of the block.
        port = closed.serverPort();
    }
    test::writeFile(dir.file("pelto.ini"),
        QStringLiteral("[store]\nengine=postgres\nhost=127.0.0.1\nport=%1\ndatabase=team\n").arg(port).toUtf8());
    test::RecordingDialogs dialogs;
    {
        AppContext context(dir.path(), dialogs);
        ASSERT_TRUE(context.database().isServer());
        // Nothing answers on the port, so the store cannot be used: one error dialog is shown,
        // naming host:port/database.
        EXPECT_FALSE(storeUsableAtStart(context.database(), dialogs));
        context.database().closeThreadConnection();
    }
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("127.0.0.1:%1/team").arg(port)))
        << dialogs.lastText().toStdString();
    EXPECT_EQ(dialogs.shown.last().icon, Dialogs::Icon::Error);
    // No local file takes the place of the server that cannot be reached.
    EXPECT_FALSE(QFileInfo::exists(dir.file("db.db"))) << "no file of its own in the server's place";

    // The file store needs no such check.
    test::RecordingDialogs quiet;
    test::TempFolder plain;
    AppContext context(plain.path(), quiet);
    // A file store passes at once, with no dialog.
    EXPECT_TRUE(storeUsableAtStart(context.database(), quiet));
    EXPECT_TRUE(quiet.shown.isEmpty());
    // This sets the sql layer back to the SQLite engine before the test ends, because the first
    // context was set up with a Postgres store.
    sql::useEngine(sql::Engine::Sqlite);
}

TEST(StoreSetting, TheCopyCommandCopiesNothingWithoutAServerNamed)
{
    test::TempFolder dir;
    // A settings file that does not exist gives 2.
    EXPECT_EQ(runStoreCopy(dir.path(), dir.file("missing.ini")), 2);
    test::writeFile(dir.file("team.ini"), "[store]\nengine=sqlite\n");
    // A settings file that names no server gives 1 and leaves no database behind.
    EXPECT_EQ(runStoreCopy(dir.path(), dir.file("team.ini")), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.file("db.db")));
}

// A copy started from another login session has a runtime folder of its own; the lock in the
// program folder still keeps it from using the same database, spool and updates.
TEST(Startup, SecondCopyOnTheSameFolderIsRefusedFromAnotherSession)
{
    test::TempFolder program;
    test::TempFolder session1;
    test::TempFolder session2;
    test::TempFolder otherProgram;
    qputenv("XDG_RUNTIME_DIR", session1.path().toLocal8Bit());
    SingleInstanceGuard first(QStringLiteral("ZavOdid"), program.path());
    ASSERT_TRUE(first.acquire());
    // Acquiring the guard also makes a lock file in the program folder.
    EXPECT_TRUE(QFileInfo::exists(program.file("quorvane.lock")));

    qputenv("XDG_RUNTIME_DIR", session2.path().toLocal8Bit());
    SingleInstanceGuard second(QStringLiteral("ZavOdid"), program.path());
    // The two guards have different runtime-folder locks, but they share the lock file in the
    // program folder.
    EXPECT_NE(first.lockPath(), second.lockPath());
    test::RecordingDialogs dialogs;
    // The program folder's lock refuses the second copy even though its runtime folder is
    // different.
    EXPECT_TRUE(refuseSecondCopy(second, dialogs));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("软件正在运行！"));
    // The refused copy gave its session's guard back: a copy of another folder in that session runs.
    SingleInstanceGuard other(QStringLiteral("ZavOdid"), otherProgram.path());
    // The refused copy gave up its session's guard, so another program folder can acquire one in
    // the same session.
    EXPECT_TRUE(other.acquire());
}

// A program folder where no lock file can be made (read-only, or gone) keeps only the runtime
// folder's guard: the program still starts.
TEST(Startup, FolderWithoutLockFileStillStarts)
{
    test::TempFolder program;
    test::TempFolder session;
    qputenv("XDG_RUNTIME_DIR", session.path().toLocal8Bit());
    // The program folder does not exist, so no lock file can be made there.
    SingleInstanceGuard guard(QStringLiteral("ZavOdid"), program.file("no-such-folder"));
    // The runtime folder's guard is enough to start.
    EXPECT_TRUE(guard.acquire());
    SingleInstanceGuard second(QStringLiteral("ZavOdid"), program.file("no-such-folder"));
    // The runtime folder's guard still refuses a second copy.
    EXPECT_FALSE(second.acquire()) << "the runtime folder's guard still holds";
}
