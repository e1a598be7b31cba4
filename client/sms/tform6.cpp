/*
 * Builds the replies inbox and wires its grid model, search row, detail pane and timer together. A
 * real showing (not a restore from minimised) loads the base listing and starts Timer1. Each timer
 * tick and the 刷新接收 button call fetch(), which runs replies::fetchReplies as a background job. The
 * job's outcome handler reloads the base listing and stops the timer once no replies wait. Search,
 * delete and export go through m_model, and the current row fills the read-only detail fields. The
 * numbers of the chosen rows go to the SMS window through the hub.
 */
#include "client/sms/tform6.h"

#include "client/widgets/named.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"
#include "client/numbers/optoutlist.h"
#include "client/sms/replies.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "client/widgets/recordrows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tandrel {

namespace {

// Every control gets an object name, so tests can find it by that name.
QPushButton* button(const QString& caption, const char* name, QWidget* parent)
{
    return named(new QPushButton(caption, parent), name);
}

// Detail fields only show the current reply's values, so each one is read-only.
QLineEdit* field(const char* name, QWidget* parent)
{
    auto* edit = named(new QLineEdit(parent), name);
    edit->setReadOnly(true);
    return edit;
}

} // namespace

TForm6::TForm6(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(QStringLiteral("接收回复短信"));

    // The grid has a check column for choosing rows, while the detail pane follows the current
    // row.
    m_model = new RecordGridModel(context, replies::gridColumns(), this);
    m_model->setCheckColumn(true);
    Timer1 = named(new QTimer(this), "Timer1");
    // There are 8000 ms between automatic fetches; only showEvent starts the timer, so nothing is
    // fetched automatically before the first showing.
    Timer1->setInterval(8000);

    auto* layout = new QVBoxLayout(this);
    RecordRows rows(this, m_model);
    auto* top = new QHBoxLayout;
    auto* LbSpeedButton1 = button(QStringLiteral("刷新接收"), "LbSpeedButton1", this);
    top->addWidget(LbSpeedButton1);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("查找  "), this));
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->addItems({ QStringLiteral("按号码"), QStringLiteral("按内容") });
    top->addWidget(ComboBox1);
    top->addWidget(new QLabel(QStringLiteral("关键字"), this));
    // The search callback reloads the grid from searchQuery(), which reads ComboBox1 and keystr at
    // the moment it runs.
    keystr = rows.addSearch(top, "keystr", 20, {}, "btsch", [this] { searchListing(); }).key;
    top->addSpacing(12);
    auto* btoptout = button(QStringLiteral("退订名单"), "btoptout", this);
    top->addWidget(btoptout);
    layout->addLayout(top);

    // Sections 1 to 4 get fixed starting widths in pixels; the other sections keep the header's
    // default width.
    auto* wwDBGrid1 = rows.addGrid(layout, new RecordGrid(this), "wwDBGrid1");
    wwDBGrid1->horizontalHeader()->resizeSection(1, 100);
    wwDBGrid1->horizontalHeader()->resizeSection(2, 70);
    wwDBGrid1->horizontalHeader()->resizeSection(3, 70);
    wwDBGrid1->horizontalHeader()->resizeSection(4, 140);

    // The row of buttons stays beside "全选" at every width: the layout keeps it there.
    QHBoxLayout* row
        = rows.addCounts(layout, RecordRows::Counters::Labels, QStringLiteral("条/选中"), QStringLiteral("条"));
    auto* btsend = button(QStringLiteral("发短信"), "btsend", this);
    row->addWidget(btsend);
    rows.addMoves(row);
    auto* btde = button(QStringLiteral("删除(&D)"), "btde", this);
    auto* btexou = button(QStringLiteral("Excel导出"), "btexou", this);
    row->addWidget(btde);
    row->addWidget(btexou);

    auto* details = new QGroupBox(QStringLiteral("回复详细信息"), this);
    auto* detailsLayout = new QHBoxLayout(details);
    auto* form = new QFormLayout;
    DBEdit1 = field("DBEdit1", details);
    DBEdit4 = field("DBEdit4", details);
    DBEdit3 = field("DBEdit3", details);
    DBEdit2 = field("DBEdit2", details);
    form->addRow(QStringLiteral("回复手机号码"), DBEdit1);
    form->addRow(QStringLiteral("姓名"), DBEdit4);
    form->addRow(QStringLiteral("端口"), DBEdit3);
    form->addRow(QStringLiteral("回复时间"), DBEdit2);
    detailsLayout->addLayout(form, 2);
    auto* content = new QVBoxLayout;
    content->addWidget(new QLabel(QStringLiteral("回复内容"), details));
    DBMemo1 = named(new QPlainTextEdit(details), "DBMemo1");
    DBMemo1->setReadOnly(true);
    content->addWidget(DBMemo1);
    detailsLayout->addLayout(content, 3);
    details->setMaximumHeight(170);
    layout->addWidget(details);

    connect(m_model, &RecordGridModel::currentChanged, this, [this] { showCurrent(); });
    connect(Timer1, &QTimer::timeout, this, [this] { fetch(); });
    connect(LbSpeedButton1, &QPushButton::clicked, this, [this] { fetch(); });
    connect(btsend, &QPushButton::clicked, this, [this] { btsendClick(); });
    connect(btde, &QPushButton::clicked, this, [this] { btdeClick(); });
    connect(btexou, &QPushButton::clicked, this, [this] { m_model->exportListing(replies::exportLayout()); });
    // The opt-out list opens in its own feature window through the hub; this window never edits
    // it.
    connect(btoptout, &QPushButton::clicked, this, [this] { m_handover.showFeature(Feature::OptOut); });
}

TForm6::~TForm6()
{
    // Cancels a fetch that is still running, since its outcome handler captures this.
    m_fetch.cancel();
}

bool TForm6::fetchingAutomatically() const
{
    // The timer's activity is the whole state of the automatic fetch: showEvent starts it and a
    // fetch outcome stops it.
    return Timer1->isActive();
}

int TForm6::listedCount() const
{
    return m_model->count();
}

void TForm6::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // a restore from minimised is no new showing
    // Each real showing reloads the base listing, replacing any search in force, and restarts the
    // automatic fetch even if an earlier outcome had stopped it.
    baseListing();
    Timer1->start();
}

void TForm6::fetch()
{
    if (m_fetch.running())
        return; // the timer and the button never fetch at the same time
    // Account values, settings and pointers are read here and copied into the job's closure, so
    // the job body never captures this.
    AccountState& account = m_context.account();
    const QString host = account.serviceHost();
    const QString uid = account.uid();
    const QString pwd = account.pwd();
    const HttpOptions http = m_context.http();
    Database* database = &m_context.database();
    Clock* clock = &m_context.clock();
    const QStringList optOutWords = optout::words(m_context.settings());
    m_fetch = m_context.jobs().run<replies::FetchOutcome>(
        this,
        [=](Job&) {
            // The moment the answer arrives stands in for a time the service wrote unreadably.
            return replies::fetchReplies(*database, host, uid, pwd, clock->now(), http, optOutWords);
        },
        [this](const replies::FetchOutcome& outcome) {
            // Replies this fetch brought that did not reach the database are never passed over in
            // silence; those that wait in the spool go in at a later fetch.
            const QString message = replies::storeMessage(outcome);
            // A store message is shown only when this fetch received something: received 3 with a
            // non-empty message gives a warning, while received 0 stays silent whatever
            // storeMessage returns.
            if (outcome.received > 0 && !message.isEmpty())
                m_context.dialogs().message(message, QStringLiteral("提示"), Dialogs::Icon::Warning);
            // Example: the kind Nothing with stored 0 leaves the grid and Timer1 untouched, so the
            // next tick tries again; any other outcome reloads the grid.
            if (outcome.kind == replies::FetchOutcome::Kind::Nothing && outcome.stored == 0)
                return; // the list and the automatic fetch stay as they are
            // The reload uses the base listing, so a search shown in the grid is replaced.
            baseListing();
            // While replies wait for the database, the automatic fetch goes on and moves them in.
            if (outcome.waiting == 0)
                Timer1->stop();
        });
}

void TForm6::baseListing()
{
    m_model->load(replies::baseListing(m_context.account().uid()));
}

RecordQuery TForm6::searchQuery() const
{
    // Index 1 (按内容) searches the reply text; index 0, or any other index, searches by number.
    const auto mode = ComboBox1->currentIndex() == 1 ? replies::SearchMode::Text : replies::SearchMode::Number;
    return replies::searchListing(m_context.account().uid(), mode, keystr->text());
}

void TForm6::searchListing()
{
    m_model->load(searchQuery());
}

void TForm6::btdeClick()
{
    // Without a current row there is nothing to delete; the current row's bid names the reply.
    if (m_model->currentRow() < 0)
        return;
    const QString uid = m_context.account().uid();
    const QString bid = m_model->currentValue(QStringLiteral("bid"));
    auto error = std::make_shared<QString>(); // written by the job, read once it has ended
    // The delete runs as the model's write step, then the grid reloads with the search query built
    // at the click, so it shows the search as it was typed then.
    m_model->writeThenLoad(
        [uid, bid, error](QSqlDatabase& db) { return replies::deleteReply(db, uid, bid, error.get()); }, searchQuery(),
        [this, error](bool ok) {
            // Only a failure is reported, together with the text the delete wrote into error.
            if (!ok)
                m_context.dialogs().message(
                    QStringLiteral("删除失败：") + *error, QStringLiteral("提示"), Dialogs::Icon::Warning);
        });
}

void TForm6::btsendClick()
{
    // Without chosen rows nothing is handed over, and the user is asked to choose records.
    if (m_model->chosenCount() == 0) {
        m_context.dialogs().info(QStringLiteral("请选择记录！"));
        return;
    }
    // Each chosen row's mobno is appended, through the hub, to the numbers of the SMS window.
    m_handover.appendNumbers(NumberTarget::Sms, m_model->chosenValues(QStringLiteral("mobno")));
}

void TForm6::showCurrent()
{
    // Runs on every currentChanged: the five detail controls take the current row's mobno, tname,
    // msp, intime and msg.
    DBEdit1->setText(m_model->currentValue(QStringLiteral("mobno")));
    DBEdit4->setText(m_model->currentValue(QStringLiteral("tname")));
    DBEdit3->setText(m_model->currentValue(QStringLiteral("msp")));
    DBEdit2->setText(m_model->currentValue(QStringLiteral("intime")));
    DBMemo1->setPlainText(m_model->currentValue(QStringLiteral("msg")));
}

} // namespace tandrel
