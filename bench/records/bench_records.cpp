// Figures for the send records: 100,000 records listed into the grid and exported to a workbook,
// beside the sqlite3 shell running the same query into a CSV file in the same run. Taken in pairs
// (ours, the shell, ours, the shell...): the median of each side and of the ratio per pair, the
// longest the event loop waited between two turns meanwhile, and the memory the rows took beside
// the shell's peak and the size of what it printed.
#include "bench/support/eventloop.h"
#include "bench/support/memory.h"
#include "bench/support/pairs.h"
#include "client/core/appcontext.h"
#include "client/sms/sendrecords.h"
#include "client/store/sql.h"
#include "client/store/tableregistry.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "tests/support/recordingdialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <vector>

using namespace tandrel;
using bench::median;
using bench::resetPeak;
using bench::statusMb;

namespace {

constexpr int kRecords = 100000;
constexpr int kPairs = 5;

void fill(AppContext& context)
{
    QSqlDatabase db = context.database().connection();
    db.transaction();
    for (int i = 0; i < kRecords; ++i) {
        const QString base = QString::number(13800000000LL + i * 5LL);
        sql::execute(db,
            QStringLiteral("insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, 5, ?, ?, ?)"),
            { QStringLiteral("u1"), base + QStringLiteral(",13900000001,13900000002,13900000003,13900000004"),
                QStringLiteral("会议通知：明天上午九点在三楼会议室开会，请准时参加。%1").arg(i),
                i % 7 ? QStringLiteral("成功") : QStringLiteral("失败"),
                QStringLiteral("2026-01-%1 09:%2:00")
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0')) });
    }
    db.commit();
}

struct ShellRun {
    double ms = -1;
    double peakMb = -1;
};

// The sqlite3 shell writing the listing's query as CSV into a file, through the small runner that
// takes its wall time and peak memory; -1 when the shell is missing.
ShellRun shellRun(const QString& dbFile, const QString& statement, const QString& csv, const QString& resultFile)
{
    ShellRun run;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return run;
    QProcess p;
    p.start(QStringLiteral(TANDREL_PEAKRUN),
        { resultFile, QStringLiteral("/bin/sh"), QStringLiteral("-c"),
            QStringLiteral("exec \"$0\" -csv \"$1\" \"$2\" > \"$3\""), shell, dbFile, statement, csv });
    p.waitForFinished(-1);
    QFile f(resultFile);
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
        if (fields.size() == 2) {
            run.ms = fields[0].toDouble();
            run.peakMb = fields[1].toDouble() / 1024.0;
        }
    }
    return run;
}

struct Run {
    double ms = 0;
    double longest = 0; // the longest the event loop could not answer, ms
    double peakMb = 0; // the process's peak above its size before the work
    double keptMb = 0; // the process's size after the work above its size before
};

// Runs the event loop until the work started by `start` calls `finished`; the time, the longest the
// loop could not answer, and the memory.
Run pump(const std::function<void(std::function<void()> finished)>& start)
{
    malloc_trim(0);
    const double before = statusMb("VmRSS:");
    resetPeak();
    const bench::LoopRun loop = bench::runLoopUntilFinished(start);
    Run run;
    run.ms = loop.ms;
    run.longest = loop.longestGapMs;
    run.peakMb = statusMb("VmHWM:") - before;
    run.keptMb = statusMb("VmRSS:") - before;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    registerFeatureTables();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-records-XXXXXX"));
    test::RecordingDialogs dialogs;
    AppContext context(dir.path(), dialogs);
    fill(context);
    context.database().closeThreadConnection();

    RecordGridModel model(context, records::gridColumns());
    model.setCheckColumn(true);
    RecordGrid grid;
    grid.resize(800, 500);
    grid.setGridModel(&model);
    grid.show();

    const RecordQuery listing = records::groupListing(QStringLiteral("u1"), records::Group::All);
    QString literal = listing.statement;
    literal.replace(QLatin1Char('?'), QStringLiteral("'u1'"));
    const QString csv = dir.filePath(QStringLiteral("records.csv"));
    const QString result = dir.filePath(QStringLiteral("peak.txt"));

    std::vector<Run> lists, exports;
    std::vector<ShellRun> shells;
    std::vector<double> listRatio, exportRatio;
    const QString workbook = dir.filePath(QStringLiteral("records.xlsx"));
    for (int i = 0; i < kPairs; ++i) {
        model.clear();
        QMetaObject::Connection connection;
        const Run list = pump([&](std::function<void()> finished) {
            connection = QObject::connect(&model, &RecordGridModel::loaded, finished);
            model.load(listing);
        });
        QObject::disconnect(connection);
        const ShellRun shell = shellRun(context.database().file(), literal, csv, result);

        dialogs.files.enqueue(workbook);
        const Run exportRun = pump([&](std::function<void()> finished) {
            model.exportListing(records::exportLayout(), [finished](ExportOutcome) { finished(); });
        });
        lists.push_back(list);
        exports.push_back(exportRun);
        shells.push_back(shell);
        listRatio.push_back(shell.ms > 0 ? list.ms / shell.ms : 0);
        exportRatio.push_back(shell.ms > 0 ? exportRun.ms / shell.ms : 0);
    }
    auto med = [](const std::vector<Run>& runs, double Run::*field) {
        std::vector<double> v;
        for (const Run& r : runs)
            v.push_back(r.*field);
        return median(v);
    };
    std::vector<double> shellMs, shellMb;
    for (const ShellRun& s : shells) {
        shellMs.push_back(s.ms);
        shellMb.push_back(s.peakMb);
    }
    const double csvMb = double(QFileInfo(csv).size()) / (1024.0 * 1024.0);
    std::printf(
        "send records, %d rows (grid rows: %d, rows held in %.1f MB; workbook %lld bytes), median of %d pairs\n",
        kRecords, model.count(), double(model.rowMemory()) / (1024.0 * 1024.0), QFileInfo(workbook).size(), kPairs);
    std::printf("%-44s %9.1f ms  longest turn %6.1f ms  peak +%6.1f MB  kept +%6.1f MB\n",
        "listing into the grid (background job)", med(lists, &Run::ms), med(lists, &Run::longest),
        med(lists, &Run::peakMb), med(lists, &Run::keptMb));
    std::printf("%-44s %9.1f ms  longest turn %6.1f ms  peak +%6.1f MB\n", "export: listing again + .xlsx written",
        med(exports, &Run::ms), med(exports, &Run::longest), med(exports, &Run::peakMb));
    std::printf("%-44s %9.1f ms  peak %6.1f MB (whole process), printed %.1f MB\n",
        "sqlite3 -csv, same query to a file", median(shellMs), median(shellMb), csvMb);
    std::printf(
        "ratios per pair (median): listing %.2fx, export %.2fx the shell\n", median(listRatio), median(exportRatio));
    return model.count() == kRecords ? 0 : 1;
}
