// The statistics page offscreen: the period read on a job into the chart and the table, the
// values of a bucket under the pointer and from the keyboard, the picture and the workbook saved.
#include "client/core/appcontext.h"
#include "client/stats/statschart.h"
#include "client/stats/statspage.h"
#include "client/widgets/readable.h"
#include "client/widgets/recordgridmodel.h"
#include "tests/stats/statsfixture.h"
#include "tests/support/fakehandover.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testsupport.h"
#include "tests/support/xlsxreader.h"

#include <QAbstractAxis>
#include <QChart>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace tandrel;
using namespace tandrel::test;

namespace {

// Fixture for the statistics page tests: a page on its own context and folder, with its period
// read on the context's jobs and its dialogs recorded rather than shown.
class StatsPageTest : public ::testing::Test {
protected:
    // The clock is fixed at 2026-03-20 09:00, so the default period of the last thirty days is
    // always the same. The account's prices and message length are set, and the rows written,
    // before the page is built.
    StatsPageTest()
        : clock(QDateTime(QDate(2026, 3, 20), QTime(9, 0)))
    {
        context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
        context->account().set(AccountState::Uid, QStringLiteral("u1"));
        context->account().set(AccountState::SmsPrice, QStringLiteral("0.1"));
        context->account().set(AccountState::MmsPrice, QStringLiteral("0.5"));
        context->account().set(AccountState::MaxSmsLen, QStringLiteral("70"));
        seeding([this] { fillStatistics(context->database().connection()); });
        // The 900×600 size gives the chart a real plot area offscreen, which pointOf(),
        // categoryAt() and the saved picture depend on.
        page = std::make_unique<stats::StatsPage>(*context, handover);
        page->resize(900, 600);
    }
    // The page is destroyed before the jobs are shut down. The context itself goes last, in member
    // order, after the page and the jobs it owns.
    ~StatsPageTest() override
    {
        page.reset();
        context->jobs().shutdown();
    }

    // Queries 2–15 March 2026 by week, which gives two buckets. It asserts inside a helper, which
    // only returns from the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test
    // as well.
    void queryWeeks()
    {
        page->setPeriod(QDate(2026, 3, 2), QDate(2026, 3, 15), stats::Bucket::Week);
        page->show();
        page->query();
        // query() runs on a job, so the test turns the event loop until the page is no longer
        // busy.
        ASSERT_TRUE(waitUntil([this] { return !page->busy(); }));
        ASSERT_TRUE(page->statistics().ok);
    }

    TempFolder folder;
    RecordingDialogs dialogs;
    ManualClock clock;
    FakeHandOver handover;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<stats::StatsPage> page;
};

// With no period set, showing the page queries by itself. From 19 February to 20 March is 10
// February days plus 20 March days, which makes 30 rows, the first labelled 2026-02-19.
TEST_F(StatsPageTest, FirstShowingReadsTheLastThirtyDaysByDay)
{
    page->show();
    // Both conditions are needed, because the page is not busy before the job it starts has begun.
    ASSERT_TRUE(waitUntil([this] { return page->statistics().ok && !page->busy(); }));
    ASSERT_EQ(page->statistics().rows.size(), 30u);
    EXPECT_EQ(page->statistics().rows.front().label, QStringLiteral("2026-02-19"));
    EXPECT_EQ(page->statistics().total.messages[0], 21); // the 1st and the 16th of March are in
    EXPECT_EQ(page->chart()->categories().size(), 30);
}

TEST_F(StatsPageTest, ChartAndTableShowTheBucketsAndTheValuesOfOne)
{
    ASSERT_NO_FATAL_FAILURE(queryWeeks());
    stats::StatsChart* chart = page->chart();
    // 2 March 2026 is the Monday that opens ISO week 10, so the period covers exactly weeks 10 and
    // 11.
    EXPECT_EQ(chart->categories(), QStringList({ QStringLiteral("2026年第10周"), QStringLiteral("2026年第11周") }));
    ASSERT_EQ(chart->series().size(), 4);
    EXPECT_EQ(chart->series().at(0).values, QVector<double>({ 5, 5 }));

    // The keyboard marks a bucket; the page reads out its values.
    chart->setFocus();
    // With no bucket marked yet, Right marks the first one (0). End then jumps to the last one
    // (1).
    QTest::keyClick(chart, Qt::Key_Right);
    EXPECT_EQ(chart->current(), 0);
    QTest::keyClick(chart, Qt::Key_End);
    EXPECT_EQ(chart->current(), 1);
    auto* readout = page->findChild<QLabel*>(QStringLiteral("readout"));
    ASSERT_TRUE(readout);
    EXPECT_TRUE(readout->text().startsWith(QStringLiteral("2026年第11周")));
    EXPECT_TRUE(readout->text().contains(QStringLiteral("短信条数：5"))) << readout->text().toStdString();
    EXPECT_TRUE(readout->text().contains(QStringLiteral("传真条数：2")));
    // The pointer over a bucket marks it and the page reads out its values; off the plot, nothing.
    QTest::mouseMove(chart->viewport(), chart->pointOf(0));
    EXPECT_EQ(chart->current(), 0);
    EXPECT_TRUE(readout->text().startsWith(QStringLiteral("2026年第10周"))) << readout->text().toStdString();
    EXPECT_EQ(chart->categoryAt(chart->pointOf(1)), 1);
    // The corner pixel lies outside the plot, so no bucket is hit and the result is -1.
    EXPECT_EQ(chart->categoryAt(QPoint(1, 1)), -1);

    // Changing the view replaces the series on the same chart, without another query. The Spending
    // view has five series.
    page->setView(stats::ChartView::Spending);
    ASSERT_EQ(chart->series().size(), 5);
    EXPECT_EQ(chart->series().last().values, QVector<double>({ 4.8, 3.1 }));
    page->setView(stats::ChartView::Replies);
    ASSERT_EQ(chart->series().size(), 2); // replies, and the opt-out list's (empty here)
    // The legend names the lines of the view shown.
    QStringList legend;
    // Only markers of the current view's lines are counted, so the legend entries of any other
    // series on the chart are left out.
    for (QLegendMarker* marker : chart->chart()->legend()->markers()) {
        if (chart->lines().contains(qobject_cast<QLineSeries*>(marker->series())))
            legend << marker->label();
    }
    EXPECT_EQ(legend, QStringList({ QStringLiteral("回复条数"), QStringLiteral("退订人数") }));
    EXPECT_EQ(chart->series().at(0).values, QVector<double>({ 3, 2 }));
    EXPECT_EQ(chart->series().at(1).values, QVector<double>({ 0, 0 }));

    // The table is filled when its tab is shown.
    auto* grid = page->findChild<QWidget*>(QStringLiteral("grid"));
    ASSERT_TRUE(grid);
    auto* model = page->findChild<RecordGridModel*>();
    ASSERT_TRUE(model);
    // The table model stays empty until its tab is shown. Then it holds 3 rows: one for each of
    // the two weeks, and the total in row 2.
    EXPECT_EQ(model->count(), 0);
    auto* pages = page->findChild<QTabWidget*>(QStringLiteral("pages"));
    ASSERT_TRUE(pages);
    pages->setCurrentWidget(grid->parentWidget());
    EXPECT_EQ(model->count(), 3);
    EXPECT_EQ(model->value(2, QStringLiteral("时间")), QStringLiteral("合计"));
    EXPECT_EQ(model->value(2, QStringLiteral("短信计费条数")), QStringLiteral("9"));
}

TEST_F(StatsPageTest, ChartTakesItsColoursFromThePaletteAndAgainWhenItChanges)
{
    ASSERT_NO_FATAL_FAILURE(queryWeeks());
    stats::StatsChart* view = page->chart();
    // Both palettes are applied in turn, which checks that the chart restyles again when the
    // palette changes and not only the first time.
    for (const bool dark : { true, false }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette p = page->palette();
        p.setColor(QPalette::Base, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white));
        p.setColor(QPalette::Text, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x10, 0x10, 0x10));
        p.setColor(QPalette::Highlight, dark ? QColor(0x3d, 0xae, 0xe9) : QColor(0x30, 0x8c, 0xc6));
        page->setPalette(p);
        QChart* chart = view->chart();
        EXPECT_EQ(chart->backgroundBrush().color(), p.color(QPalette::Base));
        EXPECT_EQ(chart->legend()->labelColor(), p.color(QPalette::Text));
        for (QAbstractAxis* axis : chart->axes())
            EXPECT_EQ(axis->labelsBrush().color(), p.color(QPalette::Text));
        ASSERT_EQ(view->lines().size(), 4);
        for (QLineSeries* line : view->lines())
            EXPECT_GE(contrastRatio(line->pen().color(), p.color(QPalette::Base)), 3.0) << line->name().toStdString();
        // What is painted: the picture's corner is the palette's base.
        const QImage picture = view->picture();
        // This checks the painted image itself, not just the chart's settings. Pixel (1,1) is
        // background, outside the plot.
        EXPECT_EQ(picture.pixelColor(1, 1), p.color(QPalette::Base));
    }
}

TEST_F(StatsPageTest, SavesTheChartAsPngAndTheTableAsWorkbook)
{
    ASSERT_NO_FATAL_FAILURE(queryWeeks());
    const QString picture = folder.file(QStringLiteral("chart"));
    // The recording dialogs hand out queued names in place of a file picker. The name "chart"
    // comes back with ".png" added.
    dialogs.files.enqueue(picture);
    page->savePicture();
    const QImage saved(picture + QStringLiteral(".png"));
    ASSERT_FALSE(saved.isNull()) << dialogs.lastText().toStdString();
    // The picture is saved at device pixels, so its size is the widget size times the pixel ratio.
    EXPECT_EQ(saved.size(), page->chart()->size() * page->chart()->devicePixelRatio());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("图片已保存至：") + picture + QStringLiteral(".png"));

    // A folder that cannot be written to is told, not claimed as saved.
    dialogs.files.enqueue(folder.file(QStringLiteral("missing/chart.png")));
    // The "missing" folder does not exist, so the write fails and the page reports the failure
    // message.
    page->savePicture();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("图片保存失败，请检查保存位置是否可写。"));

    const QString workbook = folder.file(QStringLiteral("stats.xlsx"));
    dialogs.files.enqueue(workbook);
    page->exportTable();
    // The workbook is written on a job, so the test waits for the file to appear.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(workbook); }));
    const Sheet sheet = readSheet1(workbook);
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(sheet.cells.at(QStringLiteral("A1")).text, QStringLiteral("时间"));
    // Row 1 holds the headers, rows 2–3 the weeks, and row 4 the total.
    EXPECT_EQ(sheet.cells.at(QStringLiteral("A2")).text, QStringLiteral("2026年第10周"));
    EXPECT_EQ(sheet.cells.at(QStringLiteral("A4")).text, QStringLiteral("合计"));
}

TEST_F(StatsPageTest, ReplyRatesListEachText)
{
    ASSERT_NO_FATAL_FAILURE(queryWeeks());
    page->computeRates();
    ASSERT_TRUE(waitUntil([this] { return !page->busy(); }));
    ASSERT_TRUE(page->rates().ok);
    const QList<RecordGridModel*> models = page->findChildren<RecordGridModel*>();
    // The page holds two grid models, the bucket table first and the reply-rates list second. This
    // test relies on that order.
    ASSERT_EQ(models.size(), 2);
    RecordGridModel* rates = models.at(1);
    ASSERT_EQ(rates->count(), 4);
    EXPECT_EQ(rates->value(3, QStringLiteral("短信内容")), QStringLiteral("回复T退订"));
    EXPECT_EQ(rates->value(3, QStringLiteral("回复率")), QStringLiteral("100.0%"));
    EXPECT_EQ(rates->value(1, QStringLiteral("回复率")), QStringLiteral("33.3%"));
}

} // namespace
