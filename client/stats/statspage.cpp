/*
 * Lays out the page: the period row, three tabs (the chart with its readout, the table of figures,
 * the reply rates) and the save and export buttons. All reading runs on jobs of m_context.jobs().
 * A query starts one read job for each part; once every part has arrived, a further job folds them
 * into Statistics and the table's rows. showReading hands the chart its data at once, while the
 * table waits in m_pendingTable until its tab is current. Reply rates and the workbook export each
 * run on a job of their own.
 */
#include "client/stats/statspage.h"

#include "client/core/accountstate.h"
#include "client/core/appcontext.h"
#include "client/stats/statschart.h"
#include "client/store/database.h"
#include "client/store/sql.h"
#include "client/widgets/named.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

namespace tandrel::stats {

namespace {

// The picker is named and tied to its label through labelled, and shows its dates as yyyy-MM-dd
// with a calendar to pick from.
QDateEdit* datePicker(const char* name, QLabel* label, QWidget* parent)
{
    auto* picker = labelled(new QDateEdit(parent), name, label);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

// Each title serves as both fields of its GridColumn.
QList<GridColumn> columnsOf(const QStringList& titles)
{
    QList<GridColumn> columns;
    for (const QString& t : titles)
        columns << GridColumn { t, t };
    return columns;
}

// A failed reading still yields the columns for its opt-out setting, but no rows; statistics.ok is
// carried into the row set.
sql::RowSet tableOf(const Statistics& statistics)
{
    sql::Rows rows;
    rows.ok = statistics.ok;
    rows.columns = tableTitles(statistics.hasOptouts);
    if (statistics.ok)
        rows.rows = tableRows(statistics);
    return sql::RowSet::fromRows(rows);
}

// Built once; both the rate model's columns and the rows showRates makes follow this order of four
// titles.
const QStringList& rateTitles()
{
    static const QStringList titles { QStringLiteral("短信内容"), QStringLiteral("发送人数"),
        QStringLiteral("回复人数"), QStringLiteral("回复率") };
    return titles;
}

} // namespace

// The handover is not used here.
StatsPage::StatsPage(AppContext& context, HandOver&, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("StatsPage"));
    setWindowTitle(QStringLiteral("统计"));
    auto* layout = new QVBoxLayout(this);

    auto* periodRow = new QHBoxLayout;
    auto* fromLabel = new QLabel(QStringLiteral("从(&F)"), this);
    sdate = datePicker("sdate", fromLabel, this);
    auto* toLabel = new QLabel(QStringLiteral("至(&T)"), this);
    edate = datePicker("edate", toLabel, this);
    auto* bucketLabel = new QLabel(QStringLiteral("按(&B)"), this);
    bucket = labelled(new QComboBox(this), "bucket", bucketLabel);
    bucket->addItems({ QStringLiteral("日"), QStringLiteral("周"), QStringLiteral("月") });
    auto* viewLabel = new QLabel(QStringLiteral("图表(&V)"), this);
    view = labelled(new QComboBox(this), "view", viewLabel);
    view->addItems({ QStringLiteral("发送条数"), QStringLiteral("计费条数"), QStringLiteral("消费金额"),
        QStringLiteral("回复与退订") });
    btquery = named(new QPushButton(QStringLiteral("查询(&Q)"), this), "btquery");
    for (QWidget* w : std::initializer_list<QWidget*> {
             fromLabel, sdate, toLabel, edate, bucketLabel, bucket, viewLabel, view, btquery })
        periodRow->addWidget(w);
    periodRow->addStretch();
    layout->addLayout(periodRow);

    pages = named(new QTabWidget(this), "pages", QStringLiteral("统计内容"));
    auto* chartPage = new QWidget(pages);
    auto* chartLayout = new QVBoxLayout(chartPage);
    m_chart = named(new StatsChart(chartPage), "chart", QStringLiteral("统计图"));
    chartLayout->addWidget(m_chart, 1);
    readout = named(new QLabel(chartPage), "readout");
    readout->setWordWrap(true);
    readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chartLayout->addWidget(readout);
    pages->addTab(chartPage, QStringLiteral("图表"));

    auto* tablePage = new QWidget(pages);
    auto* tableLayout = new QVBoxLayout(tablePage);
    // The model always holds every column, the opt-out one included; showTableIfShown hides that
    // column when the store keeps no opt-outs.
    m_table = new RecordGridModel(context, columnsOf(tableTitles(true)), this);
    grid = named(new RecordGrid(tablePage), "grid", QStringLiteral("统计明细"));
    grid->setGridModel(m_table);
    tableLayout->addWidget(grid);
    pages->addTab(tablePage, QStringLiteral("明细"));

    auto* ratePage = new QWidget(pages);
    auto* rateLayout = new QVBoxLayout(ratePage);
    auto* rateRow = new QHBoxLayout;
    auto* hoursLabel = new QLabel(QStringLiteral("发送后(&H)"), ratePage);
    hours = labelled(new QSpinBox(ratePage), "hours", hoursLabel);
    hours->setRange(1, 24 * 30);
    hours->setValue(72);
    hours->setSuffix(QStringLiteral(" 小时内的回复"));
    btrates = named(new QPushButton(QStringLiteral("计算回复率(&R)"), ratePage), "btrates");
    rateRow->addWidget(hoursLabel);
    rateRow->addWidget(hours);
    rateRow->addWidget(btrates);
    rateRow->addStretch();
    rateLayout->addLayout(rateRow);
    m_rateTable = new RecordGridModel(context, columnsOf(rateTitles()), this);
    auto* rateGrid = named(new RecordGrid(ratePage), "rates", QStringLiteral("回复率"));
    rateGrid->setGridModel(m_rateTable);
    rateLayout->addWidget(rateGrid);
    pages->addTab(ratePage, QStringLiteral("回复率"));
    layout->addWidget(pages, 1);

    auto* note = new QLabel(QStringLiteral("只统计发送成功的记录。短信、彩信的记录中没有单价，消费按当前单价估算；"
                                           "语音、传真的消费取自进度记录的计费。"),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* actions = new QHBoxLayout;
    status = named(new QLabel(this), "status");
    actions->addWidget(status, 1);
    btpng = named(new QPushButton(QStringLiteral("保存图片(&P)"), this), "btpng");
    btexport = named(new QPushButton(QStringLiteral("Excel导出(&E)"), this), "btexport");
    actions->addWidget(btpng);
    actions->addWidget(btexport);
    layout->addLayout(actions);

    // Changing the view only redraws the chart from m_statistics, with no new read; changing the
    // tab lays out a pending table.
    connect(btquery, &QPushButton::clicked, this, [this] { query(); });
    connect(view, &QComboBox::currentIndexChanged, this, [this] { showChart(); });
    connect(pages, &QTabWidget::currentChanged, this, [this] { showTableIfShown(); });
    connect(btrates, &QPushButton::clicked, this, [this] { computeRates(); });
    connect(btpng, &QPushButton::clicked, this, [this] { savePicture(); });
    connect(btexport, &QPushButton::clicked, this, [this] { exportTable(); });
    // The readout follows the chart's marked bucket; -1 (no mark) brings back the hint.
    connect(m_chart, &StatsChart::currentChanged, this, [this](int at) {
        readout->setText(
            at < 0 ? QStringLiteral("将指针移到图上，或用左右键查看各时段的数值。") : m_chart->valuesText(at));
    });
    readout->setText(QStringLiteral("将指针移到图上，或用左右键查看各时段的数值。"));
}

// Cancels each job the page may have running: every part's read, the fold, the rates and the
// export.
StatsPage::~StatsPage()
{
    for (JobHandle& reading : m_reading)
        reading.cancel();
    m_folding.cancel();
    m_rating.cancel();
    m_exporting.cancel();
}

void StatsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events, and any show after the first, leave the period alone. setPeriod
    // sets m_shownOnce as well, so a period chosen before the first show is kept rather than
    // replaced.
    if (event->spontaneous() || m_shownOnce)
        return;
    // The first showing reads the last thirty days; afterwards the page keeps what the user chose.
    m_shownOnce = true;
    const QDate today = m_context.clock().now().date();
    // Today and the 29 days before it make thirty days, both ends included.
    sdate->setDate(today.addDays(-29));
    edate->setDate(today);
    query();
}

// Only fills in the controls and runs no query; the caller calls query() when it wants the
// figures.
void StatsPage::setPeriod(const QDate& from, const QDate& to, Bucket chosen)
{
    m_shownOnce = true;
    sdate->setDate(from);
    edate->setDate(to);
    // The index relies on the combo's items 日, 周, 月 standing in the order of Bucket's values.
    bucket->setCurrentIndex(int(chosen));
}

// The view combo's currentIndexChanged redraws the chart, but only when the index actually
// changes.
void StatsPage::setView(ChartView chosen)
{
    view->setCurrentIndex(int(chosen));
}

// Read from the account when the query starts; the read jobs take a copy of the values.
Prices StatsPage::prices() const
{
    AccountState& account = m_context.account();
    Prices p;
    p.sms = account.decimal(AccountState::SmsPrice);
    p.mms = account.decimal(AccountState::MmsPrice);
    p.maxSmsLen = account.maxSmsLen();
    return p;
}

void StatsPage::query()
{
    QDate from = sdate->date();
    QDate to = edate->date();
    // A reversed period is swapped, so it reads the same days as the period in order.
    if (to < from)
        std::swap(from, to);
    const Bucket chosen = Bucket(bucket->currentIndex());
    const QString uid = m_context.account().uid();
    const Prices p = prices();
    // The worker lambdas capture only the context pointer and copied values, never the page.
    AppContext* context = &m_context;
    // A new query replaces any reads and fold still running from the last one.
    for (JobHandle& reading : m_reading)
        reading.cancel();
    m_folding.cancel();
    status->setText(QStringLiteral("正在统计…"));
    btquery->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // Shared by the callbacks, so the status can report the time from the start of the query to
    // the moment its result is shown.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // The SMS totals and the rest are read at once, each on a job and a connection of its own; the
    // last to arrive has both folded into the buckets, and the table's rows made, on a third.
    auto arrived = std::make_shared<std::array<std::optional<DayReading>, kAllParts.size()>>();
    // Each query has its own arrived array, so parts read for a cancelled query never mix with a
    // later one's.
    for (size_t i = 0; i < kAllParts.size(); ++i) {
        const Part part = kAllParts[i];
        m_reading[i] = m_context.jobs().run<DayReading>(
            this,
            [context, part, uid, from, to, p](Job& job) {
                ThreadConnection connection(context->database());
                return readPart(
                    connection.connection(), part, uid, from, to, p, [&job] { return job.stopRequested(); });
            },
            [this, arrived, i, from, to, chosen, timer](const DayReading& reading) {
                (*arrived)[i] = reading;
                // While any slot is still empty the callback returns. Only the part that arrives
                // last, finding every slot filled, starts the fold.
                std::vector<DayReading> parts;
                for (const std::optional<DayReading>& a : *arrived) {
                    if (!a)
                        return;
                    parts.push_back(*a);
                }
                // The fold works on copies of the parts. Making the table rows here, off the
                // window thread, keeps large periods from holding up the window.
                m_folding = m_context.jobs().run<Reading>(
                    this,
                    [parts, from, to, chosen](Job&) {
                        Reading folded;
                        folded.statistics = merge(parts, from, to, chosen);
                        folded.table = tableOf(folded.statistics);
                        return folded;
                    },
                    [this, timer](const Reading& folded) { showReading(folded, timer->elapsed()); });
            });
    }
}

// Runs on success and on failure alike. m_statistics is replaced either way, so after a failed
// read savePicture and exportTable refuse. For example, 1234 ms shows as 1.23 seconds.
void StatsPage::showReading(const Reading& reading, qint64 elapsedMs)
{
    btquery->setEnabled(true);
    unsetCursor();
    m_statistics = reading.statistics;
    showStatistics(reading.table);
    status->setText(m_statistics.ok ? QStringLiteral("统计完成，共%1个时段，用时%2秒。")
                                          .arg(m_statistics.rows.size())
                                          .arg(double(elapsedMs) / 1000.0, 0, 'f', 2)
                                    : QStringLiteral("统计失败：数据库读取出错。"));
}

void StatsPage::showStatistics(const sql::RowSet& table)
{
    // The chart first; the table (thousands of rows over ten years by day) is laid out when its
    // tab is shown.
    m_pendingTable = table;
    showChart();
    showTableIfShown();
}

void StatsPage::showTableIfShown()
{
    // Does nothing while no table is pending or while the grid's tab is not current. grid's parent
    // is the table tab's widget.
    if (!m_pendingTable || pages->currentWidget() != grid->parentWidget())
        return;
    m_table->setRows(*m_pendingTable);
    // Cleared once laid out, so switching back to the tab does not load the rows again.
    m_pendingTable.reset();
    // The opt-out column stands only where the store keeps an opt-out list.
    grid->setColumnHidden(int(tableTitles(true).size()) - 1, !m_statistics.hasOptouts);
}

// Builds one category for each row label, and one series for each line of the chosen view, with
// one value for each row.
void StatsPage::showChart()
{
    QStringList categories;
    for (const Row& row : m_statistics.rows)
        categories << row.label;
    QList<ChartSeries> series;
    auto add = [&](const QString& name, const std::function<double(const Figures&)>& value) {
        ChartSeries s { name, {} };
        s.values.reserve(qsizetype(m_statistics.rows.size()));
        for (const Row& row : m_statistics.rows)
            s.values << value(row.figures);
        series << s;
    };
    const ChartView chosen = ChartView(view->currentIndex());
    int decimals = 0;
    switch (chosen) {
    case ChartView::Sent:
    case ChartView::Billed:
        // Sent and Billed each draw one line per channel: Billed reads the billed parts[i], Sent
        // reads messages[i].
        for (Channel c : kAllChannels) {
            const int i = int(c);
            const bool billed = chosen == ChartView::Billed;
            add(channelCaption(c) + (billed ? QStringLiteral("计费条数") : QStringLiteral("条数")),
                [i, billed](const Figures& f) { return double(billed ? f.parts[i] : f.messages[i]); });
        }
        break;
    case ChartView::Spending:
        // Money is shown with two decimals: one line per channel, plus the total.
        decimals = 2;
        for (Channel c : kAllChannels) {
            const int i = int(c);
            add(channelCaption(c) + QStringLiteral("(元)"), [i](const Figures& f) { return f.spending[i]; });
        }
        add(QStringLiteral("合计(元)"), [](const Figures& f) { return f.totalSpending(); });
        break;
    case ChartView::Replies:
        add(QStringLiteral("回复条数"), [](const Figures& f) { return double(f.replies); });
        // The opt-out line is drawn only when the store keeps opt-outs, so this view has one line
        // or two.
        if (m_statistics.hasOptouts)
            add(QStringLiteral("退订人数"), [](const Figures& f) { return double(f.optouts); });
        break;
    }
    m_chart->setData(categories, series, decimals);
}

void StatsPage::computeRates()
{
    QDate from = sdate->date();
    QDate to = edate->date();
    if (to < from)
        std::swap(from, to);
    // The spin box keeps the window of hours between 1 and 720.
    const int window = hours->value();
    const QString uid = m_context.account().uid();
    AppContext* context = &m_context;
    // A new calculation cancels the one before it; the button stays disabled until the result
    // arrives.
    m_rating.cancel();
    btrates->setEnabled(false);
    status->setText(QStringLiteral("正在计算回复率…"));
    m_rating = m_context.jobs().run<ReplyRates>(
        this,
        [context, uid, from, to, window](Job& job) {
            ThreadConnection connection(context->database());
            return replyRates(connection.connection(), uid, from, to, window, [&job] { return job.stopRequested(); });
        },
        [this](const ReplyRates& result) {
            btrates->setEnabled(true);
            m_rates = result;
            showRates();
            // The count shown is the number of distinct message texts in the result.
            status->setText(result.ok ? QStringLiteral("回复率计算完成，共%1条短信内容。").arg(result.texts.size())
                                      : QStringLiteral("回复率计算失败：数据库读取出错。"));
        });
}

// Rebuilds the rate table from m_rates in rateTitles() order. rate() is taken as a fraction:
// 0.4567 shows as 45.7%.
void StatsPage::showRates()
{
    sql::Rows rows;
    rows.ok = m_rates.ok;
    rows.columns = rateTitles();
    for (const TextRate& t : m_rates.texts)
        rows.rows.push_back({ t.text, QString::number(t.recipients), QString::number(t.replied),
            QString::number(t.rate() * 100.0, 'f', 1) + QLatin1Char('%') });
    m_rateTable->setRows(rows);
}

void StatsPage::savePicture()
{
    // Nothing is saved until a query has succeeded.
    if (!m_statistics.ok) {
        m_context.dialogs().info(QStringLiteral("请先查询统计数据！"));
        return;
    }
    QString file = m_context.dialogs().saveFile(
        QStringLiteral("保存图片"), QStringLiteral("PNG 图片 (*.png)"), QString(), QStringLiteral("统计图.png"));
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    // The suffix test ignores case, so a name like a.PNG is kept as it is.
    if (!file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        file += QStringLiteral(".png");
    if (m_chart->picture().save(file, "PNG"))
        m_context.dialogs().info(QStringLiteral("图片已保存至：") + file);
    else
        m_context.dialogs().message(
            QStringLiteral("图片保存失败，请检查保存位置是否可写。"), QStringLiteral("提示"), Dialogs::Icon::Warning);
}

// Refuses before a successful query, and ignores clicks while an export is running. The table is
// taken from m_statistics here; the workbook is built on a job, and the result is handed to
// offerWorkbook.
void StatsPage::exportTable()
{
    if (!m_statistics.ok) {
        m_context.dialogs().info(QStringLiteral("请先查询统计数据！"));
        return;
    }
    if (m_exporting.running())
        return;
    const ExportTable table = stats::exportTable(m_statistics);
    btexport->setEnabled(false);
    m_exporting = m_context.jobs().run<BuiltWorkbook>(
        this, [table](Job&) { return buildWorkbook(table); },
        [this](const BuiltWorkbook& built) {
            btexport->setEnabled(true);
            offerWorkbook(m_context.dialogs(), built);
        });
}

} // namespace tandrel::stats
