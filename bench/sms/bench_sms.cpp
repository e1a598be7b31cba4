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
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <xlsxwriter.h>

using namespace tandrel;

namespace {

double timeMs(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// A shell command's wall time, process start included.
double commandMs(const QString& command)
{
    return timeMs([&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), command });
        p.waitForFinished(-1);
    });
}

void row(const char* what, double ours, const char* reference, double theirs)
{
    std::printf("%-46s %10.1f ms   %-28s %10.1f ms\n", what, ours, reference, theirs);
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

    // A million mobile numbers, one in ten repeated.
    QStringList numbers;
    numbers.reserve(count);
    QRandomGenerator random(4711);
    for (int i = 0; i < count; ++i)
        numbers << (i % 10 == 9 ? numbers.at(int(random.bounded(i)))
                                : QString::number(13000000000LL + random.bounded(999999999)));
    const QString text = numbers.join(QLatin1Char('\n'));
    const QString file = dir.filePath(QStringLiteral("numbers.txt"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8() + '\n');
    }
    const QString quoted = QLatin1Char('\'') + file + QLatin1Char('\'');
    std::printf("SMS number lists and send job, %d numbers\n\n", count);
    std::printf("%-46s %13s   %-28s %13s\n", "work", "this program", "reference", "time");

    int counted = 0;
    row("recount (split rule)", timeMs([&] { counted = countEntries(text); }), "wc -l",
        commandMs(QStringLiteral("wc -l ") + quoted));
    int unique = 0;
    row("duplicate removal (sort, keep one)",
        timeMs([&] { unique = int(removeDuplicateLines(listLines(text)).size()); }), "LC_ALL=C sort -u",
        commandMs(QStringLiteral("LC_ALL=C sort -u ") + quoted));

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
    const double jobMs = timeMs([&] {
        SendJob job(input, db, clock, sink, options);
        result = job.run();
    });
    row("send job, 200 batches (no network, no pause)", jobMs, "wc -l", commandMs(QStringLiteral("wc -l ") + quoted));
    std::printf("%-46s %10.2f ms   (%d accepted, %.1f MB of form bodies)\n", "  per batch of 5000", jobMs / 200,
        result.accepted, double(bodyBytes) / 1e6);

    // The list in the window: what the user-interface thread itself spends.
    test::RecordingDialogs dialogs;
    NumberListWidget widget(dialogs);
    std::printf("\nThe number-list widget with %d numbers (time on the user-interface thread)\n", count);
    // The longest the event loop waits between two turns while the widget works in the background.
    auto settle = [&](double* longest) {
        QElapsedTimer total, turn;
        total.start();
        *longest = 0;
        while (widget.busy()) {
            turn.start();
            app.processEvents(QEventLoop::AllEvents, 5);
            *longest = qMax(*longest, double(turn.nsecsElapsed()) / 1e6);
        }
        return double(total.nsecsElapsed()) / 1e6;
    };
    double stall = 0;
    double elapsed = 0; // measured before it is printed beside the longest turn
    widget.setBackgroundThreshold(256 * 1024);
    row("load a text file (start)", timeMs([&] { widget.loadTextFile(file); }), "", 0);
    elapsed = settle(&stall);
    row("  until the list is whole and counted", elapsed, "longest turn of the loop", stall);
    row("fill the list at once (as other windows do)", timeMs([&] { widget.setText(text); }), "", 0);
    row("count to the end (as the send button does)", timeMs([&] { widget.finishCount(); }), "", 0);
    row("append one line (count in the background)",
        timeMs([&] { widget.appendLines({ QStringLiteral("13800000000") }); }), "", 0);
    elapsed = settle(&stall);
    row("  until the count shows", elapsed, "longest turn of the loop", stall);
    row("start duplicate removal", timeMs([&] { widget.removeDuplicates(); }), "", 0);
    elapsed = settle(&stall);
    row("  until the sorted list shows", elapsed, "longest turn of the loop", stall);
    row("clear the list", timeMs([&] { widget.clearNumbers(); }), "", 0);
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
