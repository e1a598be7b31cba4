// Figures for the SMS number lists, the send job's own work and the export, each beside a
// reference run of the same work by a standard tool or a minimal program.
#include "client/sms/numberlist.h"
#include "client/sms/numberlistwidget.h"
#include "client/sms/sendjob.h"
#include "client/sms/spreadsheetexport.h"
#include "client/store/database.h"
#include "common/clock.h"
#include "common/http.h"
#include "tests/support/recordingdialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>
#include <xlsxwriter.h>

extern char** environ;

using namespace tandrel;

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

// Runs a program directly (no shell), output to /dev/null; wall time from start to end and its
// peak memory. The median of several runs, by time.
ProcessRun runProgram(const QStringList& arguments, int runs, bool cLocale = false)
{
    std::vector<QByteArray> args;
    for (const QString& a : arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0)
            env.push_back(*e);
    if (cLocale)
        env.push_back("LC_ALL=C");
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<ProcessRun> all;
    for (int i = 0; i < runs; ++i) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        QElapsedTimer t;
        t.start();
        pid_t pid = 0;
        ProcessRun run;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            rusage usage {};
            wait4(pid, &status, 0, &usage);
            run.ms = double(t.nsecsElapsed()) / 1e6;
            run.peakMb = double(usage.ru_maxrss) / 1024.0;
        }
        posix_spawn_file_actions_destroy(&actions);
        all.push_back(run);
    }
    std::sort(all.begin(), all.end(), [](const ProcessRun& a, const ProcessRun& b) { return a.ms < b.ms; });
    return all[all.size() / 2];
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

// Resident memory of this process, now and at its peak since the last reset, in MB.
double statusMb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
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

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const int count = 1000000;
    const QString numberfile = QStringLiteral(TANDREL_NUMBERFILE);

    // A million mobile numbers, one in ten repeated; the first 10k and 100k of them for the scaling.
    QStringList numbers;
    numbers.reserve(count);
    QRandomGenerator random(4711);
    for (int i = 0; i < count; ++i)
        numbers << (i % 10 == 9 ? numbers.at(int(random.bounded(i)))
                                : QString::number(13000000000LL + random.bounded(999999999)));
    const QString text = numbers.join(QLatin1Char('\n'));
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
        const ProcessRun wc = runProgram({ QStringLiteral("wc"), QStringLiteral("-l"), path }, 7);
        const double recount = medianMs(7, [&] { counted = countEntries(part); });
        row(what("recount, in process (split rule)"), recount, "wc -l", wc.ms);
        const ProcessRun readCount = runProgram({ numberfile, QStringLiteral("count"), path }, 7);
        row(what("read the file and count, whole process"), readCount.ms, "wc -l", wc.ms, readCount.peakMb, wc.peakMb);
        const ProcessRun dedupe = runProgram({ numberfile, QStringLiteral("dedupe"), path }, 5);
        const ProcessRun sortU = runProgram({ QStringLiteral("sort"), QStringLiteral("-u"), path }, 5, true);
        row(what("duplicate removal, whole process"), dedupe.ms, "LC_ALL=C sort -u", sortU.ms, dedupe.peakMb,
            sortU.peakMb);
        const double dedupeIn = medianMs(3, [&] { unique = countLines(removeDuplicateLinesFromText(part)); });
        const double oldWay = medianMs(n == count ? 1 : 3, [&] { (void)removeDuplicateLines(listLines(part)).size(); });
        row(what("duplicate removal, in process (one text)"), dedupeIn, "a string per line", oldWay);
    }
    // The send job without the network and the pause: split, filter, encode, record.
    Database db(dir.filePath(QStringLiteral("db.db")));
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
    SendResult result;
    const double jobMs = medianMs(3, [&] {
        bodyBytes = 0;
        SendJob job(input, db, clock, sink, options);
        result = job.run();
    });
    row("send job, 1M numbers (no network, no pause)", jobMs);
    std::printf("%-50s %9.2f ms   (%d accepted, %.1f MB of form bodies)\n", "  per batch of 5000", jobMs / 200,
        result.accepted, double(bodyBytes) / 1e6);

    // The list in the window, shown at 800x600: the time until the work is done, the longest the
    // event loop waited between two turns meanwhile, and the memory the process took for it.
    test::RecordingDialogs dialogs;
    NumberListWidget widget(dialogs);
    widget.resize(800, 600);
    widget.show();
    std::printf("\nThe number-list widget (medians of 3 runs; memory beyond what the process held before)\n");
    auto settle = [&](double* longest) {
        QElapsedTimer turn;
        while (widget.busy()) {
            turn.start();
            app.processEvents(QEventLoop::AllEvents, 5);
            *longest = qMax(*longest, double(turn.nsecsElapsed()) / 1e6);
        }
        turn.start();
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
    auto widgetRow = [](const char* what, const WidgetRun& r, double fileMb) {
        std::printf("%-50s %9.1f ms   longest turn %6.1f ms   peak +%6.1f MB, kept +%6.1f MB (file %5.1f MB)\n", what,
            r.ms, r.longest, r.peakMb, r.keptMb, fileMb);
    };
    for (const int n : { 10000, 100000, count }) {
        const QString path = dir.filePath(QStringLiteral("numbers%1.txt").arg(n));
        const QString part = n == count ? text : QStringList(numbers.mid(0, n)).join(QLatin1Char('\n'));
        const double fileMb = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
        const QByteArray label = QByteArray::number(n / 1000) + "k";
        widgetRow(QByteArray("widget: load a text file until counted, " + label).constData(),
            measure([] {}, [&] { widget.loadTextFile(path); }), fileMb);
        widgetRow(QByteArray("widget: duplicate removal until shown, " + label).constData(),
            measure([&] { widget.setText(part); }, [&] { widget.removeDuplicates(); }), fileMb);
    }
    row("widget: fill the list at once (as other windows do), 1M", medianMs(3, [&] {
        widget.clearNumbers();
        widget.setText(text);
    }));
    row("widget: append one line to 1M, counted", medianMs(5, [&] {
        widget.appendLines({ QStringLiteral("13800000000") });
        widget.finishCount();
    }));
    row("widget: clear 1M", timeMs([&] { widget.clearNumbers(); }));
    std::printf("(%d entries, %d unique lines)\n", counted, unique);

    // Export of 100,000 records of the send-records layout.
    ExportTable table;
    table.titles = QStringList { "手机号码", "状态", "发送时间", "短信内容" };
    table.rows.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        table.rows.push_back(
            { numbers.at(i), QStringLiteral("成功"), QStringLiteral("2026-01-05 09:00:00"), input.message });
    std::printf("\nExport of %zu rows x 4 columns\n", table.rows.size());
    const QString ours = dir.filePath(QStringLiteral("ours.xlsx"));
    const QString minimal = dir.filePath(QStringLiteral("minimal.xlsx"));
    const double exportMs = timeMs([&] { writeWorkbook(table, ours); });
    const double minimalMs = timeMs([&] { minimalWorkbook(minimal, table); });
    row("export routine (formatted range)", exportMs, "minimal libxlsxwriter", minimalMs);
    std::printf("%-46s %10.1f MB   %-28s %10.1f MB\n", "  file size", QFileInfo(ours).size() / 1e6, "",
        QFileInfo(minimal).size() / 1e6);
    return 0;
}
