/*
 * Builds the progress window and drives its polling. The constructor lays out the task fields, a
 * RecordGrid over a RecordGridModel made from the table's columns, and the three buttons, and
 * wires both the timer and "刷新" to poll. Showing the view lists the stored rows and starts the
 * timer. Hiding it stops the timer and cancels a running poll. Each poll runs as a context job on
 * values copied at its start; its callback replaces the rows only for the task still shown, and
 * tells a refusal or a problem once. "已完成" follows the model's count of listed rows.
 */
#include "client/widgets/progressview.h"

#include "client/widgets/named.h"

#include "client/core/appcontext.h"
#include "client/core/storewriter.h"
#include "client/widgets/dialogkeys.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "common/dialogs.h"
#include "common/text.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tandrel {

namespace {

// Framed fields are the narrow count fields (80 px wide); the unframed one holds the task number
// and gets 260 px.
QLineEdit* readOnly(const QString& text, const char* name, QWidget* parent, bool framed = true)
{
    auto* field = counter(named(new QLineEdit(text, parent), name));
    field->setFrame(framed);
    field->setMaximumWidth(framed ? 80 : 260);
    return field;
}

// Takes the table's progress columns pair by pair, keeping their order, so that the fax and call
// views differ only in their table.
QList<GridColumn> gridColumns(const ProgressTable& table)
{
    QList<GridColumn> columns;
    for (const auto& column : progressColumns(table))
        columns.append({ column.first, column.second });
    return columns;
}

} // namespace

ProgressView::ProgressView(AppContext& context, ProgressTable table, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_table(std::move(table))
{
    // While the view is open, the application's other windows take no input.
    setWindowModality(Qt::ApplicationModal);
    resize(640, 420);

    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("任务编号："), this));
    snum_s = readOnly(QString(), "snum_s", this, false);
    snum_s->setAccessibleName(QStringLiteral("任务编号"));
    head->addWidget(snum_s);
    head->addStretch();
    Label1 = named(new QLabel(QStringLiteral("共提交"), this), "Label1");
    head->addWidget(Label1);
    allhm = readOnly(QStringLiteral("0"), "allhm", this);
    allhm->setAccessibleName(QStringLiteral("共提交"));
    head->addWidget(allhm);
    head->addWidget(new QLabel(QStringLiteral("已完成 "), this));
    hm = readOnly(QStringLiteral("0"), "hm", this);
    hm->setAccessibleName(QStringLiteral("已完成"));
    head->addWidget(hm);
    layout->addLayout(head);

    // The model's columns come from m_table, and the grid adopts the model only after it exists.
    m_model = new RecordGridModel(context, gridColumns(m_table), this);
    grid = named(new RecordGrid(this), "DBGrid1");
    grid->setAccessibleName(QStringLiteral("任务进度"));
    grid->setGridModel(m_model);
    grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grid, 1);

    auto* buttons = new QHBoxLayout;
    btrefresh = named(new QPushButton(QStringLiteral("刷新"), this), "btrefresh");
    btexport = named(new QPushButton(QStringLiteral("导出记录.xls"), this), "btexport");
    btclose = named(new QPushButton(QStringLiteral("关 闭 窗 口"), this), "btclose");
    buttons->addWidget(btrefresh);
    buttons->addWidget(btexport);
    buttons->addStretch();
    buttons->addWidget(btclose);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(PollIntervalMs);

    connect(Timer1, &QTimer::timeout, this, &ProgressView::poll);
    // A click while a poll is running does nothing, because poll returns early.
    connect(btrefresh, &QPushButton::clicked, this, &ProgressView::poll);
    connect(btclose, &QPushButton::clicked, this, &QWidget::close);
    dialogKeys(this);
    connect(btexport, &QPushButton::clicked, this, [this] {
        m_model->exportListing({ progressExportTitles(), progressExportFields(m_table), QLatin1Char('d') });
    });
    // The chosen count is ignored. "已完成" shows the number of listed rows, which m_doneCount also
    // keeps for doneCount().
    connect(m_model, &RecordGridModel::countsChanged, this, [this](int listed, int) {
        m_doneCount = listed;
        hm->setText(QString::number(listed));
    });
}

ProgressView::~ProgressView()
{
    // Cancels a poll still running, since its result callback captures this.
    m_poll.cancel();
}

void ProgressView::openTask(const QString& taskNumber, int count)
{
    m_taskNumber = taskNumber;
    m_taskCount = count;
    snum_s->setText(taskNumber);
    allhm->setText(QString::number(count));
    // A hidden view only keeps the values, and showEvent lists and polls once it appears. A shown
    // view drops the running poll for the old task first; otherwise poll would return early and
    // the new task would wait for that poll.
    if (isVisible()) {
        m_poll.cancel();
        listRows();
        Timer1->start();
    }
}

void ProgressView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The stored rows at once; the first fetch comes with the first tick.
    listRows();
    // The first fetch from the service comes one PollIntervalMs (8000 ms) after showing.
    Timer1->start();
}

void ProgressView::hideEvent(QHideEvent* event)
{
    // Stops before the base handler, so no tick or poll result arrives for a hidden view.
    stop();
    QWidget::hideEvent(event);
}

void ProgressView::stop()
{
    Timer1->stop();
    m_poll.cancel();
}

void ProgressView::listRows()
{
    // The table's listing statement, with the trimmed task number as its one bound value.
    m_model->load({ progressListing(m_table), { trimmed(m_taskNumber) } });
}

void ProgressView::poll()
{
    if (m_poll.running())
        return; // the running poll brings the rows; polls never overlap
    // The job's whole input is gathered here on the GUI thread: the database, table, task, page
    // URL, HTTP access and clock.
    const AccountState& account = m_context.account();
    ProgressPoll work;
    work.database = &m_context.database();
    work.table = m_table;
    work.taskNumber = trimmed(m_taskNumber);
    work.url = progressPageUrl(
        account.serviceHost(), m_table, account.uid(), account.pwd(), work.taskNumber, m_context.clock().now());
    work.http = m_context.http();
    work.clock = &m_context.clock();
    // The task is captured so that a result brought for a task the view no longer shows does not
    // replace the current task's rows.
    const QString task = work.taskNumber;
    m_poll = m_context.jobs().run<PollResult>(this, work, [this, task](const PollResult& result) {
        if (result.relisted && task == trimmed(m_taskNumber))
            m_model->setRows(result.rows);
        // The polls go on every few seconds: a database that stays locked is told once, and again
        // only after a poll has stored what it brought.
        if (result.refused && !m_refusalTold)
            StoreWriter::tellFailure(m_context.dialogs());
        // A refusal sets the flag. Only a later poll that stored at least one row clears it, so
        // the next refusal is told again.
        if (result.refused)
            m_refusalTold = true;
        else if (result.stored > 0)
            m_refusalTold = false;
        // Items over their bound and a page that broke off are told the same way.
        const QString problem = progressProblem(result);
        if (!problem.isEmpty() && !m_problemTold)
            m_context.dialogs().message(problem, QStringLiteral("提示"), Dialogs::Icon::Warning);
        // Follows only the last poll. A poll without a problem resets the flag, so the next
        // problem is told afresh.
        m_problemTold = !problem.isEmpty();
        emit polled();
    });
}

} // namespace tandrel
