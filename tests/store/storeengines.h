#pragma once
// A store of either engine for the tests: an SQLite file in a temporary folder, or a new database
// on the scratch PostgreSQL server that the test command starts (tests/support/pgserver.sh), dropped
// again at the end. Tests written once run on both (TEST_P over storeEngines()).
#include "client/store/database.h"
#include "client/store/dialect.h"
#include "tests/support/testsupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace tandrel::test {

inline std::vector<sql::Engine> storeEngines()
{
    return { sql::Engine::Sqlite, sql::Engine::Postgres };
}

inline std::string engineName(const ::testing::TestParamInfo<sql::Engine>& info)
{
    return info.param == sql::Engine::Postgres ? "Postgres" : "Sqlite";
}

// A database of its own on the scratch server.
class ScratchServerDatabase {
public:
    ScratchServerDatabase()
    {
        const QByteArray stateFile = qgetenv("TANDREL_PG_STATE");
        if (stateFile.isEmpty()) {
            unavailable
                = QStringLiteral("no scratch PostgreSQL server (TANDREL_PG_STATE is not set: run through ctest)");
            return;
        }
        const QString folder = QString::fromUtf8(readFile(QString::fromUtf8(stateFile))).trimmed();
        if (folder.isEmpty() || folder == QLatin1String("none")) {
            unavailable = QStringLiteral("no PostgreSQL server programs are installed");
            return;
        }
        settings.engine = sql::Engine::Postgres;
        settings.host = folder;
        settings.port = 5432;
        settings.user = QStringLiteral("tandrel");
        settings.sslMode = QStringLiteral("disable");
        settings.database = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
        error = admin([this](QSqlQuery& q) {
            return q.exec(
                QStringLiteral("CREATE DATABASE ") + settings.database + QStringLiteral(" TEMPLATE template0"));
        });
    }
    ~ScratchServerDatabase()
    {
        if (unavailable.isEmpty() && error.isEmpty())
            admin([this](QSqlQuery& q) {
                return q.exec(
                    QStringLiteral("DROP DATABASE IF EXISTS ") + settings.database + QStringLiteral(" WITH (FORCE)"));
            });
    }

    // Runs statements on the server's own database "postgres"; the error, or empty.
    QString admin(const std::function<bool(QSqlQuery&)>& work) const
    {
        const QString name = QStringLiteral("scratch-admin-") + QUuid::createUuid().toString();
        QString out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(settings.host);
            db.setPort(settings.port);
            db.setUserName(settings.user);
            db.setDatabaseName(QStringLiteral("postgres"));
            if (!db.open()) {
                out = db.lastError().text();
            } else {
                QSqlQuery q(db);
                if (!work(q))
                    out = q.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }

    StoreSettings settings;
    QString unavailable; // why there is no server to test against
    QString error; // the server is there but the database could not be made
};

class EngineStore {
public:
    explicit EngineStore(sql::Engine engine)
    {
        if (engine == sql::Engine::Postgres) {
            server = std::make_unique<ScratchServerDatabase>();
            if (!server->unavailable.isEmpty() || !server->error.isEmpty())
                return;
            db = std::make_unique<Database>(folder.file(QStringLiteral("db.db")), server->settings);
        } else {
            db = std::make_unique<Database>(folder.file(QStringLiteral("db.db")));
        }
    }
    ~EngineStore()
    {
        if (db)
            db->closeThreadConnection();
        db.reset();
        sql::useEngine(sql::Engine::Sqlite);
    }

    // Why the tests against a server cannot run here. The test command sets
    // TANDREL_REQUIRE_POSTGRES, under which a missing server fails the test instead.
    QString skipReason() const { return server ? server->unavailable : QString(); }
    QString setupError() const { return server ? server->error : QString(); }

    TempFolder folder;
    std::unique_ptr<ScratchServerDatabase> server;
    std::unique_ptr<Database> db;
};

// A test that needs the scratch server: skipped (with the reason) when there is none, failed when
// the run asks for the server (TANDREL_REQUIRE_POSTGRES=1).
#define TANDREL_REQUIRE_SCRATCH(reason)                                                                                \
    do {                                                                                                               \
        const QString whyNot_ = (reason);                                                                              \
        if (!whyNot_.isEmpty()) {                                                                                      \
            if (qEnvironmentVariableIntValue("TANDREL_REQUIRE_POSTGRES") == 1)                                         \
                FAIL() << whyNot_.toStdString();                                                                       \
            GTEST_SKIP() << whyNot_.toStdString();                                                                     \
        }                                                                                                              \
    } while (false)

// The scratch server, there and made.
#define TANDREL_REQUIRE_SERVER(server)                                                                                 \
    do {                                                                                                               \
        TANDREL_REQUIRE_SCRATCH((server).unavailable);                                                                 \
        ASSERT_TRUE((server).error.isEmpty()) << (server).error.toStdString();                                         \
    } while (false)

// In a fixture's SetUp: skips (with the reason) or fails when the store cannot be made.
#define TANDREL_REQUIRE_STORE(store)                                                                                   \
    do {                                                                                                               \
        TANDREL_REQUIRE_SCRATCH((store).skipReason());                                                                 \
        ASSERT_TRUE((store).setupError().isEmpty()) << (store).setupError().toStdString();                             \
    } while (false)

} // namespace tandrel::test
