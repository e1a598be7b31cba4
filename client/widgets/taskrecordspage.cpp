/*
 * Builds a records page: a bar with two dates and query and export buttons, over a grid on the
 * page's own RecordGridModel. query() asks the configured listing for a statement over the
 * account's uid and the two dates, then loads it into the model. The export button exports the
 * model's current listing with the configured layout, and a click on a row emits taskChosen with
 * that row's snum and fcount fields.
 */
#include "client/widgets/taskrecordspage.h"

#include "client/core/appcontext.h"
#include "client/widgets/recordgrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tandrel {

TaskRecordsConfig taskRecordsConfig(const QStringList& titles, const QStringList& fields,
    std::function<DatedListing(const QString& uid, const QDate& from, const QDate& to)> listing,
    const QString& exportCaption, const QStringList& exportTitles)
{
    TaskRecordsConfig config;
    // Titles and fields pair by position, so `fields` must hold at least as many entries as
    // `titles`. With titles {A, B} and fields {x, y, z}, two columns show x and y, while the
    // export below still takes x, y and z.
    for (int i = 0; i < titles.size(); ++i)
        config.columns.append({ titles[i], fields[i] });
    config.listing = std::move(listing);
    config.exportCaption = exportCaption;
    config.exportLayout = { exportTitles, fields, QLatin1Char('g') };
    return config;
}

TaskRecordsPage::TaskRecordsPage(AppContext& context, TaskRecordsConfig config, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_config(std::move(config))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    sdate = new QDateEdit(this);
    sdate->setObjectName(QStringLiteral("sdate"));
    edate = new QDateEdit(this);
    edate->setObjectName(QStringLiteral("edate"));
    for (QDateEdit* d : { sdate, edate }) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    btquery = new QPushButton(QStringLiteral("查询"), this);
    btquery->setObjectName(QStringLiteral("btquery"));
    btexport = new QPushButton(m_config.exportCaption, this);
    btexport->setObjectName(QStringLiteral("btexport"));
    bar->addWidget(new QLabel(QStringLiteral("从"), this));
    bar->addWidget(sdate);
    bar->addWidget(new QLabel(QStringLiteral("到"), this));
    bar->addWidget(edate);
    bar->addWidget(btquery);
    bar->addStretch();
    bar->addWidget(btexport);
    layout->addLayout(bar);

    m_model = new RecordGridModel(context, m_config.columns, this);
    grid = new RecordGrid(this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setGridModel(m_model);
    grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grid, 1);
    // Only the dates are set here: nothing is listed until 查询.
    resetDates();

    connect(btquery, &QPushButton::clicked, this, &TaskRecordsPage::query);
    // The export reruns the model's current query, the one from the last 查询, so dates changed
    // since then do not count.
    connect(btexport, &QPushButton::clicked, this, [this] { m_model->exportListing(m_config.exportLayout); });
    connect(grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (m_model->count() == 0 || !index.isValid())
            return;
        const int row = index.row();
        // snum and fcount are read by field name, so the listing must select them even where no
        // column shows them; an fcount that is not a number gives 0.
        emit taskChosen(
            m_model->value(row, QStringLiteral("snum")), m_model->value(row, QStringLiteral("fcount")).toInt());
    });
}

void TaskRecordsPage::resetDates()
{
    const QDate today = m_context.clock().now().date();
    sdate->setDate(today.addDays(-7));
    edate->setDate(today);
}

void TaskRecordsPage::query()
{
    // The statement is built here on the window's thread; only its text and values go to load(),
    // which reads in the background.
    const DatedListing listing = m_config.listing(m_context.account().uid(), sdate->date(), edate->date());
    m_model->load({ listing.statement, listing.values });
}

} // namespace tandrel
