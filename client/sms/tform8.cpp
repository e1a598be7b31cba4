/*
 * A send-records window: a tree of status groups and a date-and-text search row pick the query
 * that the shared grid model loads, and the model's current row fills the read-only numbers box
 * under the grid. Both ways of listing end in the model's load, and tv1Change skips a reload when
 * the model is already loading the same query. Deletion and re-sending act on the model's chosen
 * rows. Deletion writes, then reloads the current query, while re-sending splits the chosen
 * numbers on a background job and hands the lines to another window through HandOver. The number
 * export and copy buttons act on the current row only.
 */
#include "client/sms/tform8.h"

#include "client/widgets/named.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"
#include "client/sms/sendrecords.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "client/widgets/recordrows.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tandrel {

namespace {

// Every control gets an object name through named, so it can be found by that name later.
QPushButton* button(const QString& caption, const char* name, QWidget* parent)
{
    return named(new QPushButton(caption, parent), name);
}

// The calendar popup and the fixed year-month-day display keep the date format independent of the
// locale.
QDateEdit* datePicker(const char* name, QWidget* parent)
{
    auto* picker = named(new QDateEdit(parent), name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

} // namespace

TForm8::TForm8(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(QStringLiteral("发送记录"));

    // The check column lets rows be ticked; the delete and re-send actions read the model's chosen
    // rows, not the current one.
    m_model = new RecordGridModel(context, records::gridColumns(), this);
    m_model->setCheckColumn(true);

    auto* layout = new QHBoxLayout(this);
    auto* groups = new QGroupBox(QStringLiteral("组别"), this);
    auto* groupsLayout = new QVBoxLayout(groups);
    tv1 = named(new QTreeWidget(groups), "tv1");
    tv1->setHeaderHidden(true);
    tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* root = new QTreeWidgetItem(tv1, { records::groupCaption(records::Group::All) });
    // The group is stored as an int in UserRole, and tv1Change casts it back to records::Group to
    // build the listing.
    root->setData(0, Qt::UserRole, int(records::Group::All));
    for (records::Group g : { records::Group::Succeeded, records::Group::Failed, records::Group::Pending }) {
        auto* node = new QTreeWidgetItem(root, { records::groupCaption(g) });
        node->setData(0, Qt::UserRole, int(g));
    }
    {
        // The root is where the keyboard starts, but nothing is listed until a node is chosen.
        const QSignalBlocker quiet(tv1);
        // NoUpdate moves the current item without selecting it, and the blocker keeps
        // currentItemChanged from reaching tv1Change here.
        tv1->setCurrentItem(root, 0, QItemSelectionModel::NoUpdate);
    }
    groupsLayout->addWidget(tv1);
    groups->setFixedWidth(170);
    layout->addWidget(groups);

    auto* right = new QVBoxLayout;
    // The row builder is a local value used only while the window is built; it adds its rows bound
    // to m_model.
    RecordRows rows(this, m_model);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("查询:  从"), this));
    sdate = datePicker("sdate", this);
    searchRow->addWidget(sdate);
    searchRow->addWidget(new QLabel(QStringLiteral("日  至  "), this));
    edate = datePicker("edate", this);
    searchRow->addWidget(edate);
    searchRow->addWidget(new QLabel(QStringLiteral("日"), this));
    searchRow->addWidget(new QLabel(QStringLiteral("短信内容:"), this));
    // The key field is named mobkey with width 200, and its button, named btsch, runs search();
    // only the key edit is kept.
    mobkey = rows.addSearch(searchRow, "mobkey", 200, {}, "btsch", [this] { search(); }).key;
    right->addLayout(searchRow);

    auto* wwDBGrid1 = rows.addGrid(right, new RecordGrid(this), "wwDBGrid1");
    // Fixed pixel widths for header sections 1 to 3; the other sections keep the size they get by
    // default.
    wwDBGrid1->horizontalHeader()->resizeSection(1, 50);
    wwDBGrid1->horizontalHeader()->resizeSection(2, 50);
    wwDBGrid1->horizontalHeader()->resizeSection(3, 140);

    QHBoxLayout* counts
        = rows.addCounts(right, RecordRows::Counters::Labels, QStringLiteral("条   选中"), QStringLiteral("条"));
    rows.addMoves(counts);

    auto* actions = new QHBoxLayout;
    // Only btde is kept as a member, because btdeClick disables and re-enables it; the other
    // buttons only need their connections.
    btde = button(QStringLiteral("删除(&D)"), "btde", this);
    auto* btsend = button(QStringLiteral("发短信"), "btsend", this);
    auto* LbSpeedButton1 = button(QStringLiteral("发彩信"), "LbSpeedButton1", this);
    auto* btexou = button(QStringLiteral("Excel导出"), "btexou", this);
    for (QPushButton* b : { btde, btsend, LbSpeedButton1, btexou })
        actions->addWidget(b);
    actions->addStretch();
    right->addLayout(actions);

    auto* numbersHead = new QHBoxLayout;
    numbersHead->addWidget(new QLabel(QStringLiteral("手机号码"), this));
    numbersHead->addStretch();
    auto* LbSpeedButton2 = button(QStringLiteral("导出号码.."), "LbSpeedButton2", this);
    auto* LbSpeedButton5 = button(QStringLiteral("复制到粘帖板"), "LbSpeedButton5", this);
    numbersHead->addWidget(LbSpeedButton2);
    numbersHead->addWidget(LbSpeedButton5);
    right->addLayout(numbersHead);
    DBMemo1 = named(new QPlainTextEdit(this), "DBMemo1");
    DBMemo1->setReadOnly(true);
    DBMemo1->setMaximumHeight(90);
    right->addWidget(DBMemo1);
    layout->addLayout(right, 1);

    // Each move of the model's current row shows that record's whole mobno text in the memo.
    connect(m_model, &RecordGridModel::currentChanged, this,
        [this] { DBMemo1->setPlainText(m_model->currentValue(QStringLiteral("mobno"))); });
    connect(tv1, &QTreeWidget::currentItemChanged, this, [this] { tv1Change(); });
    // Choosing the current node again lists it again (records sent since then appear).
    connect(tv1, &QTreeWidget::itemClicked, this, [this] { tv1Change(); });
    // Enter or a double click relists too; the duplicate check in tv1Change keeps the several
    // signals of one gesture from starting the same load twice.
    connect(tv1, &QTreeWidget::itemActivated, this, [this] { tv1Change(); });
    connect(btde, &QPushButton::clicked, this, [this] { btdeClick(); });
    connect(btsend, &QPushButton::clicked, this, [this] { sendAgain(NumberTarget::Sms); });
    connect(LbSpeedButton1, &QPushButton::clicked, this, [this] { sendAgain(NumberTarget::Mms); });
    connect(btexou, &QPushButton::clicked, this, [this] { btexouClick(); });
    connect(LbSpeedButton2, &QPushButton::clicked, this, [this] { LbSpeedButton2Click(); });
    connect(LbSpeedButton5, &QPushButton::clicked, this, [this] { LbSpeedButton5Click(); });

    // Created at start-up, before anybody has logged in: this lists nothing until a group is
    // chosen or a search is run.
    m_model->load(records::initialListing(uid()));
}

TForm8::~TForm8() = default;

int TForm8::listedCount() const
{
    return m_model->count();
}

bool TForm8::deleting() const
{
    // The model is written only from btdeClick in this window, so a running write is a running
    // deletion.
    return m_model->writing();
}

QString TForm8::uid() const
{
    // Read on every call, so each listing and deletion uses the account of that moment.
    return m_context.account().uid();
}

void TForm8::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // a restore from minimised is no new showing
    // Expanded so the three status groups under the root are visible.
    tv1->expandAll();
    // The range comes from the context's clock: seven days back through today, eight calendar days
    // inclusive. Each non-spontaneous showing resets any range chosen before.
    const QDate today = m_context.clock().now().date();
    sdate->setDate(today.addDays(-7));
    edate->setDate(today);
}

void TForm8::tv1Change()
{
    const QTreeWidgetItem* item = tv1->currentItem();
    // Normally the root is current from construction, so this is reached only when the tree has no
    // current item.
    if (!item)
        return;
    const RecordQuery query = records::groupListing(uid(), records::Group(item->data(0, Qt::UserRole).toInt()));
    // A click on a non-current node raises currentItemChanged and then itemClicked; the first
    // starts the load, and the second finds the same query loading and returns. Once that load has
    // ended, another click reloads.
    if (m_model->loading() && m_model->query() == query)
        return; // the click that made the node current
    m_model->load(query);
}

void TForm8::search()
{
    // The search ignores the chosen tree node; the dates and the key text go to the listing as
    // they stand, also when the start date lies after the end date.
    m_model->load(records::searchListing(uid(), sdate->date(), edate->date(), mobkey->text()));
}

void TForm8::btdeClick()
{
    if (m_model->chosenCount() == 0) {
        m_context.dialogs().info(QStringLiteral("记录为空.请选择记录！"));
        return;
    }
    // A second click during a deletion is ignored, besides the button being disabled.
    if (deleting())
        return;
    // The ids and the user are captured by value, so the write uses what was chosen at the click,
    // whatever the grid shows later.
    const QStringList sids = m_model->chosenValues(QStringLiteral("sid"));
    const QString user = uid();
    btde->setEnabled(false);
    // The deleted records leave the list: it is read again after the delete.
    m_model->writeThenLoad(
        [user, sids](QSqlDatabase& db) { return records::deleteRecords(db, user, sids) == sids.size(); },
        m_model->query(),
        [this](bool ok) {
            // The write counts as failed when fewer records were deleted than ids sent: with 3
            // chosen and 2 deleted, ok is false and the failure is reported.
            btde->setEnabled(true);
            if (!ok)
                StoreWriter::tellFailure(m_context.dialogs());
        });
}

void TForm8::sendAgain(NumberTarget target)
{
    if (m_model->chosenCount() == 0) {
        m_context.dialogs().info(QStringLiteral("请选择记录！"));
        return;
    }
    // A million numbers make a million strings: they are split on a job, and the window hands
    // them over when they are ready. Each click hands over what was chosen at that moment.
    const QStringList mobnos = m_model->chosenValues(QStringLiteral("mobno"));
    // m_handing holds only the latest job, which is what handingOver reports; each job carries its
    // own copy of the numbers and its own target.
    m_handing = m_context.jobs().run<QStringList>(
        this, [mobnos](Job&) { return records::numberLines(mobnos); },
        [this, target](const QStringList& lines) { m_handover.appendNumbers(target, lines); });
}

void TForm8::btexouClick()
{
    // What is written and where is left to the model and the records export layout.
    m_model->exportListing(records::exportLayout());
}

void TForm8::LbSpeedButton2Click()
{
    // -1 means no current row, so there is nothing to export.
    if (m_model->currentRow() < 0)
        return;
    const QString mobno = m_model->currentValue(QStringLiteral("mobno"));
    const QString chosen = m_context.dialogs().saveFile(
        QStringLiteral("导出号码"), QStringLiteral("文本文件 (*.txt);;文本文件 (*.text)"), QString());
    // An empty result means the dialog was cancelled.
    if (chosen.isEmpty())
        return;
    // The name written to can differ from the one chosen, so both messages show the name actually
    // used.
    const QString file = records::numbersFileName(chosen);
    if (!records::saveNumbers(file, mobno)) {
        m_context.dialogs().message(
            QStringLiteral("无法写入文件：") + file, QStringLiteral("提示"), Dialogs::Icon::Warning);
        return;
    }
    m_context.dialogs().info(QStringLiteral("成功导出至：") + file);
}

void TForm8::LbSpeedButton5Click()
{
    if (m_model->currentRow() < 0)
        return;
    // The clipboard gets the current record's mobno text formatted by numbersText.
    QApplication::clipboard()->setText(records::numbersText(m_model->currentValue(QStringLiteral("mobno"))));
    m_context.dialogs().info(QStringLiteral("已复制。按Ctrl+V粘贴号码。"));
}

} // namespace tandrel
