/*
 * Builds the fax window: a page tree on the left switches a stack of three pages (send, records,
 * and a notice that reception is not open), with the recipient and title panel shown only on the
 * send page. On the send page the number list's count drives the hidden cost field, the chosen
 * document fills the path and hidden name fields, and a TaskUpload owns the send button. The
 * records page hands a chosen task to the HandOver, which opens the fax progress window. The stack
 * order, the tree order and the Page enum must stay the same, since pages are chosen by index.
 */
#include "client/fax/tf_fax.h"

#include "client/widgets/named.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"
#include "client/fax/faxtask.h"
#include "client/numbers/numberlistwidget.h"
#include "client/widgets/filefilter.h"
#include "client/widgets/taskrecordspage.h"
#include "client/widgets/taskwindow.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tandrel {

namespace {

// The list and the entry box take the same keys, digits and the comma, so an extension written
// after a comma, as the caption asks, gets through both.
NumberListConfig faxList()
{
    NumberListConfig c;
    c.listName = QStringLiteral("faxno");
    c.listCaption = QStringLiteral("接收传真号码   (每个号码 占一行，分机号用逗号隔开)");
    c.count = NumberListConfig::Count::Lines;
    c.listKeys = QStringLiteral("0123456789,");
    c.entryMaxLength = 17;
    c.entryKeys = QStringLiteral("0123456789,");
    c.entryFirstCharacters = QStringLiteral("0");
    c.entryGroupCaption = QStringLiteral("号码输入(区号+号码)");
    // Every box of the fax window says "提示" with the information icon.
    c.messageCaption = QStringLiteral("提示");
    c.messageIcon = Dialogs::Icon::Information;
    return c;
}

// A plain UTF-8 byte string, turned into text with fromUtf8 where the page tree is built.
const char* const kFeatures = "传真群发主要功能：\n\n"
                              "1. 新建任务：选择文档（Word、Excel、PDF、图片、PPT），批量发送到多个传真号码，"
                              "分机号写在号码后，用逗号隔开。\n"
                              "2. 传真记录：查看已提交的传真任务，点击记录查看发送进度。\n"
                              "3. 接收传真：需开通接收功能。";

// Given to fileTypeFilter for both the number import and the export, so the two dialogs offer the
// same file types.
const QString kListFilter = QStringLiteral("文本文件.txt|*.txt|文本文件.text|*.text|所有文件.*|*.*");

} // namespace

Tf_fax::Tf_fax(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("Tf_fax"));
    setWindowTitle(QStringLiteral("传真"));

    auto* layout = new QHBoxLayout(this);
    // The callback gets the tree row's index and casts it to Page, so the captions must stay in
    // the order Send, Records, Receive.
    tv1 = addPageTree(this, layout, QStringLiteral("传真群发"),
        { QStringLiteral("新建任务"), QStringLiteral("传真记录"), QStringLiteral("接收传真") },
        QString::fromUtf8(kFeatures), [this](int page) { showPage(Page(page)); });

    auto* right = new QVBoxLayout;
    Panel1 = named(new QWidget(this), "Panel1");
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(new QLabel(QStringLiteral("收件人 TO："), Panel1));
    men = named(new QLineEdit(Panel1), "men");
    men->setMaxLength(10);
    panel->addWidget(men);
    panel->addWidget(new QLabel(QStringLiteral("标题 SUB："), Panel1));
    subjects = named(new QLineEdit(Panel1), "subjects");
    subjects->setMaxLength(10);
    panel->addWidget(subjects);
    right->addWidget(Panel1);

    // Pages are added in the Page enum's order (Send 0, Records 1, Receive 2); showPage and
    // currentPage rely on these indices.
    pages = new QStackedWidget(this);
    pages->addWidget(buildSendPage());
    pages->addWidget(buildRecordsPage());
    auto* receive = new QLabel(QStringLiteral("您尚未开通传真接收功能..需要开通接电功能请与商务人员联系"), this);
    receive->setAlignment(Qt::AlignCenter);
    receive->setWordWrap(true);
    pages->addWidget(receive);
    right->addWidget(pages, 1);
    layout->addLayout(right, 1);
}

Tf_fax::~Tf_fax() = default;

// True while the upload runs or the cost summary is still pending; the send handler returns at
// once then, so a second click cannot start a second task. m_send is made by buildSendPage, which
// the constructor calls.
bool Tf_fax::sending() const
{
    return m_send->running() || m_costCheck.running();
}

QWidget* Tf_fax::buildSendPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);

    numbers = new NumberListWidget(m_context.dialogs(), faxList(), page);
    LbSpeedButton2 = numbers->addAction(QStringLiteral("LbSpeedButton2"), QStringLiteral("从TEXT中提取号码"));
    LbSpeedButton4 = numbers->addAction(QStringLiteral("LbSpeedButton4"), QStringLiteral("导出号码"));
    v->addWidget(numbers, 1);
    // Starts at "0" like m_cost; recount keeps the two equal.
    Edit4 = named(new QLineEdit(QStringLiteral("0"), page), "Edit4");
    Edit4->hide();

    auto* doc = new QHBoxLayout;
    doc->addWidget(new QLabel(QStringLiteral("传真文件："), page));
    select_faxfile = named(new QLineEdit(page), "select_faxfile");
    // The path field's key presses go through eventFilter below.
    select_faxfile->installEventFilter(this);
    doc->addWidget(select_faxfile, 1);
    filename = named(new QLineEdit(page), "filename");
    filename->hide();
    LbSpeedButton1 = named(new QPushButton(QStringLiteral("添加传真文件"), page), "LbSpeedButton1");
    doc->addWidget(LbSpeedButton1);
    v->addLayout(doc);

    // TaskUpload makes the button "LbSpeedButton3" inside v; its clicked signal is connected
    // below, so the upload must exist first.
    m_send = std::make_unique<TaskUpload>(m_context, page, v, "LbSpeedButton3", QStringLiteral("发送传真"));

    connect(numbers, &NumberListWidget::countChanged, this, &Tf_fax::recount);
    connect(
        LbSpeedButton2, &QPushButton::clicked, this, [this] { numbers->importTextFile(fileTypeFilter(kListFilter)); });
    connect(LbSpeedButton4, &QPushButton::clicked, this, &Tf_fax::saveList);
    connect(LbSpeedButton1, &QPushButton::clicked, this, &Tf_fax::chooseDocument);
    connect(m_send->send, &QPushButton::clicked, this, &Tf_fax::LbSpeedButton3Click);
    return page;
}

QWidget* Tf_fax::buildRecordsPage()
{
    records = new TaskRecordsPage(m_context,
        taskRecordsConfig(
            faxRecordTitles(), faxRecordFields(), faxRecords, QStringLiteral("导出记录 *.xls"), faxExportTitles()),
        this);
    // A chosen record opens the fax progress window through the HandOver with the task number and
    // its count of numbers.
    connect(records, &TaskRecordsPage::taskChosen, this,
        [this](const QString& task, int count) { m_handover.openProgress(ProgressKind::Fax, task, count); });
    return records;
}

// On every show the tree is expanded again and the records page's dates are reset.
void Tf_fax::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    tv1->expandAll();
    records->resetDates();
}

// A key whose text starts with a printable character other than a digit or a comma is swallowed by
// returning true. Backspace has text "\b" (code 8, below 32) and arrow keys have empty text, so
// both still reach the field; "a" is dropped and "5" gets through.
bool Tf_fax::eventFilter(QObject* watched, QEvent* event)
{
    // The document path takes the number keys only, so it is in practice set by the dialog.
    if (watched == select_faxfile && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (!text.isEmpty() && text[0].unicode() >= 32 && !QStringLiteral("0123456789,").contains(text[0]))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Tf_fax::showPage(Page page)
{
    pages->setCurrentIndex(int(page));
    Panel1->setVisible(page == Page::Send);
    // The records are queried again each time their page is chosen, so tasks sent since the last
    // visit appear.
    if (page == Page::Records)
        records->query();
}

RecordGridModel* Tf_fax::recordsModel() const
{
    return records->model();
}

Tf_fax::Page Tf_fax::currentPage() const
{
    return Page(pages->currentIndex());
}

// The estimate is kept as text: the send handler passes m_cost to checkFax, and startSend takes a
// copy of it when the upload begins.
void Tf_fax::recount(int count)
{
    m_cost = estimatedFaxCost(count, m_context.account().decimal(AccountState::FaxPrice));
    Edit4->setText(m_cost);
}

void Tf_fax::saveList()
{
    const QString path = m_context.dialogs().saveFile(
        QStringLiteral("导出号码"), fileTypeFilter(kListFilter), QString(), faxListFileName(m_context.clock().now()));
    // An empty path means the dialog was cancelled: nothing is written and nothing is shown.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveFaxList(path, numbers->text(), &error)) {
        m_context.dialogs().info(QStringLiteral("无法保存文件：") + error);
        return;
    }
    m_context.dialogs().info(QStringLiteral("已成功保存至：") + path);
}

void Tf_fax::chooseDocument()
{
    const QString path = m_context.dialogs().openFile(QStringLiteral("添加传真文件"),
        fileTypeFilter(QStringLiteral(
            "Word文档|*.doc|Excel表格|*.xls|PowerPoint演示稿|*.ppt|PDF文档|*.pdf|TIFF|*.tif|所有文件|*.*")),
        QString());
    // A cancelled dialog leaves the earlier document in place.
    if (path.isEmpty())
        return;
    // Only the file name part is kept; the send handler submits it along with the full path.
    m_documentName = QFileInfo(path).fileName();
    select_faxfile->setText(path);
    filename->setText(m_documentName);
}

} // namespace tandrel
