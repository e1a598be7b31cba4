// Figures for the store, each beside its reference in the same run, taken in pairs (ours,
// reference, ours, reference...) with the median of each side and of the ratio per pair:
// - the journal mode and sync level: 200 commits of one 5000-number batch record each, as the
//   send job makes them, on disk;
// - the replies window: 2,000 replies of a user with 100,000 address-book entries, listed into the
//   record grid, beside the sqlite3 shell running the same query, with where the listing's time
//   goes;
// - the start to the login window with a large database beside the same start with an empty one
//   (each start a process of its own: this program run with --start FOLDER).
#include "bench/support/eventloop.h"
#include "bench/support/pairs.h"
#include "client/core/appcontext.h"
#include "client/numbers/numberlistwidget.h"
#include "client/shell/startup.h"
#include "client/shell/tform1.h"
#include "client/shell/windowhub.h"
#include "client/sms/replies.h"
#include "client/sms/sendrecords.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "client/store/tableregistry.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "tests/support/recordingdialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tandrel;
using bench::median;
using bench::msOf;
using bench::Pairs;
using bench::row;

namespace {

// --- Journal mode and sync level -----------------------------------------------------------------

// 200 commits of one batch record of 5000 numbers each, on a file in `folder`, under one setting.
double commitsMs(const QString& folder, const char* journal, const char* sync)
{
    const QString file = folder + QStringLiteral("/journal.db");
    for (const char* suffix : { "", "-wal", "-shm", "-journal" })
        QFile::remove(file + QLatin1String(suffix));
    QStringList numbers;
    for (int i = 0; i < 5000; ++i)
        numbers << QString::number(13800000000LL + i * 7);
    const QString batch = numbers.join(QLatin1Char(','));
    double ms = 0;
    const QString name = QStringLiteral("bench-journal");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(journal)));
        q.exec(QStringLiteral("PRAGMA synchronous=%1").arg(QLatin1String(sync)));
        Database::createSchema(db);
        ms = msOf([&] {
            for (int b = 0; b < 200; ++b)
                sql::execute(db, QStringLiteral("insert into send (uid, mobno, num, msg, tag) values (?, ?, ?, ?, ?)"),
                    { QStringLiteral("u1"), batch, 5000, QStringLiteral("会议通知"), QStringLiteral("成功") });
        });
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ms;
}

void journalFigures(int pairs)
{
    // On disk: the build folder's file system, not a memory one.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-journal-XXXXXX"));
    struct Candidate {
        const char* what;
        const char* journal;
        const char* sync;
        const char* reference;
    };
    // The chosen setting is the first of each pair; the reference is the engine's default (the
    // earlier setting) and, for what durability costs, the same log synced only at checkpoints.
    const Candidate chosen { "200 batch commits: WAL, synchronous=FULL", "WAL", "FULL", "" };
    const Candidate others[] = {
        { "", "DELETE", "FULL", "DELETE journal, synchronous=FULL" },
        { "", "TRUNCATE", "FULL", "TRUNCATE journal, synchronous=FULL" },
        { "", "WAL", "NORMAL", "WAL, synchronous=NORMAL (not durable)" },
    };
    for (const Candidate& other : others) {
        Pairs p;
        for (int i = 0; i < pairs; ++i)
            p.add(commitsMs(dir.path(), chosen.journal, chosen.sync), commitsMs(dir.path(), other.journal, other.sync));
        row(chosen.what, p, other.reference);
    }
}

// --- The replies window --------------------------------------------------------------------------

constexpr int kReplies = 2000;
constexpr int kContacts = 100000;

void fillReplies(QSqlDatabase db)
{
    db.transaction();
    QSqlQuery contact(db);
    contact.prepare(QStringLiteral("insert into telbook (uid, tid, mobno, tname) values (?, ?, ?, ?)"));
    for (int i = 0; i < kContacts; ++i) {
        contact.addBindValue(QStringLiteral("u1"));
        contact.addBindValue(i % 50);
        contact.addBindValue(QString::number(13800000000LL + qint64(i) * 37));
        contact.addBindValue(QStringLiteral("联系人%1").arg(i));
        contact.exec();
    }
    QSqlQuery reply(db);
    reply.prepare(QStringLiteral("insert into backsms (uid, mobno, msg, msp, intime) values (?, ?, ?, ?, ?)"));
    for (int i = 0; i < kReplies; ++i) {
        reply.addBindValue(QStringLiteral("u1"));
        // Every other reply from a number in the address book.
        reply.addBindValue(QString::number(13800000000LL + qint64(i % 2 ? i * 41 : i * 37)));
        reply.addBindValue(QStringLiteral("收到，谢谢 %1").arg(i));
        reply.addBindValue(QStringLiteral("10657"));
        reply.addBindValue(QStringLiteral("2026-03-01 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')));
        reply.exec();
    }
    db.commit();
}

double shellMs(const QString& dbFile, const QString& statement)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(shell, { QStringLiteral("-csv"), dbFile, statement });
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

// A job's round trip from the window's thread and back, as a listing makes it, with nothing to do
// or with its thread's connection to the store opened (and closed as the job ends).
double jobRoundTripMs(AppContext& context, QObject& receiver, bool withConnection)
{
    Database* database = &context.database();
    QEventLoop loop;
    return msOf([&] {
        context.jobs().run<bool>(
            &receiver,
            [database, withConnection](Job&) {
                if (!withConnection)
                    return true;
                const ThreadConnection connection(*database);
                return connection.connection().isOpen();
            },
            [&loop](const bool&) { loop.quit(); });
        loop.exec();
    });
}

void repliesFigures(int pairs)
{
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-replies-XXXXXX"));
    test::RecordingDialogs dialogs;
    AppContext context(dir.path(), dialogs);
    fillReplies(context.database().connection());
    RecordGridModel model(context,
        { { QStringLiteral("号码"), QStringLiteral("mobno") }, { QStringLiteral("姓名"), QStringLiteral("tname") },
            { QStringLiteral("内容"), QStringLiteral("msg") }, { QStringLiteral("时间"), QStringLiteral("intime") } });
    RecordGrid grid;
    grid.resize(800, 500);
    grid.setGridModel(&model);
    grid.show();
    const RecordQuery query = replies::baseListing(QStringLiteral("u1"));
    QString literal = query.statement;
    literal.replace(QLatin1Char('?'), QStringLiteral("'u1'"));
    Pairs p;
    // Where the listing's time goes: until its rows are in the model (the job, its connection,
    // the query, the hand-over and the columns fitted), then the repaint; and apart from it, each
    // of those alone.
    std::vector<double> untilLoaded, repaint, bareJob, connectionJob, queryOnly, intoModel;
    for (int i = 0; i < pairs; ++i) {
        QEventLoop loop;
        QObject::connect(&model, &RecordGridModel::loaded, &loop, &QEventLoop::quit);
        double loaded = 0;
        const double ours = msOf([&] {
            loaded = msOf([&] {
                model.load(query);
                loop.exec();
            });
            grid.repaint();
        });
        untilLoaded.push_back(loaded);
        repaint.push_back(ours - loaded);
        p.add(ours, shellMs(context.database().file(), literal));
        bareJob.push_back(jobRoundTripMs(context, model, false));
        connectionJob.push_back(jobRoundTripMs(context, model, true));
        // The query alone on the window thread's connection, open from before, and its rows put
        // into the model alone (the reset and the columns fitted).
        sql::RowSet rows;
        queryOnly.push_back(
            msOf([&] { rows = sql::fetchRowSet(context.database().connection(), query.statement, query.values); }));
        intoModel.push_back(msOf([&] { model.setRows(rows); }));
    }
    std::printf("replies: %d replies x %d contacts (grid rows: %d)\n", kReplies, kContacts, model.count());
    row("replies window: click to listed", p, "sqlite3 -csv, the same query");
    std::printf("  of which until the rows are in the model %.1f ms, the repaint %.1f ms; apart: the query on an "
                "open connection %.1f ms, the rows into the model %.1f ms, a job's round trip %.2f ms, with its "
                "connection opened and closed %.2f ms (medians)\n",
        median(untilLoaded), median(repaint), median(queryOnly), median(intoModel), median(bareJob),
        median(connectionJob));
    std::fflush(stdout);
}

// --- A million numbers handed to another window ------------------------------------------------

// 200 send records of 5000 numbers chosen in the records window and handed to the MMS window's
// number list as the records window does it (the numbers split into lines on a job): the time
// until the list is shown and counted, and the longest the event loop could not answer meanwhile
// (the hand-over, the list going in, its rows laid out), beside the same with the numbers split
// on the window's thread.
void handOverFigures(QApplication& app, int runs)
{
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-handover-XXXXXX"));
    test::RecordingDialogs dialogs;
    AppContext context(dir.path(), dialogs);
    {
        QSqlDatabase db = context.database().connection();
        QStringList numbers;
        for (int i = 0; i < 5000; ++i)
            numbers << QString::number(13800000000LL + i * 7);
        const QString batch = numbers.join(QLatin1Char(','));
        db.transaction();
        for (int i = 0; i < 200; ++i)
            sql::execute(db, QStringLiteral("insert into send (uid, mobno, num, msg, tag) values (?, ?, ?, ?, ?)"),
                { QStringLiteral("u1"), batch, 5000, QStringLiteral("通知"), QStringLiteral("成功") });
        db.commit();
    }
    RecordGridModel model(context, records::gridColumns());
    model.setCheckColumn(true);
    QEventLoop loop;
    QObject::connect(&model, &RecordGridModel::loaded, &loop, &QEventLoop::quit);
    model.load(records::groupListing(QStringLiteral("u1"), records::Group::All));
    loop.exec();
    model.chooseAll();

    NumberListConfig config;
    config.count = NumberListConfig::Count::Lines;
    config.entryMaxLength = 0;
    NumberListWidget widget(dialogs, config);
    widget.resize(300, 600);
    widget.show();
    int count = 0;
    JobHandle handing;
    // splitOnJob: as the records window hands numbers over; otherwise split in the hand-over
    // itself, on the window's thread (the reference: how it was done before).
    auto handOver = [&](bool splitOnJob) {
        widget.clearNumbers();
        app.processEvents();
        const bench::LoopRun run = bench::runLoopUntilFinished(
            [&](std::function<void()>) {
                const QStringList mobnos = model.chosenValues(QStringLiteral("mobno"));
                if (!splitOnJob) {
                    widget.appendLines(records::numberLines(mobnos));
                    return;
                }
                handing = context.jobs().run<QStringList>(
                    &widget, [mobnos](Job&) { return records::numberLines(mobnos); },
                    [&](const QStringList& lines) { widget.appendLines(lines); });
            },
            [&] { return !handing.running() && !widget.busy(); });
        count = widget.count();
        return run;
    };
    Pairs time, turn;
    for (int i = 0; i < runs; ++i) {
        const bench::LoopRun ours = handOver(true);
        const bench::LoopRun before = handOver(false);
        time.add(ours.ms, before.ms);
        turn.add(ours.longestGapMs, before.longestGapMs);
    }
    std::printf("hand-over: %d numbers listed and counted (goal: no turn over 50 ms)\n", count);
    row("a million numbers to the MMS list: until counted", time, "split on the window's thread");
    row("  the same: longest turn of the event loop", turn, "split on the window's thread");
}

// --- The start ----------------------------------------------------------------------------------

// A database of about 229 MB: years of send records (each batch up to 5000 numbers), an address
// book of 100,000 entries, replies, phrases and groups.
void fillLarge(const QString& folder)
{
    Database database(folder + QStringLiteral("/db.db"));
    QSqlDatabase db = database.connection();
    QStringList numbers;
    for (int i = 0; i < 5000; ++i)
        numbers << QString::number(13800000000LL + i * 7);
    const QString batch = numbers.join(QLatin1Char(','));
    db.transaction();
    QSqlQuery send(db);
    send.prepare(QStringLiteral("insert into send (uid, mobno, num, msg, tag) values (?, ?, ?, ?, ?)"));
    for (int i = 0; i < 3500; ++i) {
        send.addBindValue(QStringLiteral("u1"));
        send.addBindValue(batch);
        send.addBindValue(5000);
        send.addBindValue(QStringLiteral("会议通知：明天上午九点在三楼会议室开会。%1").arg(i));
        send.addBindValue(QStringLiteral("成功"));
        send.exec();
    }
    db.commit();
    fillReplies(db);
    database.closeThreadConnection();
}

void writeSettings(const QString& folder)
{
    // Every host on loopback, on a port nothing serves: the start sends nothing anywhere.
    QFile f(folder + QStringLiteral("/pelto.ini"));
    f.open(QIODevice::WriteOnly);
    f.write("[service]\r\nhost=127.0.0.1:9\r\nfallback=127.0.0.1:9\r\nweb=127.0.0.1:9\r\n"
            "url=http://127.0.0.1:9/Service.asmx\r\nconnect_timeout=1\r\ntimeout=1\r\n");
}

// One start in a process of its own: until the login window is shown and painted.
double startMs(const QString& folder)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--start"), folder });
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

void startFigures(int pairs)
{
    QTemporaryDir empty(QDir::currentPath() + QStringLiteral("/bench-start-empty-XXXXXX"));
    QTemporaryDir large(QDir::currentPath() + QStringLiteral("/bench-start-large-XXXXXX"));
    writeSettings(empty.path());
    writeSettings(large.path());
    fillLarge(large.path());
    startMs(large.path()); // the first start after an upgrade builds the indexes once
    const double mb = double(QFileInfo(large.path() + QStringLiteral("/db.db")).size()) / (1024.0 * 1024.0);
    Pairs p;
    for (int i = 0; i < pairs; ++i) {
        QFile::remove(empty.path() + QStringLiteral("/db.db"));
        p.add(startMs(large.path()), startMs(empty.path()));
    }
    std::printf("start: database of %.0f MB\n", mb);
    row("start to the login window, large database", p, "the same start, no database yet");
}

// The child of startFigures(): the program's own start, ended once the login window is painted.
int startChild(int argc, char** argv, const QString& folder)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    test::RecordingDialogs dialogs;
    AppContext context(folder, dialogs);
    prepareStoreAtStart(context);
    WindowHub hub(context);
    hub.createAll();
    hub.form1->show();
    hub.form1->repaint();
    app.processEvents();
    context.jobs().shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    registerFeatureTables();
    if (argc == 3 && QByteArray(argv[1]) == "--start")
        return startChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int pairs = 5;
    if (args.size() < 2 || args.contains(QStringLiteral("journal")))
        journalFigures(pairs);
    if (args.size() < 2 || args.contains(QStringLiteral("replies")))
        repliesFigures(pairs);
    if (args.size() < 2 || args.contains(QStringLiteral("handover")))
        handOverFigures(app, pairs);
    if (args.size() < 2 || args.contains(QStringLiteral("start")))
        startFigures(pairs);
    return 0;
}
