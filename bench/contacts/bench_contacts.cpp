// Figures for the number import and the category trees, each beside a reference run of the same
// work: openpyxl in read-only mode reading the same workbook, and one query loading the same rows.
#include "client/numbers/numberimport.h"
#include "client/sheets/sheetreader.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "client/store/tableregistry.h"
#include "client/store/treestore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <xlsxwriter.h>

using namespace tandrel;

namespace {

// Runs the work once and returns its wall time in milliseconds from the nanosecond count, so
// 2,500,000 ns reads as 2.5 ms; anything the work does, including building its result, is inside
// the figure.
double timeMs(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// ru_maxrss is the highest resident size the process has reached so far, in kilobytes on Linux; it
// never falls, so a later reading is at least as large as an earlier one.
long peakKb()
{
    // Zero-initialised, so a failed call leaves 0 to be returned rather than undefined fields.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A negative reference time, as openpyxlMs returns when the script cannot run, is printed as "not
// available"; %13s is as wide as "%10.1f ms", so both forms keep the columns aligned.
void row(const char* what, double ours, const char* reference, double theirs)
{
    if (theirs < 0)
        std::printf("%-46s %10.1f ms   %-28s %13s\n", what, ours, reference, "not available");
    else
        std::printf("%-46s %10.1f ms   %-28s %10.1f ms\n", what, ours, reference, theirs);
}

// Writes a header row and then rows 1 to `rows`, each with three cells; the readers below are
// asked for four columns, so the fourth is always empty.
void workbook(const QString& path, int rows)
{
    lxw_workbook_options options {};
    // In this mode libxlsxwriter flushes each row as it is finished, so cells must be written row
    // by row in ascending order, which the loop below keeps.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "号码", nullptr);
    worksheet_write_string(ws, 0, 1, "姓名", nullptr);
    for (int r = 1; r <= rows; ++r) {
        // Written as a double, which holds these whole values exactly; row 1 gets 13800000001.
        worksheet_write_number(ws, lxw_row_t(r), 0, 13800000000.0 + r, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 1, QString("客户%1").arg(r).toUtf8().constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 2, "010-12345678", nullptr);
    }
    // The file is complete on disk only after closing, so this must come before anything reads it.
    workbook_close(wb);
}

// openpyxl in read-only mode over the same cells; -1 when it is not installed.
double openpyxlMs(const QString& path)
{
    // Skips the header with min_row=2, takes at most four columns to match the address-book
    // import, stops at the first row without a first cell and prints the count.
    const QString script = QStringLiteral("import sys, openpyxl\n"
                                          "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                                          "ws = wb.worksheets[0]\n"
                                          "n = 0\n"
                                          "for r in ws.iter_rows(min_row=2, max_col=4, values_only=True):\n"
                                          "    if r[0] is None: break\n"
                                          "    n += 1\n"
                                          "print(n)\n");
    // The timer starts before the interpreter is chosen and launched, so the figure includes
    // interpreter start-up and the import of openpyxl.
    QProcess p;
    QElapsedTimer t;
    t.start();
    // The system's interpreter, where the distribution's openpyxl lives.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    // With -c, the path after the script becomes sys.argv[1] inside it.
    p.start(python, { QStringLiteral("-c"), script, path });
    // -1 waits with no timeout, however long the script runs.
    p.waitForFinished(-1);
    // Prints the script's error output, for example a failed import, so the reason for "not
    // available" is visible.
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    registerFeatureTables();
    QCoreApplication app(argc, argv);
    // Removed with every file in it when main returns.
    QTemporaryDir dir;

    std::printf("Number import (first sheet, 100,000 rows)\n");
    const QString small = dir.filePath("rows100k.xlsx");
    const QString large = dir.filePath("rows400k.xlsx");
    // Both workbooks are written before any timing, so writing them is never part of a figure.
    workbook(small, 100000);
    workbook(large, 400000);
    int count = 0;
    // Only the address-book run sets `count`; the SMS run's result is dropped.
    const double book = timeMs([&] { count = readImport(small, ImportTarget::AddressBook).lines.size(); });
    row("import into the address book (4 columns)", book, "openpyxl read_only", openpyxlMs(small));
    const double sms = timeMs([&] { readImport(small, ImportTarget::Sms); });
    std::printf("%-46s %10.1f ms\n", "import into the SMS list (column 1)", sms);
    std::printf("  rows read: %d\n", count);

    // Memory of the reading alone: the peak after 100,000 rows and after 400,000.
    auto readOnly = [](const QString& path) {
        // A null reader ends the loop below at once; the loop body is empty because only reading
        // each row into the reused `cells` is measured.
        std::unique_ptr<SheetReader> sheet = openSheet(path, 4);
        int r = 0;
        QStringList cells;
        while (sheet && sheet->next(r, cells)) { }
    };
    readOnly(small);
    // The peak covers the whole process, so both readings include the imports run above.
    const long afterSmall = peakKb();
    readOnly(large);
    const long afterLarge = peakKb();
    std::printf("  peak memory reading 100,000 rows: %ld KB; after 400,000 rows: %ld KB\n", afterSmall, afterLarge);

    std::printf("\nCategory tree of 5,000 groups\n");
    Database database(dir.filePath("db.db"));
    QSqlDatabase db = database.connection();
    // One transaction around all 5,000 inserts, committed once below.
    db.transaction();
    // A fixed seed, so every run builds the same tree.
    QRandomGenerator random(7);
    for (int id = 1; id <= 5000; ++id) {
        const int parent = id == 1 ? 0 : int(random.bounded(id)); // any earlier node, or the root
        // Ids divisible by 10 get "guest", 500 of the 5,000; the query below accepts both "guest"
        // and "demo", so it returns every row.
        sql::execute(db, "insert into tel (ID, PID, Caption, uid) values (?, ?, ?, ?)",
            { id, parent, QString("分类%1").arg(id), id % 10 ? QString("demo") : QString("guest") });
    }
    db.commit();
    // Best of twenty runs each, so that neither pays for a cold cache or a busy machine alone.
    auto best = [](const std::function<void()>& work) {
        // Starts far above any timing so the first run always replaces it.
        double least = 1e300;
        for (int i = 0; i < 20; ++i)
            least = std::min(least, timeMs(work));
        return least;
    };
    TreeModel model;
    const double fill = best([&] {
        const TTreeFill::Result result = TTreeFill(TreeTable { "tel" }, database, "demo").Execute();
        model.setRoot({ 0, "我的目录" });
        model.appendBranches(model.rootIndex(), result.nodes);
    });
    const double query = best([&] {
        // Each value is converted and discarded so the reference pays for reading every row, not
        // just stepping over it.
        QSqlQuery q = sql::run(db, "select ID, PID, Caption from tel where (uid='guest' or uid=?)", { "demo" });
        int n = 0;
        while (q.next()) {
            (void)q.value(0).toInt();
            (void)q.value(1).toInt();
            (void)q.value(2).toString();
            ++n;
        }
    });
    TTreeFill::Result laidOut;
    // Reading and laying out is timed apart from the model; the last result is kept so the next
    // step puts the same nodes.
    const double read = best([&] { laidOut = TTreeFill(TreeTable { "tel" }, database, "demo").Execute(); });
    const double put = best([&] {
        model.setRoot({ 0, "我的目录" });
        model.appendBranches(model.rootIndex(), laidOut.nodes);
    });
    row("fill (read, lay out, put into the model)", fill, "one query over the rows", query);
    std::printf("  of which reading and laying out %.1f ms, putting into the model %.1f ms\n", read, put);
    // Counts the nodes of the last put, which used `laidOut`.
    std::printf("  nodes: %d\n", model.nodeCount());
    return 0;
}
