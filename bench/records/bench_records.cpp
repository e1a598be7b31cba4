// Figures for the send records: 100,000 records listed into the grid and exported to a workbook,
// beside the sqlite3 shell running the same query into a CSV file in the same run.
#include "client/core/appcontext.h"
#include "client/sms/sendrecords.h"
#include "client/store/sql.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "tests/support/recordingdialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace tandrel;

namespace {

constexpr int kRecords = 100000;

void row(const char* what, double ours, const char* reference, double theirs)
{
    if (theirs < 0)
        std::printf("%-40s %10.1f ms   %-30s %10s\n", what, ours, reference, "n/a");
    else
        std::printf("%-40s %10.1f ms   %-30s %10.1f ms\n", what, ours, reference, theirs);
}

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

// Wall time of the sqlite3 shell writing the listing's columns as CSV; -1 when it is missing.
double sqliteShellMs(const QString& dbFile, const QString& csv)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(csv);
    p.start(shell,
        { QStringLiteral("-csv"), dbFile,
            QStringLiteral("select mobno, tag, intime, msg from send where uid = 'u1' order by sid desc") });
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    test::RecordingDialogs dialogs;
    AppContext context(dir.path(), dialogs);
    fill(context);

    RecordGridModel model(context, records::gridColumns());
    model.setCheckColumn(true);
    RecordGrid grid;
    grid.resize(800, 500);
    grid.setGridModel(&model);
    grid.show();

    QEventLoop loop;
    QObject::connect(&model, &RecordGridModel::loaded, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    model.load(records::groupListing(QStringLiteral("u1"), records::Group::All));
    loop.exec();
    grid.repaint();
    const double listMs = double(t.nsecsElapsed()) / 1e6;

    const QString workbook = dir.filePath(QStringLiteral("records.xlsx"));
    dialogs.files.enqueue(workbook);
    t.restart();
    model.exportListing(records::exportLayout(), [&](ExportOutcome) { loop.quit(); });
    loop.exec();
    const double exportMs = double(t.nsecsElapsed()) / 1e6;

    const QString csv = dir.filePath(QStringLiteral("records.csv"));
    const double shellMs = sqliteShellMs(context.database().file(), csv);

    std::printf("send records, %d rows (grid rows: %d, workbook %lld bytes)\n", kRecords, model.count(),
        QFileInfo(workbook).size());
    row("listing into the grid (background job)", listMs, "sqlite3 -csv query to a file", shellMs);
    row("export: listing again + .xlsx written", exportMs, "sqlite3 -csv query to a file", shellMs);
    return model.count() == kRecords ? 0 : 1;
}
