// Figures for the store on a PostgreSQL server, each beside its reference in the same run, taken in
// pairs (ours, reference, ours, reference...) with the median of each side and of the ratio per pair:
// - the records window's listing of 100,000 send records read into its rows, beside psql writing
//   the same query's rows as CSV with \copy (a process, its start included);
// - the send job's record writes for a million numbers (200 batch records of 5000 numbers, each
//   synced into the spool and moved into the store in a commit of its own) on the server, beside
//   the same writes on the database file.
// Run through run_server_bench.sh, which starts the server (every commit synced) and stops it.
#include "bench/support/pairs.h"
#include "client/sms/sendrecords.h"
#include "client/sms/smsfeature.h"
#include "client/store/database.h"
#include "client/store/rowset.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/store/tableregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tandrel;
using bench::median;
using bench::msOf;
using bench::Pairs;

namespace {

// The lines of this program are wider than those of bench_store.
void printRow(const char* what, const bench::Pairs& p, const char* reference)
{
    bench::row(what, p, reference, 60, 44);
}

// A database of its own on the benchmark's server.
StoreSettings serverDatabase(const QString& socketFolder)
{
    StoreSettings s;
    s.engine = sql::Engine::Postgres;
    s.host = socketFolder;
    s.user = QStringLiteral("tandrel");
    s.sslMode = QStringLiteral("disable");
    s.database = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128);
    const QString name = QStringLiteral("bench-admin");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s.host);
        db.setUserName(s.user);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE ") + s.database))
            std::fprintf(stderr, "no database on the server: %s\n", qPrintable(db.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return s;
}

// --- The records listing --------------------------------------------------------------------------

void listingPairs(QSqlDatabase c, const StoreSettings& server, const QString& socketFolder, int pairs);

void listingFigures(const QString& socketFolder, int pairs)
{
    QTemporaryDir folder;
    const StoreSettings server = serverDatabase(socketFolder);
    Database db(folder.filePath(QStringLiteral("db.db")), server);
    listingPairs(db.connection(), server, socketFolder, pairs);
    db.closeThreadConnection();
}

void listingPairs(QSqlDatabase c, const StoreSettings& server, const QString& socketFolder, int pairs)
{
    constexpr int kRecords = 100000;
    // 100,000 records of one user, a batch's worth of numbers text each cut short, as the send
    // job leaves them; and as many of another user that the listing passes over.
    QSqlQuery fill(c);
    if (!fill.exec(QStringLiteral(
            "insert into send (uid, mobno, num, msg, tag, intime) select case when n % 2 = 0 then 'u1' else 'u2' end, "
            "'1380013' || lpad((n % 10000)::text, 4, '0') || ',1390013' || lpad((n % 10000)::text, 4, '0'), 2, "
            "'会议通知 第' || n || '条：请于周五下午三点到会议室开会', case when n % 7 = 0 then '失败' else '成功' "
            "end, "
            "to_char(timestamp '2026-01-01' + n * interval '1 minute', 'YYYY-MM-DD HH24:MI:SS') "
            "from generate_series(1, %1) n")
                       .arg(2 * kRecords))) {
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(fill.lastError().text()));
        return;
    }
    QSqlQuery(c).exec(QStringLiteral("analyze send"));
    const auto listing = records::groupListing(QStringLiteral("u1"), records::Group::All);
    // The same query for psql, with the user written in (a fixed value of this benchmark).
    QString literal = listing.statement;
    literal.replace(QLatin1Char('?'), QStringLiteral("'u1'"));
    const QStringList psqlArgs = { QStringLiteral("-h"), socketFolder, QStringLiteral("-U"), server.user,
        QStringLiteral("-d"), server.database, QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-c"),
        QStringLiteral("\\copy (%1) to stdout csv").arg(literal) };
    Pairs p;
    int rows = 0;
    qint64 bytes = 0;
    for (int i = 0; i < pairs; ++i) {
        const double ours = msOf([&] {
            const sql::RowSet set = sql::fetchRowSet(c, listing.statement, listing.values);
            rows = set.rowCount();
        });
        const double reference = msOf([&] {
            QProcess psql;
            psql.start(QStringLiteral("psql"), psqlArgs);
            psql.waitForFinished(-1);
            bytes = psql.readAllStandardOutput().size();
        });
        p.add(ours, reference);
    }
    std::printf("listing: %d rows read; psql wrote %lld bytes of CSV\n", rows, static_cast<long long>(bytes));
    printRow("records listing, 100,000 send records, read into the rows", p, "psql \\copy (same query) to stdout csv");
}

// --- The send job's record writes -----------------------------------------------------------------

// 200 batch records of 5000 numbers, each kept as the send job keeps it: synced into the spool,
// then moved into the store in a commit of its own.
double recordWritesMs(const QString& folder, const StoreSettings& store)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    Database db(folder + QStringLiteral("/db.db"), store);
    db.connection();
    QStringList numbers;
    for (int i = 0; i < 5000; ++i)
        numbers << QStringLiteral("1380013%1").arg(i, 4, 10, QLatin1Char('0'));
    const QString batch = numbers.join(QLatin1Char(','));
    const double ms = msOf([&] {
        for (int b = 0; b < 200; ++b) {
            const SpoolEntry record = sms::sendRecordEntry(QStringLiteral("u1"), batch, 5000,
                QStringLiteral("会议通知"), QStringLiteral("成功"), QStringLiteral("2026-01-05 09:00:00"));
            if (Spool::keep(db, { record }) != Spool::Kept::Stored)
                std::fprintf(stderr, "a record was not stored\n");
        }
    });
    QSqlQuery(db.connection()).exec(QStringLiteral("delete from send"));
    db.closeThreadConnection();
    return ms;
}

void writeFigures(const QString& socketFolder, int pairs)
{
    // On disk, beside the build, as the program folder would be.
    const QString base = QDir::currentPath() + QStringLiteral("/bench-store-server");
    const StoreSettings server = serverDatabase(socketFolder);
    Pairs p;
    for (int i = 0; i < pairs; ++i) {
        const double onServer = recordWritesMs(base + QStringLiteral("/server"), server);
        const double onFile = recordWritesMs(base + QStringLiteral("/file"), StoreSettings());
        p.add(onServer, onFile);
    }
    QDir(base).removeRecursively();
    printRow("send job's records for a million numbers, on the server", p, "the same on the database file (WAL, FULL)");
}

} // namespace

int main(int argc, char** argv)
{
    registerFeatureTables();
    QCoreApplication app(argc, argv);
    QFile stateFile(QString::fromLocal8Bit(qgetenv("TANDREL_PG_STATE")));
    QString socketFolder;
    if (stateFile.open(QIODevice::ReadOnly))
        socketFolder = QString::fromUtf8(stateFile.readAll()).trimmed();
    if (socketFolder.isEmpty() || socketFolder == QLatin1String("none")) {
        std::fprintf(stderr, "no server: run through run_server_bench.sh\n");
        return 1;
    }
    const int pairs = 5;
    QStringList chosen = app.arguments().mid(1);
    if (chosen.isEmpty())
        chosen = { QStringLiteral("listing"), QStringLiteral("writes") };
    if (chosen.contains(QStringLiteral("listing")))
        listingFigures(socketFolder, pairs);
    if (chosen.contains(QStringLiteral("writes")))
        writeFigures(socketFolder, pairs);
    return 0;
}
