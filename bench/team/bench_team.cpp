// A team at size: 20 simulated operators, each a thread of the store layer with a store (and a
// connection, and a spool) of its own, working at once against one PostgreSQL server for 60 s:
// the records window's listing, the replies with their contacts' names, groups and contacts added
// to the address book, and the send job's records kept through the spool. Four operators share
// each of five login names. Every operation's median and 99th percentile are printed, with the
// errors and what is missing on the server at the end (every row written is looked for).
//   bench_team [--seconds N] [--operators N]   (through run_team_bench.sh, which starts the server)
#include "client/contacts/addressbook.h"
#include "client/sms/replies.h"
#include "client/sms/sendrecords.h"
#include "client/sms/smsfeature.h"
#include "client/store/database.h"
#include "client/store/rowset.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/store/tableregistry.h"
#include "client/store/treestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

using namespace tandrel;

namespace {

// Operator op works as login name acct(op % 5 + 1), so with 20 operators each name is shared by
// four of them (ops 0, 5, 10 and 15 are all acct1). The per-account counts are multiplied by
// kAccounts when seeding.
constexpr int kAccounts = 5;
constexpr int kRecordsPerAccount = 20000;
constexpr int kRepliesPerAccount = 2000;
constexpr int kContactsPerAccount = 2000;

// OperationCount sizes the arrays in OperatorLog, and kNames and kWeights are indexed by these
// values, so all three must keep this order. The weights add up to 100.
enum Operation { ListRecords, ListReplies, AddGroup, AddContact, WriteRecord, OperationCount };
const char* const kNames[]
    = { "list records (newest 10,000 of the login name)", "list replies with their contacts' names",
          "add a group to the address book", "add a contact", "keep a send record (spool, then the server)" };
// Out of 100: what an operator does next.
constexpr int kWeights[] = { 30, 20, 5, 15, 30 };

// Each thread writes only its own log, and main reads the logs only after joining every thread. ms
// holds the time of every attempt, failed or not. done counts successes, which the final check
// compares with rows found on the server. firstError keeps the first failure only.
struct OperatorLog {
    std::vector<double> ms[OperationCount];
    int errors[OperationCount] = {};
    int done[OperationCount] = {};
    QString firstError;
};

// For example, op 7 gives 7 % 5 + 1 = 3, so "acct3".
QString accountOf(int op)
{
    return QStringLiteral("acct%1").arg(op % kAccounts + 1);
}

// For example, op 7 gives "op07". Every name and message the operator writes starts with this tag
// and a space, so the check at the end can count that operator's rows with a like pattern such as
// "op07 %".
QString tagOf(int op)
{
    return QStringLiteral("op%1").arg(op, 2, 10, QLatin1Char('0'));
}

// The admin connection lives inside a block so its handle is gone before removeDatabase drops the
// named connection. An error is printed, and the settings are returned either way.
StoreSettings serverDatabase(const QString& socketFolder)
{
    StoreSettings s;
    s.engine = sql::Engine::Postgres;
    s.host = socketFolder;
    s.user = QStringLiteral("tandrel");
    s.sslMode = QStringLiteral("disable");
    s.database = QStringLiteral("team_") + QUuid::createUuid().toString(QUuid::Id128);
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

// What the team has before the run: records, replies and contacts of every login name.
bool seed(Database& db)
{
    QSqlQuery q(db.connection());
    // Row n goes to acct(n % 5 + 1), which spreads the rows evenly: 100,000 send rows give each
    // name 20,000.
    const QString accounts = QStringLiteral("'acct' || (n % %1 + 1)").arg(kAccounts);
    // Reply and contact numbers both use '1390013' with n % 1000, so the replies listing can find
    // contacts' names. The final "analyze" gives the planner statistics over the seeded rows.
    const QString statements[] = {
        QStringLiteral("insert into send (uid, mobno, num, msg, tag, intime) select %1, '1380013' || lpad((n % "
                       "10000)::text, 4, '0'), 1, '会议通知 第' || n || '条', case when n % 7 = 0 then '失败' else "
                       "'成功' end, to_char(timestamp '2026-01-01' + n * interval '1 minute', 'YYYY-MM-DD "
                       "HH24:MI:SS') from generate_series(1, %2) n")
            .arg(accounts)
            .arg(kAccounts * kRecordsPerAccount),
        QStringLiteral("insert into backsms (uid, mobno, msg, msp, intime) select %1, '1390013' || lpad((n % "
                       "1000)::text, 4, '0'), '收到 ' || n, '1069', to_char(timestamp '2026-01-01' + n * interval "
                       "'7 minute', 'YYYY-MM-DD HH24:MI:SS') from generate_series(1, %2) n")
            .arg(accounts)
            .arg(kAccounts * kRepliesPerAccount),
        QStringLiteral("insert into telbook (uid, tid, mobno, tname) select %1, 0, '1390013' || lpad((n % "
                       "1000)::text, 4, '0'), '联系人' || n from generate_series(1, %2) n")
            .arg(accounts)
            .arg(kAccounts * kContactsPerAccount),
        QStringLiteral("analyze"),
    };
    // Stops at the first failing statement, and main then exits with 1.
    for (const QString& s : statements) {
        if (!q.exec(s)) {
            std::fprintf(stderr, "seed failed: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

// Each operator has a database file of its own under its desk folder but the same server database.
// If the connection fails, the error is logged under ListRecords and the thread returns without
// waiting for ready.
void runOperator(int op, const QString& folder, const StoreSettings& server, qint64 runMs, OperatorLog& log,
    std::atomic<bool>& ready)
{
    const QString uid = accountOf(op);
    const QString tag = tagOf(op);
    QDir().mkpath(folder);
    Database db(folder + QStringLiteral("/db.db"), server);
    QSqlDatabase c = db.connection();
    if (!c.isOpen()) {
        log.firstError = c.lastError().text();
        ++log.errors[ListRecords];
        return;
    }
    // Busy-yields until main has started every thread, so the connection setup stays outside the
    // timed window and all operators begin together.
    while (!ready.load())
        std::this_thread::yield();
    // A fixed seed per operator makes each operator's sequence of operations repeatable: op 0
    // seeds 1, op 1 seeds 7920.
    std::mt19937 random(quint32(op) * 7919u + 1u);
    std::uniform_int_distribution<int> pick(0, 99);
    const TreeTable groups { QStringLiteral("tel") };
    qint32 lastGroup = 0;
    int serial = 0;
    QElapsedTimer clock;
    clock.start();
    // runMs is counted on each thread's own clock, from the moment it passes ready.
    while (clock.elapsed() < runMs) {
        // Walks the weights with the roll. For example, 62 passes ListRecords (30) to 32, passes
        // ListReplies (20) to 12, passes AddGroup (5) to 7, and stops at AddContact, since 7 < 15.
        int roll = pick(random);
        int kind = 0;
        while (roll >= kWeights[kind]) {
            roll -= kWeights[kind];
            ++kind;
        }
        // serial grows with every operation of any kind, so the tag plus serial makes each written
        // name unique within the run.
        ++serial;
        QString error;
        QElapsedTimer t;
        t.start();
        bool ok = false;
        switch (kind) {
        case ListRecords: {
            const RecordQuery q = records::initialListing(uid);
            const sql::RowSet rows = sql::fetchRowSet(c, q.statement, q.values);
            // A listing succeeds only if it returns rows, since the seed gives every login name
            // records and replies.
            ok = rows.ok && rows.rowCount() > 0;
            error = rows.error;
            break;
        }
        case ListReplies: {
            const RecordQuery q = replies::baseListing(uid);
            const sql::RowSet rows = sql::fetchRowSet(c, q.statement, q.values);
            ok = rows.ok && rows.rowCount() > 0;
            error = rows.error;
            break;
        }
        // A new group at parent 0 in the tel tree. Its id is kept so later contacts go into the
        // operator's newest group, or group 0 before it has made one.
        case AddGroup: {
            const TreeEdit edit
                = trees::insertNode(c, groups, uid, 0, QStringLiteral("%1 组%2").arg(tag).arg(serial), 0);
            ok = edit.ok;
            if (ok)
                lastGroup = edit.id;
            error = edit.message;
            break;
        }
        case AddContact: {
            addressbook::Contact contact;
            // The number repeats after 10,000 contacts of one operator, but the name never does.
            contact.mobno = QStringLiteral("1370013%1").arg(serial % 10000, 4, 10, QLatin1Char('0'));
            contact.tname = QStringLiteral("%1 联系人%2").arg(tag).arg(serial);
            ok = addressbook::save(c, uid, lastGroup, contact, &error) == addressbook::SaveResult::Saved;
            break;
        }
        case WriteRecord: {
            const SpoolEntry record = sms::sendRecordEntry(uid, QStringLiteral("13800138000,13900139000"), 2,
                QStringLiteral("%1 记录%2").arg(tag).arg(serial), QStringLiteral("成功"),
                sql::dateTimeText(QDateTime::currentDateTime()));
            // Success means the spool reported the record as stored on the server.
            ok = Spool::keep(db, { record }, true, &error) == Spool::Kept::Stored;
            break;
        }
        default:
            break;
        }
        // The time is recorded for failures too, so the percentiles include them.
        log.ms[kind].push_back(double(t.nsecsElapsed()) / 1e6);
        if (ok) {
            ++log.done[kind];
        } else {
            ++log.errors[kind];
            if (log.firstError.isEmpty())
                log.firstError = QStringLiteral("%1: %2").arg(QString::fromLatin1(kNames[kind]), error);
        }
    }
    // Drops this function's copy of the connection handle before the store closes its connection.
    c = QSqlDatabase();
    db.closeThreadConnection();
}

// The index is p × size, capped at the last element. With 250 values, p = 0.99 gives index 247 and
// p = 0.5 gives 125. An empty vector gives 0. The vector is taken by value, so sorting leaves the
// caller's copy as it was.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    registerFeatureTables();
    QCoreApplication app(argc, argv);
    int seconds = 60;
    int operators = 20;
    const QStringList args = app.arguments();
    // A flag in last place with no value is ignored. A value that is not a number reads as 0 and
    // is rejected below.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--operators"))
            operators = args[i + 1].toInt();
    }
    // The file named by TANDREL_PG_STATE holds the server's socket folder, or "none".
    QFile stateFile(QString::fromLocal8Bit(qgetenv("TANDREL_PG_STATE")));
    QString socketFolder;
    if (stateFile.open(QIODevice::ReadOnly))
        socketFolder = QString::fromUtf8(stateFile.readAll()).trimmed();
    if (socketFolder.isEmpty() || socketFolder == QLatin1String("none") || seconds <= 0 || operators <= 0) {
        std::fprintf(stderr, "no server: run through run_team_bench.sh [--seconds N] [--operators N]\n");
        return 1;
    }
    const StoreSettings server = serverDatabase(socketFolder);
    QTemporaryDir folder;
    {
        // Seeding uses a database file of its own under seed/ against the same server database.
        Database seeding(folder.filePath(QStringLiteral("seed/db.db")), server);
        if (!seed(seeding))
            return 1;
        seeding.closeThreadConnection();
    }

    // Sized before any thread starts, so each thread's reference into the vector stays valid while
    // it runs.
    std::vector<OperatorLog> logs(static_cast<size_t>(operators));
    std::atomic<bool> ready { false };
    std::vector<std::thread> threads;
    for (int op = 0; op < operators; ++op)
        threads.emplace_back([&, op] {
            runOperator(op, folder.filePath(QStringLiteral("desk%1").arg(op)), server, qint64(seconds) * 1000,
                logs[size_t(op)], ready);
        });
    // Set only after every thread exists.
    ready.store(true);
    for (std::thread& t : threads)
        t.join();

    // Nothing lost: every row an operator was told is kept is on the server, once.
    Database check(folder.filePath(QStringLiteral("check/db.db")), server);
    QSqlDatabase c = check.connection();
    int errors = 0;
    qint64 lost = 0;
    qint64 written = 0;
    // For each operator, counts its rows under its login name whose text starts with its tag, and
    // compares the count with its successes.
    for (int op = 0; op < operators; ++op) {
        const OperatorLog& log = logs[size_t(op)];
        for (int k = 0; k < OperationCount; ++k)
            errors += log.errors[k];
        if (!log.firstError.isEmpty())
            std::fprintf(stderr, "%s: %s\n", qPrintable(tagOf(op)), qPrintable(log.firstError));
        const QString like = tagOf(op) + QStringLiteral(" %");
        const struct {
            int kind;
            const char* statement;
        } checks[] = {
            { WriteRecord, "select count(*) from send where uid = ? and msg like ?" },
            { AddContact, "select count(*) from telbook where uid = ? and tname like ?" },
            { AddGroup, "select count(*) from tel where uid = ? and Caption like ?" },
        };
        for (const auto& k : checks) {
            const sql::Rows rows = sql::fetchAll(c, QString::fromLatin1(k.statement), { accountOf(op), like });
            // A failed count reads as -1. It is then reported as a mismatch, and all of that
            // kind's successes count as lost.
            const qint64 found = rows.ok && !rows.rows.empty() ? rows.rows[0].value(0).toLongLong() : -1;
            written += log.done[k.kind];
            // Only a shortfall counts as lost: 40 written and 38 found adds 2. More rows found
            // than written are printed but add nothing.
            lost += std::max<qint64>(0, log.done[k.kind] - found);
            if (found != log.done[k.kind])
                std::fprintf(stderr, "%s: %d rows written, %lld found (%s)\n", qPrintable(tagOf(op)), log.done[k.kind],
                    static_cast<long long>(found), k.statement);
        }
    }
    // The number of tel rows minus the number of distinct IDs. For example, 500 groups with 498
    // distinct IDs gives 2.
    const sql::Rows ids = sql::fetchAll(c, QStringLiteral("select count(*) - count(distinct ID) from tel"));
    const qint64 sharedIds = ids.ok && !ids.rows.empty() ? ids.rows[0].value(0).toLongLong() : -1;
    c = QSqlDatabase();
    check.closeThreadConnection();

    std::printf("%d operators, %d s, one server (%d login names, %d records, %d replies, %d contacts each "
                "before the run)\n",
        operators, seconds, kAccounts, kRecordsPerAccount, kRepliesPerAccount, kContactsPerAccount);
    std::printf("%-52s %8s %10s %10s\n", "operation", "count", "median", "p99");
    // Pools every operator's timings for a kind before taking the percentiles, so the figures are
    // the whole team's.
    for (int k = 0; k < OperationCount; ++k) {
        std::vector<double> all;
        for (const OperatorLog& log : logs)
            all.insert(all.end(), log.ms[k].begin(), log.ms[k].end());
        std::printf(
            "%-52s %8zu %7.1f ms %7.1f ms\n", kNames[k], all.size(), percentile(all, 0.5), percentile(all, 0.99));
    }
    std::printf("errors: %d; rows written: %lld, lost: %lld; groups sharing an ID: %lld\n", errors,
        static_cast<long long>(written), static_cast<long long>(lost), static_cast<long long>(sharedIds));
    // Exits with 0 only with no errors, no rows lost and no shared IDs. A failed ID count of -1
    // also gives 1.
    return errors == 0 && lost == 0 && sharedIds == 0 ? 0 : 1;
}
