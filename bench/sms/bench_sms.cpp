// Figures for the SMS number lists, the send job's own work and the export, each beside a
// reference run of the same work by a standard tool or a minimal program.
#include "bench/support/memory.h"
#include "client/numbers/numberlist.h"
#include "client/numbers/numberlistwidget.h"
#include "client/sheets/spreadsheetexport.h"
#include "client/sms/sendjob.h"
#include "client/store/database.h"
#include "client/store/tableregistry.h"
#include "common/clock.h"
#include "common/http.h"
#include "tests/support/recordingdialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <vector>
#include <xlsxwriter.h>

using namespace tandrel;
using bench::resetPeak;
using bench::statusMb;

namespace {

double timeMs(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median time of several runs of the same work (the machine is shared and noisy).
double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(timeMs(work));
    return median(times);
}

struct ProcessRun {
    double ms = 0;
    double peakMb = 0; // the process's largest resident size
};

// Runs a program (no shell) through the small runner, output to /dev/null: its wall time from
// start to end and its peak memory. The median of several runs, by time.
ProcessRun runProgram(const QStringList& arguments, int runs, const QString& resultFile, bool cLocale = false)
{
    std::vector<ProcessRun> all;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        if (cLocale)
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TANDREL_PEAKRUN), QStringList { resultFile } + arguments);
        p.waitForFinished(-1);
        QFile f(resultFile);
        ProcessRun run;
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
            if (fields.size() == 2) {
                run.ms = fields[0].toDouble();
                run.peakMb = fields[1].toDouble() / 1024.0;
            }
        }
        all.push_back(run);
    }
    std::sort(all.begin(), all.end(), [](const ProcessRun& a, const ProcessRun& b) { return a.ms < b.ms; });
    return all[all.size() / 2];
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().left(14).trimmed() : QByteArray("?");
}

// One figure a line: the work, this program's time, the reference's name and time, their ratio and,
// where measured, the peak memory of both.
void row(const char* what, double ours, const char* reference = "", double theirs = 0, double oursMb = -1,
    double theirsMb = -1)
{
    std::printf(
        "%-50s %9.1f ms   %-24s %9.1f ms  %6.2fx", what, ours, reference, theirs, theirs > 0 ? ours / theirs : 0.0);
    if (oursMb >= 0)
        std::printf("   peak %6.1f MB", oursMb);
    if (theirsMb >= 0)
        std::printf(" / %6.1f MB", theirsMb);
    std::printf("\n");
}

struct NullSink : SendSink {
    void log(const QString&) override { }
    void setBalance(const QString&) override { }
    void clearNumbers() override { }
};

// The reference export: the same cells, nothing but libxlsxwriter's own calls.
void minimalWorkbook(const QString& path, const ExportTable& table)
{
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int c = 0; c < table.titles.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), table.titles[c].toUtf8().constData(), nullptr);
    for (size_t r = 0; r < table.rows.size(); ++r)
        for (int c = 0; c < table.rows[r].size(); ++c)
            worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), table.rows[r][c].toUtf8().constData(), nullptr);
    workbook_close(wb);
}

} // namespace

// The widget's figures for one number file, in a process of its own: the time until the work is
// done, the longest the event loop waited between two turns meanwhile, and the memory it took.
int widgetFigures(QApplication& app, const QString& path, const QByteArray& label)
{
    QString text;
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        text = numberFileText(f.readAll());
    }
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const double fileMb = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    test::RecordingDialogs dialogs;
    NumberListWidget widget(dialogs);
    widget.resize(800, 600);
    widget.show();
    // Done when the list is complete, counted and every row of it has its place in the view.
    auto pending = [&] { return widget.busy() || (widget.isLarge() && !widget.largeList->laidOut()); };
    auto settle = [&](double* longest) {
        QElapsedTimer turn;
        turn.start(); // the check may lay out a batch of rows: it counts with the turn after it
        while (pending()) {
            app.processEvents(QEventLoop::AllEvents, 5);
            *longest = qMax(*longest, double(turn.nsecsElapsed()) / 1e6);
            turn.start();
        }
        app.processEvents(); // the repaint after the last change
        *longest = qMax(*longest, double(turn.nsecsElapsed()) / 1e6);
    };
    struct WidgetRun {
        double ms = 0;
        double longest = 0;
        double peakMb = 0;
        double keptMb = 0;
    };
    auto measure = [&](const std::function<void()>& prepare, const std::function<void()>& work) {
        std::vector<WidgetRun> runs;
        for (int i = 0; i < 3; ++i) {
            widget.clearNumbers();
            prepare();
            double ignored = 0;
            settle(&ignored);
            malloc_trim(0);
            const double before = statusMb("VmRSS:");
            resetPeak();
            WidgetRun run;
            QElapsedTimer t;
            t.start();
            work();
            run.longest = double(t.nsecsElapsed()) / 1e6; // the call itself is a turn of the loop
            settle(&run.longest);
            run.ms = double(t.nsecsElapsed()) / 1e6;
            run.peakMb = statusMb("VmHWM:") - before;
            run.keptMb = statusMb("VmRSS:") - before;
            runs.push_back(run);
        }
        std::sort(runs.begin(), runs.end(), [](const WidgetRun& a, const WidgetRun& b) { return a.ms < b.ms; });
        return runs[1];
    };
    // The reference for the longest turn: the same rows laid out by a list view in one piece, as the
    // rows view would without its batches (none while the list stays in the editor).
    double onePiece = 0;
    widget.setText(text);
    if (widget.isLarge()) {
        QListView whole;
        whole.setUniformItemSizes(true);
        whole.setModel(widget.largeList->model());
        whole.resize(widget.largeList->size());
        whole.show();
        onePiece = medianMs(3, [&] { whole.doItemsLayout(); });
    }
    widget.clearNumbers();
    auto widgetRow = [&](const char* what, const WidgetRun& r) {
        std::printf("%-50s %9.1f ms   longest turn %6.1f ms (rows laid out in one piece %6.1f ms)   peak +%6.1f MB, "
                    "kept +%6.1f MB (file %5.1f MB)\n",
            (QByteArray(what) + ", " + label).constData(), r.ms, r.longest, onePiece, r.peakMb, r.keptMb, fileMb);
    };
    widgetRow("widget: load a text file until counted", measure([] {}, [&] { widget.loadTextFile(path); }));
    widgetRow("widget: duplicate removal until shown",
        measure([&] { widget.setText(text); }, [&] { widget.removeDuplicates(); }));
    widget.clearNumbers();
    row(QByteArray("widget: fill the list at once (as other windows do), " + label).constData(), medianMs(3, [&] {
        widget.clearNumbers();
        widget.setText(text);
        widget.finishCount();
    }));
    row(QByteArray("widget: append one line, counted, " + label).constData(), medianMs(5, [&] {
        widget.appendLines({ QStringLiteral("13800000000") });
        widget.finishCount();
    }));
    row(QByteArray("widget: clear, " + label).constData(), timeMs([&] { widget.clearNumbers(); }));
    std::fflush(stdout);
    return 0;
}

// The send job without the network and the pause (split, filter, encode, record), a million
// numbers in 200 batches, with the database file on disk, beside the same job with the file in
// memory (/dev/shm), where a sync costs nothing: in pairs, the median of each side and of the ratio.
void sendJobFigures(const QString& folder, const QString& text, int counted, int pairs)
{
    Database db(folder + QStringLiteral("/db.db"));
    db.connection();
    ManualClock clock;
    NullSink sink;
    SendInput input;
    input.numbers = text;
    input.message = QStringLiteral("您好，本周六门店会员日全场八折，欢迎光临！");
    input.count = QString::number(counted);
    input.parts = QStringLiteral("1");
    input.balance = QStringLiteral("1000000");
    input.price = QStringLiteral("0.1");
    input.uid = QStringLiteral("demo");
    input.pwd = QStringLiteral("demo123");
    input.serviceHost = QStringLiteral("127.0.0.1:1");
    SendOptions options;
    options.pauseMs = 0;
    qint64 bodyBytes = 0;
    options.post = [&](const QString&, const QStringList& fields, const HttpOptions&) {
        bodyBytes += formBody(fields).size();
        PostResult r;
        r.ok = true;
        r.status = 200;
        r.body = QStringLiteral("000");
        return r;
    };
    const bool shmWritable = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir shm(QStringLiteral("/dev/shm/tandrel-bench-XXXXXX"));
    Database memoryDb(shm.filePath(QStringLiteral("db.db")));
    if (shmWritable)
        memoryDb.connection();
    SendResult result;
    std::vector<double> onDisk, inMemory, ratio;
    for (int i = 0; i < pairs; ++i) {
        bodyBytes = 0;
        onDisk.push_back(timeMs([&] {
            SendJob job(input, db, clock, sink, options);
            result = job.run();
        }));
        if (!shmWritable)
            continue;
        inMemory.push_back(timeMs([&] {
            SendJob job(input, memoryDb, clock, sink, options);
            job.run();
        }));
        ratio.push_back(onDisk.back() / inMemory.back());
    }
    row("send job, 1M numbers, database on disk", median(onDisk), "the same in /dev/shm", median(inMemory));
    std::printf("%-50s %9.2f ms   (%d accepted, %.1f MB of form bodies; ratio per pair %.2fx, %d pairs)\n",
        "  per batch of 5000, on disk", median(onDisk) / 200, result.accepted, double(bodyBytes) / 1e6, median(ratio),
        pairs);
    std::fflush(stdout);
}

// Export of 100,000 records of the send-records layout, beside a minimal libxlsxwriter program
// writing the same cells: in pairs, the median of each side and of the ratio per pair.
void exportFigures(const QString& folder, const QStringList& numbers, int pairs)
{
    ExportTable table;
    table.titles = QStringList { "手机号码", "状态", "发送时间", "短信内容" };
    table.rows.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        table.rows.push_back({ numbers.at(i), QStringLiteral("成功"), QStringLiteral("2026-01-05 09:00:00"),
            QStringLiteral("您好，本周六门店会员日全场八折，欢迎光临！") });
    std::printf("\nExport of %zu rows x 4 columns (%d pairs)\n", table.rows.size(), pairs);
    const QString ours = folder + QStringLiteral("/ours.xlsx");
    const QString minimal = folder + QStringLiteral("/minimal.xlsx");
    std::vector<double> oursMs, minimalMs, ratio;
    for (int i = 0; i < pairs; ++i) {
        oursMs.push_back(timeMs([&] { writeWorkbook(table, ours); }));
        minimalMs.push_back(timeMs([&] { minimalWorkbook(minimal, table); }));
        ratio.push_back(oursMs.back() / minimalMs.back());
    }
    row("export routine (formatted range)", median(oursMs), "minimal libxlsxwriter", median(minimalMs));
    std::printf("%-46s %10.1f MB   %-28s %10.1f MB   ratio per pair %.2fx\n", "  file size",
        QFileInfo(ours).size() / 1e6, "", QFileInfo(minimal).size() / 1e6, median(ratio));
    std::fflush(stdout);
}

int main(int argc, char** argv)
{
    registerFeatureTables();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--widget")
        return widgetFigures(app, QString::fromLocal8Bit(argv[2]), argv[3]);
    QTemporaryDir dir;
    const int count = 1000000;
    // --sendjob or --export: only those figures.
    const QByteArray only = argc == 2 ? QByteArray(argv[1]) : QByteArray();
    const QString numberfile = QStringLiteral(TANDREL_NUMBERFILE);

    // A million mobile numbers, one in ten repeated; the first 10k and 100k of them for the scaling.
    QStringList numbers;
    numbers.reserve(count);
    QRandomGenerator random(4711);
    for (int i = 0; i < count; ++i)
        numbers << (i % 10 == 9 ? numbers.at(int(random.bounded(i)))
                                : QString::number(13000000000LL + random.bounded(999999999)));
    const QString text = numbers.join(QLatin1Char('\n'));
    if (only == "--sendjob") {
        sendJobFigures(dir.path(), text, countEntries(text), 5);
        return 0;
    }
    if (only == "--export") {
        exportFigures(dir.path(), numbers, 5);
        return 0;
    }
    auto writeList = [&](int n) {
        const QString path = dir.filePath(QStringLiteral("numbers%1.txt").arg(n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(numbers.mid(0, n).join(QLatin1Char('\n')).toUtf8() + '\n');
        return path;
    };
    const QString file = writeList(count);
    std::printf("SMS number lists and send job; medians of several runs; the references run in the same run\n\n");
    std::printf("%-50s %12s   %-24s %12s  %7s\n", "work", "this program", "reference", "time", "ratio");

    int counted = 0;
    int unique = 0;
    for (const int n : { 10000, 100000, count }) {
        const QString path = n == count ? file : writeList(n);
        const QString part = n == count ? text : QStringList(numbers.mid(0, n)).join(QLatin1Char('\n'));
        const QByteArray label = QByteArray::number(n / 1000) + "k";
        auto what = [&](const char* work) {
            static QByteArray keep;
            keep = QByteArray(work) + ", " + label;
            return keep.constData();
        };
        const QString result = dir.filePath(QStringLiteral("run.txt"));
        const ProcessRun wc = runProgram({ QStringLiteral("wc"), QStringLiteral("-l"), path }, 7, result);
        const double recount = medianMs(7, [&] { counted = countEntries(part); });
        row(what("recount, in process (split rule)"), recount, "wc -l", wc.ms);
        const ProcessRun readCount = runProgram({ numberfile, QStringLiteral("count"), path }, 7, result);
        row(what("read the file and count, whole process"), readCount.ms, "wc -l", wc.ms, readCount.peakMb, wc.peakMb);
        {
            // The list's load of the file (text, line index, count) beside a bare Qt Core program
            // that reads it and counts its lines, in pairs.
            std::vector<double> load, bare, ratio;
            for (int i = 0; i < 7; ++i) {
                load.push_back(runProgram({ numberfile, QStringLiteral("load"), path }, 1, result).ms);
                bare.push_back(runProgram({ QStringLiteral(TANDREL_QTLINES), path }, 1, result).ms);
                ratio.push_back(load.back() / bare.back());
            }
            std::printf("%-50s %9.1f ms   %-24s %9.1f ms  %6.2fx per pair (7 pairs, load %s)\n",
                what("list's load of the file, whole process"), median(load), "bare Qt Core read+count", median(bare),
                median(ratio), loadAverage().constData());
        }
        const ProcessRun dedupe = runProgram({ numberfile, QStringLiteral("dedupe"), path }, 5, result);
        const ProcessRun sortU = runProgram({ QStringLiteral("sort"), QStringLiteral("-u"), path }, 5, result, true);
        row(what("duplicate removal, whole process"), dedupe.ms, "LC_ALL=C sort -u", sortU.ms, dedupe.peakMb,
            sortU.peakMb);
        // The number import of the same numbers as a .csv, whole process, beside the same import
        // holding a string per number (as it did before).
        const QString csv = path + QStringLiteral(".csv");
        QFile::remove(csv);
        QFile::copy(path, csv);
        std::vector<ProcessRun> ours, theirs; // in pairs, ours then the reference
        for (int i = 0; i < 3; ++i) {
            ours.push_back(runProgram({ numberfile, QStringLiteral("import"), csv }, 1, result));
            theirs.push_back(runProgram({ numberfile, QStringLiteral("import-strings"), csv }, 1, result));
        }
        auto median = [](std::vector<ProcessRun> runs) {
            std::sort(runs.begin(), runs.end(), [](const ProcessRun& a, const ProcessRun& b) { return a.ms < b.ms; });
            return runs[runs.size() / 2];
        };
        const ProcessRun imported = median(ours);
        const ProcessRun asStrings = median(theirs);
        row(what("import of a .csv into the SMS list, whole process"), imported.ms, "a string per number", asStrings.ms,
            imported.peakMb, asStrings.peakMb);
        const double dedupeIn = medianMs(3, [&] { unique = countLines(removeDuplicateLinesFromText(part)); });
        const double oldWay = medianMs(n == count ? 1 : 3, [&] { (void)removeDuplicateLines(listLines(part)).size(); });
        row(what("duplicate removal, in process (one text)"), dedupeIn, "a string per line", oldWay);
    }
    sendJobFigures(dir.path(), text, counted, 3);

    // The list in the window, each size in a fresh process of its own so that its memory shows.
    std::printf(
        "\nThe number-list widget at 800x600 (medians of 3 runs; memory beyond what the process held before)\n");
    std::fflush(stdout);
    for (const int n : { 10000, 100000, count }) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--widget"), dir.filePath(QStringLiteral("numbers%1.txt").arg(n)),
                QString::number(n / 1000) + QLatin1Char('k') });
        child.waitForFinished(-1);
    }
    std::printf("(%d entries, %d unique lines)\n", counted, unique);

    exportFigures(dir.path(), numbers, 5);
    return 0;
}
