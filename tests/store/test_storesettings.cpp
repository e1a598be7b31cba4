// The server store's settings as libpq is given them: the TLS mode of a host list, the warning on a
// weak mode chosen for a server on another machine, and a password file that libpq passes over.
// Nothing here reaches a server: the names end in ".invalid", and the one connection tried is to a
// socket folder in a temporary folder where nothing listens.
#include "client/store/database.h"
#include "client/store/storesettings.h"
#include "common/inifile.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>

namespace tandrel {
namespace {

StoreSettings parse(const QString& section)
{
    IniFile ini;
    ini.parse(QStringLiteral("[store]\nengine=postgres\n") + section);
    return StoreSettings::fromIni(ini);
}

TEST(StoreSettings, EveryHostOfAListCountsForTheTlsMode)
{
    const struct {
        const char* section;
        const char* sslMode; // what goes to libpq
        const char* warnedHost; // named in the one warning; empty: no warning
    } cases[] = {
        // A list is tried with one mode: any server on another machine in it has it checked.
        { "host=/nonexistent,db.invalid\n", "verify-full", "" }, { "host=db.invalid,/run/pg\n", "verify-full", "" },
        { "host=,db.invalid\n", "verify-full", "" }, // an empty entry is the default socket
        { "host=@abstract,127.0.0.1,db.invalid\n", "verify-full", "" },
        { "host= /run/pg , db.invalid \n", "verify-full", "" },
        // Only this machine: libpq's choice.
        { "host=/run/pg,127.0.0.1,localhost,::1\n", "", "" }, { "host=/run/pg,\n", "", "" },
        { "host= /run/pg , 127.0.0.2 \n", "", "" },
        // A mode the user named is used; one that can go in the clear or unchecked to another
        // machine is warned about.
        { "host=/nonexistent,db.invalid\nsslmode=disable\n", "disable", "db.invalid" },
        { "host=db.invalid\nsslmode=prefer\n", "prefer", "db.invalid" },
        { "host=127.0.0.1,db.invalid\nsslmode=allow\n", "allow", "db.invalid" },
        { "host=db.invalid\nsslmode=require\n", "require", "" },
        { "host=db.invalid\nsslmode=verify-ca\n", "verify-ca", "" },
        { "host=/run/pg,127.0.0.1\nsslmode=disable\n", "disable", "" },
        { "service=team\nsslmode=disable\n", "disable", "" }, // the service file names the host
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        const StoreSettings store = parse(QString::fromUtf8(c.section));
        EXPECT_TRUE(store.problems.isEmpty()) << store.problems.join('|').toStdString();
        EXPECT_EQ(store.sslMode.toStdString(), c.sslMode);
        EXPECT_EQ(store.connectOptions().contains(QStringLiteral("sslmode=") + c.sslMode), *c.sslMode != 0);
        if (*c.warnedHost == 0) {
            EXPECT_TRUE(store.warnings.isEmpty()) << store.warnings.join('|').toStdString();
        } else {
            ASSERT_EQ(store.warnings.size(), 1);
            EXPECT_TRUE(store.warnings[0].startsWith(QStringLiteral("sslmode:")));
            EXPECT_TRUE(store.warnings[0].contains(QString::fromUtf8(c.warnedHost)));
            EXPECT_FALSE(store.warnings[0].contains(QStringLiteral("/nonexistent")));
        }
    }
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

TEST(StoreSettings, APasswordFileOthersMayReadIsNamedAsPassedOver)
{
    test::TempFolder dir;
    const QString file = dir.file(QStringLiteral("pgpass"));
    test::writeFile(file, "*:*:*:*:secret\n");
    const ScopedEnv passFile("PGPASSFILE", QFile::encodeName(file));
    const struct {
        QFileDevice::Permissions permissions;
        bool passedOver; // as libpq judges it: any access of group or others
    } cases[] = {
        { QFileDevice::ReadOwner | QFileDevice::WriteOwner, false },
        { QFileDevice::ReadOwner, false },
        { QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup, true },
        { QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther, true },
        { QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeGroup, true },
        { QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.permissions));
        ASSERT_TRUE(QFile::setPermissions(file, c.permissions));
        EXPECT_EQ(ignoredPasswordFile().toStdString(), c.passedOver ? file.toStdString() : std::string());
        EXPECT_EQ(passwordFileNote().contains(QStringLiteral("chmod 600 ") + file), c.passedOver);
        EXPECT_FALSE(passwordFileNote().contains(QStringLiteral("secret")));
    }
    // A folder in its place is passed over too; a missing file is nothing to tell.
    const ScopedEnv folder("PGPASSFILE", QFile::encodeName(dir.path()));
    EXPECT_EQ(ignoredPasswordFile().toStdString(), dir.path().toStdString());
    const ScopedEnv missing("PGPASSFILE", QFile::encodeName(dir.file(QStringLiteral("none"))));
    EXPECT_TRUE(ignoredPasswordFile().isEmpty());
    // Without PGPASSFILE it is ~/.pgpass.
    const ScopedEnv unset("PGPASSFILE", QByteArray());
    const ScopedEnv home("HOME", QFile::encodeName(dir.path()));
    test::writeFile(dir.file(QStringLiteral(".pgpass")), "*:*:*:*:secret\n");
    ASSERT_TRUE(QFile::setPermissions(dir.file(QStringLiteral(".pgpass")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    EXPECT_EQ(ignoredPasswordFile().toStdString(), dir.file(QStringLiteral(".pgpass")).toStdString());
}

TEST(StoreSettings, AServerThatCannotBeReachedNamesThePasswordFilePassedOver)
{
    test::TempFolder dir;
    const QString socketFolder = dir.file(QStringLiteral("socket")); // nothing listens there
    ASSERT_TRUE(QDir().mkpath(socketFolder));
    const QString file = dir.file(QStringLiteral("pgpass"));
    test::writeFile(file, "*:*:*:*:secret\n");
    const ScopedEnv passFile("PGPASSFILE", QFile::encodeName(file));
    StoreSettings settings;
    settings.engine = sql::Engine::Postgres;
    settings.host = socketFolder;
    settings.database = QStringLiteral("tandrel");
    settings.user = QStringLiteral("tandrel");
    for (const bool othersRead : { true, false }) {
        SCOPED_TRACE(othersRead);
        ASSERT_TRUE(QFile::setPermissions(file,
            othersRead ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                       : QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QString message;
        {
            Database db(dir.file(QStringLiteral("db.db")), settings);
            EXPECT_FALSE(db.reachable(&message));
            db.closeThreadConnection();
        }
        sql::useEngine(sql::Engine::Sqlite);
        EXPECT_TRUE(message.contains(socketFolder)) << message.toStdString();
        EXPECT_EQ(message.contains(file), othersRead) << message.toStdString();
        EXPECT_EQ(message.contains(QStringLiteral("chmod 600")), othersRead) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("secret")));
    }
}

// The link's limits reach libpq as written, defaults where none is; a value out of bounds is
// refused rather than guessed at. The silent-link limit covers a statement the server still runs.
TEST(StoreSettings, LinkLimitsReachLibpqAndBadOnesAreRefused)
{
    const struct {
        const char* section;
        const char* option; // in the options libpq gets; empty: a problem instead
        int silentLimitMs;
    } cases[] = {
        { "host=/run/pg\n", "keepalives=1;keepalives_idle=10;keepalives_interval=5;keepalives_count=3", 25000 },
        { "host=/run/pg\n", "options=-cstatement_timeout=20000", 25000 },
        { "host=/run/pg\n", "connect_timeout=5", 25000 },
        { "host=/run/pg\nconnect_timeout=12\n", "connect_timeout=12", 25000 },
        { "host=/run/pg\nkeepalives_idle=2\nkeepalives_interval=1\nkeepalives_count=2\nstatement_timeout=0\n",
            "tcp_user_timeout=4000", 4000 },
        // A statement may run longer than the probes take: the link waits for it and the probes after.
        { "host=/run/pg\nstatement_timeout=60\n", "statement_timeout=60000", 65000 },
        { "host=/run/pg\nstatement_timeout=ten\n", "", 0 },
        { "host=/run/pg\nkeepalives_count=0\n", "", 0 },
        { "host=/run/pg\nconnect_timeout=-1\n", "", 0 },
        { "host=/run/pg\nkeepalives_idle=1;x=y\n", "", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        const StoreSettings store = parse(QString::fromUtf8(c.section));
        if (*c.option == 0) {
            ASSERT_EQ(store.problems.size(), 1);
            continue;
        }
        EXPECT_TRUE(store.problems.isEmpty()) << store.problems.join('|').toStdString();
        EXPECT_TRUE(store.connectOptions().contains(QString::fromUtf8(c.option)))
            << store.connectOptions().toStdString();
        EXPECT_EQ(store.silentLinkLimitMs(), c.silentLimitMs);
    }
    EXPECT_FALSE(
        parse(QStringLiteral("host=/run/pg\nstatement_timeout=0\n")).connectOptions().contains("statement_timeout"));
}

} // namespace
} // namespace tandrel
