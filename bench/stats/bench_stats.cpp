// Figures for the statistics page over ten years of records: a million SMS records (one to three
// numbers each, fifty texts), 100,000 replies, and MMS, voice and fax tasks with their charges, in
// a fresh db.db on disk. Ours: "查询" until the chart is painted (the sums on the page's job, the
// days folded and drawn), by day, week and month; then the reply rates of the same ten years.
// Reference, in the same run and in pairs: the sqlite3 shell running the SMS day totals (the
// largest of the statements) on the same file, its process start included.
#include "bench/support/eventloop.h"
#include "bench/support/pairs.h"
#include "client/core/appcontext.h"
#include "client/stats/statschart.h"
#include "client/stats/statspage.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "client/store/tableregistry.h"
#include "tests/support/fakehandover.h"
#include "tests/support/recordingdialogs.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace tandrel;

namespace {

constexpr int kRecords = 1000000;
constexpr int kReplies = 100000;
constexpr int kTasks = 5000;
constexpr int kPairs = 5;
const QDate kFirst(2016, 1, 1);
const QDate kLast(2025, 12, 31);

QString stamp(qint64 secondsFromFirst)
{
    return sql::dateTimeText(QDateTime(kFirst, QTime(0, 0)).addSecs(secondsFromFirst));
}

void fill(QSqlDatabase db)
{
    // kFirst.daysTo(kLast) is 3652 across these ten years with three leap days, so the span covers
    // 3653 days, 315,619,200 seconds. It is a qint64 so that span * i below cannot overflow int.
    const qint64 span = qint64(kFirst.daysTo(kLast) + 1) * 86400;
    QStringList texts;
    // The fifty texts share one body and differ by their number and a tail of t exclamation marks,
    // from none for t = 0 up to 49, so their lengths vary.
    for (int t = 0; t < 50; ++t)
        texts << QStringLiteral("尊敬的客户，本店第%1期会员活动开始了，全场八折，详情请到店咨询。回T退订").arg(t)
                + QString(t, QLatin1Char('!'));
    // All the inserts of every table run in this one transaction and are committed together at the
    // end.
    db.transaction();
    std::vector<QVariantList> rows;
    rows.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        // Recipients cycle through 1, 2, 3 per record. Over a million records that makes 1,999,999
        // numbers, the SMS recipient total the page should report.
        const int count = 1 + i % 3;
        QStringList numbers;
        for (int k = 0; k < count; ++k)
            numbers << QString::number(13800000000LL + (qint64(i) * 7 + k * 104729) % 400000);
        // Every twentieth record (i % 20 == 0) gets the failed tag, 50,000 in all. The stamps step
        // evenly from kFirst to just before the end of kLast.
        rows.push_back({ QStringLiteral("demo"), numbers.join(QLatin1Char(',')), count, texts.at(i % 50),
            i % 20 ? QStringLiteral("成功") : QStringLiteral("失败"), stamp(span * i / kRecords) });
    }
    sql::executeEach(
        db, QStringLiteral("insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, ?, ?, ?, ?)"), rows);
    rows.clear();
    // Replies are spread the same way over the span but stamped one hour after their evenly spaced
    // position.
    for (int i = 0; i < kReplies; ++i)
        rows.push_back({ QStringLiteral("demo"), QString::number(13800000000LL + (qint64(i) * 13) % 400000),
            QStringLiteral("好的"), QStringLiteral("1069"), stamp(span * i / kReplies + 3600) });
    sql::executeEach(
        db, QStringLiteral("insert into backsms (uid, mobno, msg, msp, intime) values (?, ?, ?, ?, ?)"), rows);
    rows.clear();
    std::vector<QVariantList> mms, voice, vlog, fax, faxlog;
    // Each task gives one MMS, one voice and one fax row. It also gives three voice-log and two
    // fax-log rows, so vlog gets 15,000 rows and faxlog 10,000.
    for (int i = 0; i < kTasks; ++i) {
        const QString at = stamp(span * i / kTasks);
        const QString task = QString::number(i);
        mms.push_back({ QStringLiteral("demo"), task, 20, QStringLiteral("139"), QStringLiteral("彩信"),
            QStringLiteral("成功"), at });
        voice.push_back({ QStringLiteral("demo"), QStringLiteral("V") + task, QStringLiteral("1"), 3,
            QStringLiteral("139"), QStringLiteral("0"), QStringLiteral("成功"), at });
        fax.push_back({ QStringLiteral("demo"), QStringLiteral("F") + task, 2, QStringLiteral("0"),
            QStringLiteral("010"), QStringLiteral("成功"), at });
        for (int k = 0; k < 3; ++k)
            vlog.push_back({ QStringLiteral("V") + task, QStringLiteral("139"), QStringLiteral("30"),
                QStringLiteral("0.2"), QStringLiteral("完成"), at });
        for (int k = 0; k < 2; ++k)
            faxlog.push_back({ QStringLiteral("F") + task, QStringLiteral("010"), QStringLiteral("60"),
                QStringLiteral("0.5"), QStringLiteral("完成"), at });
    }
    sql::executeEach(db,
        QStringLiteral(
            "insert into mms_list (uid, snum, mobcount, mobno, title, tag, intime) values (?, ?, ?, ?, ?, ?, ?)"),
        mms);
    sql::executeEach(db,
        QStringLiteral(
            "insert into vlist (uid, snum, mode, fcount, vno, tmoney, tag, intime) values (?, ?, ?, ?, ?, ?, ?, ?)"),
        voice);
    sql::executeEach(
        db, QStringLiteral("insert into vlog (snum, vno, flong, tmoney, tag, intime) values (?, ?, ?, ?, ?, ?)"), vlog);
    sql::executeEach(db,
        QStringLiteral(
            "insert into Faxlist (uid, snum, fcount, tmoney, faxno, tag, intime) values (?, ?, ?, ?, ?, ?, ?)"),
        fax);
    sql::executeEach(db,
        QStringLiteral("insert into faxlog (snum, faxno, flong, tmoney, tag, intime) values (?, ?, ?, ?, ?, ?)"),
        faxlog);
    db.commit();
}

// The sqlite3 shell running a statement on the file, its output thrown away; -1 without the shell.
double shellMs(const QString& file, const sql::Statement& statement)
{
    // findExecutable searches PATH. Without a sqlite3 there, every reference figure becomes -1.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    QString literal = statement.text;
    // Each bound value replaces the next ? in order, giving the shell a plain statement. Values of
    // type Int go in bare, and everything else goes in single quotes.
    for (const QVariant& v : statement.values) {
        const int at = int(literal.indexOf(QLatin1Char('?')));
        const QString value
            = v.typeId() == QMetaType::Int ? v.toString() : QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
        literal.replace(at, 1, value);
    }
    // The time covers the whole shell process, its start included, with its output sent to the
    // null device.
    return bench::msOf([&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(shell, { file, literal });
        p.waitForFinished(-1);
    });
}

} // namespace

int main(int argc, char** argv)
{
    registerFeatureTables();
    // An environment that already names a platform keeps it; otherwise the page runs offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The store lives under the current folder, so the figures come from that file system.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-stats-XXXXXX"));
    // TANDREL_BENCH_KEEP=1 leaves the filled store behind, for looking at the statements in the shell.
    if (qEnvironmentVariableIsSet("TANDREL_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("store kept in %s\n", qPrintable(dir.path()));
    }
    test::RecordingDialogs dialogs;
    test::FakeHandOver handover;
    AppContext context(dir.path(), dialogs);
    // The uid matches the "demo" of every filled row, so the page's sums cover all of them.
    context.account().set(AccountState::Uid, QStringLiteral("demo"));
    context.account().set(AccountState::SmsPrice, QStringLiteral("0.05"));
    context.account().set(AccountState::MmsPrice, QStringLiteral("0.3"));
    std::printf("filling %d records, %d replies...\n", kRecords, kReplies);
    std::fflush(stdout);
    // The filling uses this thread's connection, which is then closed before the page starts its
    // own queries.
    fill(context.database().connection());
    context.database().closeThreadConnection();

    stats::StatsPage page(context, handover);
    page.resize(1000, 700);
    // The day-totals statement for SQLite stands as the reference beside all three buckets, day,
    // week and month alike.
    const sql::Statement reference
        = stats::smsDays(sql::dialectOf(sql::Engine::Sqlite), QStringLiteral("demo"), kFirst, kLast, 70);
    const QString file = dir.filePath(QStringLiteral("db.db"));

    const struct {
        const char* what;
        stats::Bucket bucket;
    } buckets[] = { { "ten years by day (3,653 points), query to chart painted", stats::Bucket::Day },
        { "ten years by week", stats::Bucket::Week }, { "ten years by month", stats::Bucket::Month } };
    bool first = true;
    // Each bucket gets kPairs runs. Every run sets the period again before querying.
    for (const auto& b : buckets) {
        bench::Pairs pairs;
        double longest = 0;
        for (int i = 0; i < kPairs; ++i) {
            page.setPeriod(kFirst, kLast, b.bucket);
            if (first) {
                page.show(); // the first showing would query on its own; setPeriod() said the period is chosen
                first = false;
            }
            // The page's query is started inside the loop, and the loop runs until the page is no
            // longer busy. That gives the run's time and the longest gap between turns of the
            // event loop.
            const bench::LoopRun run = bench::runLoopUntilFinished(
                [&](std::function<void()>) { page.query(); }, [&] { return !page.busy(); });
            // The chart's scene lays itself out on posted events; then its view paints.
            QCoreApplication::sendPostedEvents();
            // repaint() paints at once instead of scheduling a paint. run.ms is taken before this
            // step and before the posted events.
            page.chart()->viewport()->repaint();
            longest = std::max(longest, run.longestGapMs);
            // A failed statistics run is only printed. Its pair is still added.
            if (!page.statistics().ok)
                std::printf("statistics failed: %s\n", qPrintable(page.statistics().error));
            pairs.add(run.ms, shellMs(file, reference));
        }
        bench::row(b.what, pairs, "sqlite3: SMS day totals, same file", 58, 36);
        // These counts come from the last run of the bucket.
        std::printf("    longest event-loop wait %.1f ms; %zu buckets; %lld SMS recipients\n", longest,
            page.statistics().rows.size(), qint64(page.statistics().total.messages[0]));
    }

    bench::Pairs rates;
    // The rates use the same ten years. Their reference is the shell reading the sends that
    // computeRates reads.
    const sql::Statement sends = stats::sendsForRates(QStringLiteral("demo"), kFirst, kLast);
    for (int i = 0; i < kPairs; ++i) {
        // computeRates works on the page as it was left by the last bucket run.
        const bench::LoopRun run = bench::runLoopUntilFinished(
            [&](std::function<void()>) { page.computeRates(); }, [&] { return !page.busy(); });
        rates.add(run.ms, shellMs(file, sends));
    }
    bench::row("reply rates of ten years (72 h window), to the table", rates, "sqlite3: the sends it reads", 58, 36);
    std::printf("    %zu texts\n", page.rates().texts.size());
    // Shutting down the jobs first means none is still running when page and context are destroyed
    // on return.
    context.jobs().shutdown();
    return 0;
}
