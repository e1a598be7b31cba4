/*
 * Builds the MMS window, where a navigation tree on the left switches a stacked widget between a
 * compose page and a records page. The compose page collects the kind, title, text, picture path
 * and receiving numbers. submit() checks them with checkMms and asks for cost confirmation while
 * the opt-out list is counted. startSubmission() then runs submitMms in a background job whose
 * upload progress is posted back to showUpload(), and submitEnded() charges the balance, reports
 * the outcome and trims the number list. The records page loads the account's tasks between two
 * dates into a RecordGridModel, and other windows push numbers and text in through HandOver.
 */
#include "client/mms/tform14.h"

#include "client/widgets/named.h"

#include "client/core/appcontext.h"
#include "client/core/costsummary.h"
#include "client/core/handover.h"
#include "client/numbers/numberexport.h"
#include "client/numbers/numberlistwidget.h"
#include "client/numbers/optoutlist.h"
#include "client/widgets/filefilter.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "common/logging.h"

#include <QDateEdit>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tandrel {

namespace {

const char* const kWhyMms = "为什么要选择彩信：\n\n"
                            "彩信可以把图片、文字一起送到客户的手机上，图文并茂，比短信更直观、更生动。\n\n"
                            "适合产品推介、节日祝福、会议通知、楼盘与商品展示。";

} // namespace

TForm14::TForm14(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
    , m_sendNotice(context)
{
    setObjectName(QStringLiteral("TForm14"));
    setWindowTitle(QStringLiteral("彩信"));

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    tv1 = named(new QTreeWidget(this), "tv1", QStringLiteral("彩信群发"));
    tv1->setHeaderHidden(true);
    tv1->setMaximumWidth(150);
    auto* root = new QTreeWidgetItem(tv1, { QStringLiteral("彩信群发") });
    m_newTaskItem = new QTreeWidgetItem(root, { QStringLiteral("新建彩信") });
    m_recordsItem = new QTreeWidgetItem(root, { QStringLiteral("发送记录") });
    tv1->expandAll();
    left->addWidget(tv1, 1);
    whyMms = named(new QPlainTextEdit(QString::fromUtf8(kWhyMms), this), "whyMms", QStringLiteral("为什么要选择彩信"));
    whyMms->setReadOnly(true);
    whyMms->setMaximumWidth(150);
    left->addWidget(whyMms, 2);
    layout->addLayout(left);

    pages = new QStackedWidget(this);
    newTaskPage = buildNewTaskPage();
    recordsPage = buildRecordsPage();
    pages->addWidget(newTaskPage);
    pages->addWidget(recordsPage);
    layout->addWidget(pages, 1);

    // The previous item is ignored; the root item matches neither page and leaves the current page
    // as it is.
    connect(tv1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item == m_newTaskItem)
            showNewTask();
        else if (item == m_recordsItem)
            showRecords();
    });
    // Handed-over numbers are appended to the list, while handed-over text replaces the MMS text
    // outright and then passes through mmstxtChange like typed text.
    handover.acceptNumbers(NumberTarget::Mms, this, [this](const QStringList& lines) { numbers->appendLines(lines); });
    handover.acceptText(TextTarget::Mms, this, [this](const QString& text) { mmstxt->setPlainText(text); });
}

TForm14::~TForm14()
{
    // The send job is cancelled first because its work and completion lambdas capture this and
    // reach the window's controls.
    m_sending.cancel();
}

QWidget* TForm14::buildNewTaskPage()
{
    // Where the main window is smaller than the page needs the page scrolls instead of squeezing
    // the number list and its buttons; the send button and the send's progress and outcome stand
    // below it, always in sight.
    auto* container = new QWidget(this);
    auto* outer = new QVBoxLayout(container);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = named(new QScrollArea(container), "pageScroll", QStringLiteral("新建彩信"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("page"));
    scroll->setWidget(page);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);

    auto* head = new QHBoxLayout;
    RadioButton1 = named(new QRadioButton(QStringLiteral("图文彩信"), page), "RadioButton1");
    RadioButton2 = named(new QRadioButton(QStringLiteral("文字彩信"), page), "RadioButton2");
    // Picture is the starting kind. setKind runs only on a toggle, so max_txt keeps its built-in
    // "500" and the picture controls stay enabled until the kind first changes.
    RadioButton1->setChecked(true);
    head->addWidget(RadioButton1);
    head->addWidget(RadioButton2);
    head->addSpacing(16);
    head->addWidget(new QLabel(QStringLiteral("彩信标题："), page));
    mmstitle = named(new QLineEdit(page), "mmstitle");
    // The hint is shown while the title is empty; it is never the title itself.
    mmstitle->setPlaceholderText(QString::fromUtf8(kMmsTitleHint));
    mmstitle->setMaxLength(50);
    // Routes the title's events through eventFilter() below.
    mmstitle->installEventFilter(this);
    head->addWidget(mmstitle, 1);
    v->addLayout(head);

    auto* measure = new QHBoxLayout;
    measure->addWidget(new QLabel(QStringLiteral("彩信内容 (最多"), page));
    max_txt = named(new QLabel(QStringLiteral("500"), page), "max_txt");
    measure->addWidget(max_txt);
    measure->addWidget(new QLabel(QStringLiteral("个字)"), page));
    measure->addStretch();
    measure->addWidget(new QLabel(QStringLiteral("字符数："), page));
    zf = named(new QLineEdit(QStringLiteral("0"), page), "zf");
    counter(zf);
    zf->setMaximumWidth(60);
    measure->addWidget(zf);
    v->addLayout(measure);
    mmstxt = named(new QPlainTextEdit(page), "mmstxt");
    mmstxt->setMaximumHeight(64);
    mmstxt->setTabChangesFocus(true); // Tab moves on; the text takes no tabs or line breaks
    v->addWidget(mmstxt);

    v->addWidget(buildPicturePart(page));

    GroupBox5 = named(new QGroupBox(QStringLiteral("接收号码"), page), "GroupBox5");
    auto* g5 = new QVBoxLayout(GroupBox5);
    g5->setContentsMargins(4, 4, 4, 4);
    // Numbers are counted by lines, matching the caption's one number per line.
    NumberListConfig config;
    config.listCaption = QStringLiteral("接收彩信号码   (每个号码 占一行)");
    config.count = NumberListConfig::Count::Lines;
    config.listKeys = QStringLiteral("0123456789");
    config.entryMaxLength = 0;
    numbers = new NumberListWidget(m_context.dialogs(), config, GroupBox5);
    btLoadText = numbers->addAction(QStringLiteral("btLoadText"), QStringLiteral("从TEXT中提取号码"));
    btExportNumbers = numbers->addAction(QStringLiteral("btExportNumbers"), QStringLiteral("导出号码"));
    g5->addWidget(numbers);
    v->addWidget(GroupBox5, 1);

    outer->addWidget(scroll, 1);
    pnl1 = named(new QWidget(container), "pnl1");
    auto* bottom = new QHBoxLayout(pnl1);
    bottom->setContentsMargins(0, 0, 0, 0);
    btfdy = named(new QPushButton(QStringLiteral("插入短语"), pnl1), "btfdy");
    bottom->addWidget(btfdy);
    upload = named(new QProgressBar(pnl1), "upload");
    upload->setTextVisible(true);
    upload->hide();
    bottom->addWidget(upload, 1);
    status = named(new QLabel(pnl1), "status");
    bottom->addWidget(status);
    bottom->addStretch();
    LbSpeedButton3 = named(new QPushButton(QStringLiteral("发送彩信"), pnl1), "LbSpeedButton3");
    bottom->addWidget(LbSpeedButton3);
    outer->addWidget(pnl1);

    // Only RadioButton1 is connected. The two buttons share a parent, so checking RadioButton2
    // unchecks RadioButton1, and its toggled(false) selects the text kind.
    connect(RadioButton1, &QRadioButton::toggled, this,
        [this](bool picture) { setKind(picture ? MmsKind::Picture : MmsKind::Text); });
    connect(mmstxt, &QPlainTextEdit::textChanged, this, &TForm14::mmstxtChange);
    // Hands the MMS number file filter to the list's own text-file import.
    connect(btLoadText, &QPushButton::clicked, this,
        [this] { numbers->importTextFile(fileTypeFilter(QString::fromUtf8(kMmsNumberFileFilter))); });
    // finishCount() is called before the list's text is read, as submit() does too.
    connect(btExportNumbers, &QPushButton::clicked, this, [this] {
        numbers->finishCount();
        exportNumberList(m_context.dialogs(), numbers->text(), QStringLiteral("手机号码"), m_context.programFolder());
    });
    connect(btfdy, &QPushButton::clicked, this, [this] { m_handover.showFeature(Feature::Phrases); });
    connect(LbSpeedButton3, &QPushButton::clicked, this, &TForm14::submit);
    return container;
}

QWidget* TForm14::buildPicturePart(QWidget* parent)
{
    GroupBox4 = named(new QGroupBox(QStringLiteral("彩信图片"), parent), "GroupBox4");
    auto* grid = new QGridLayout(GroupBox4);
    grid->setContentsMargins(4, 4, 4, 4);
    edtmmfile = named(new QLineEdit(GroupBox4), "edtmmfile");
    grid->addWidget(edtmmfile, 0, 0);
    btAddPicture = named(new QPushButton(QStringLiteral("添加彩铃文件"), GroupBox4), "btAddPicture");
    grid->addWidget(btAddPicture, 0, 1);
    btMorePictures = named(new QPushButton(QStringLiteral("更多彩铃文件.."), GroupBox4), "btMorePictures");
    grid->addWidget(btMorePictures, 0, 2);
    grid->addWidget(
        new QLabel(QStringLiteral("支持的文件太小：50K    图片格式： GIF、JPEG、BMP、PNG等图片等。"), GroupBox4), 1, 0,
        1, 3);
    grid->setColumnStretch(0, 1);
    connect(btAddPicture, &QPushButton::clicked, this, &TForm14::choosePicture);
    connect(btMorePictures, &QPushButton::clicked, this,
        [this] { QDesktopServices::openUrl(QUrl(m_context.endpoints().mmspage)); });
    return GroupBox4;
}

QWidget* TForm14::buildRecordsPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("发送时间 从"), page));
    sdate = named(new QDateEdit(page), "sdate");
    sdate->setCalendarPopup(true);
    head->addWidget(sdate);
    head->addWidget(new QLabel(QStringLiteral("到"), page));
    edate = named(new QDateEdit(page), "edate");
    edate->setCalendarPopup(true);
    head->addWidget(edate);
    btQuery = named(new QPushButton(QStringLiteral("查询"), page), "btQuery");
    head->addWidget(btQuery);
    head->addStretch();
    btExportRecords = named(new QPushButton(QStringLiteral("导出记录 *.xls"), page), "btExportRecords");
    head->addWidget(btExportRecords);
    v->addLayout(head);

    // The grid shows six columns; mobno and coutent are read from the current row but have no
    // column of their own.
    m_records = new RecordGridModel(m_context,
        { { QStringLiteral("编号"), QStringLiteral("snum") }, { QStringLiteral("数量"), QStringLiteral("mobcount") },
            { QStringLiteral("标题"), QStringLiteral("title") },
            { QStringLiteral("彩信文件"), QStringLiteral("mmsfiles") },
            { QStringLiteral("发送时间"), QStringLiteral("intime") },
            { QStringLiteral("状态"), QStringLiteral("tag") } },
        this);
    grid = named(new RecordGrid(page), "grid");
    grid->setGridModel(m_records);
    v->addWidget(grid, 1);

    auto* boxes = new QHBoxLayout;
    auto* numbersBox = new QVBoxLayout;
    numbersBox->addWidget(new QLabel(QStringLiteral("接收号码"), page));
    recordNumbers = named(new QPlainTextEdit(page), "recordNumbers");
    recordNumbers->setReadOnly(true);
    recordNumbers->setMaximumHeight(90);
    numbersBox->addWidget(recordNumbers);
    boxes->addLayout(numbersBox, 1);
    auto* textBox = new QVBoxLayout;
    textBox->addWidget(new QLabel(QStringLiteral("彩信内容"), page));
    recordText = named(new QPlainTextEdit(page), "recordText");
    recordText->setReadOnly(true);
    recordText->setMaximumHeight(90);
    textBox->addWidget(recordText);
    boxes->addLayout(textBox, 2);
    v->addLayout(boxes);

    connect(btQuery, &QPushButton::clicked, this, &TForm14::listRecords);
    // Selecting a row fills the two read-only boxes from that row's mobno and coutent values, the
    // numbers passing through mmsRecordNumbersText.
    connect(m_records, &RecordGridModel::currentChanged, this, [this] {
        recordNumbers->setPlainText(mmsRecordNumbersText(m_records->currentValue(QStringLiteral("mobno"))));
        recordText->setPlainText(m_records->currentValue(QStringLiteral("coutent")));
    });
    connect(btExportRecords, &QPushButton::clicked, this, [this] {
        // The export carries all eight fields, including the numbers and text that the grid itself
        // leaves out.
        const GridExport layout { { QStringLiteral("编号"), QStringLiteral("数量"), QStringLiteral("标题"),
                                      QStringLiteral("彩信接收号码"), QStringLiteral("彩信内容"),
                                      QStringLiteral("彩信文件"), QStringLiteral("发送时间"), QStringLiteral("状态") },
            { QStringLiteral("snum"), QStringLiteral("mobcount"), QStringLiteral("title"), QStringLiteral("mobno"),
                QStringLiteral("coutent"), QStringLiteral("mmsfiles"), QStringLiteral("intime"),
                QStringLiteral("tag") },
            QLatin1Char('h') };
        // The listing is closed after an export, as after a failed one: the grid stays empty until
        // the next query.
        m_records->exportListing(layout, [this](ExportOutcome) { m_records->clear(); });
    });
    return page;
}

MmsKind TForm14::kind() const
{
    // The kind is read from the button rather than stored, so it cannot drift from what is shown.
    return RadioButton1->isChecked() ? MmsKind::Picture : MmsKind::Text;
}

void TForm14::setKind(MmsKind kind)
{
    // Checking the other button re-enters setKind through toggled. The nested call finds the kind
    // already set and only updates the label and controls, which the outer call then repeats with
    // the same values. Example: setKind(Text) while picture is checked checks RadioButton2,
    // RadioButton1 toggles off, and the nested setKind(Text) disables the picture controls.
    if (this->kind() != kind)
        (kind == MmsKind::Picture ? RadioButton1 : RadioButton2)->setChecked(true);
    // The limit label follows the kind through mmsTextLimit.
    max_txt->setText(QString::number(mmsTextLimit(kind)));
    const bool picture = kind == MmsKind::Picture;
    // Only the picture path field and the two picture buttons change; the group's hint label stays
    // enabled.
    for (QWidget* w : { static_cast<QWidget*>(edtmmfile), static_cast<QWidget*>(btAddPicture),
             static_cast<QWidget*>(btMorePictures) })
        w->setEnabled(picture);
}

void TForm14::showNewTask()
{
    pages->setCurrentWidget(newTaskPage);
    // Blocking the tree's signals keeps setCurrentItem from calling back into showNewTask through
    // currentItemChanged.
    const QSignalBlocker quiet(tv1);
    tv1->setCurrentItem(m_newTaskItem);
}

void TForm14::showRecords()
{
    pages->setCurrentWidget(recordsPage);
    {
        // The blocker is scoped so the tree's signals are back on before listRecords(). Without
        // it, a call made from code would list the records twice, once more through
        // currentItemChanged.
        const QSignalBlocker quiet(tv1);
        tv1->setCurrentItem(m_recordsItem);
    }
    listRecords();
}

TForm14::Page TForm14::currentPage() const
{
    // Any page other than the records page counts as the compose page.
    return pages->currentWidget() == recordsPage ? Page::Records : Page::NewTask;
}

void TForm14::listRecords()
{
    // The statement and its values come from mmsRecordStatement and mmsRecordValues, keyed by the
    // signed-in uid and both dates as they stand.
    m_records->load({ mmsRecordStatement(), mmsRecordValues(m_context.account().uid(), sdate->date(), edate->date()) });
}

void TForm14::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events from the window system, such as restoring a minimised window, keep the chosen
    // dates. Only a show by the program resets them: if the clock reads day D, the range becomes D
    // minus 7 to D, and an open records page is listed again.
    if (event->spontaneous())
        return;
    const QDate today = m_context.clock().now().date();
    sdate->setDate(today.addDays(-7));
    edate->setDate(today);
    tv1->expandAll();
    if (pages->currentWidget() == recordsPage)
        listRecords();
}

bool TForm14::eventFilter(QObject* watched, QEvent* event)
{
    // Every click into the title empties it.
    if (watched == mmstitle && event->type() == QEvent::MouseButtonPress)
        mmstitle->clear();
    // The event is passed on unfiltered, so the press still reaches the now empty title.
    return QWidget::eventFilter(watched, event);
}

void TForm14::mmstxtChange()
{
    // Normalises the text in place, then records its length for zf and submit().
    const QString text = mmstxt->toPlainText();
    const QString cleaned = normaliseMmsText(text);
    // setPlainText below emits textChanged again, so this slot runs a second time on the cleaned
    // text and takes the measuring branch. This pass returns without measuring.
    if (cleaned != text) {
        // The caret stays after the character it followed; the change that follows measures.
        const int before = mmstxt->textCursor().position();
        // The caret is mapped by normalising only the text before it. If the caret was at 5 and
        // normalising drops one of those five characters, it lands at 4; qMin keeps it inside the
        // cleaned text.
        const int caret = normaliseMmsText(text.left(before)).size();
        mmstxt->setPlainText(cleaned);
        QTextCursor at = mmstxt->textCursor();
        at.setPosition(qMin(caret, int(cleaned.size())));
        mmstxt->setTextCursor(at);
        return;
    }
    // The length is QString::size() in UTF-16 units, so a character outside the basic plane counts
    // as two.
    m_textLength = int(text.size());
    zf->setText(QString::number(m_textLength));
}

void TForm14::choosePicture()
{
    const QString path = m_context.dialogs().openFile(
        QStringLiteral("打开"), mmsPictureDialogFilter(), m_context.programFile(QStringLiteral("彩信示例文件")));
    // A cancelled dialog returns an empty path and leaves the earlier picture path in place.
    if (!path.isEmpty())
        edtmmfile->setText(path);
}

void TForm14::submit()
{
    // sending() is true while either the cost count or the send job runs, so a second click during
    // either is ignored.
    if (sending())
        return;
    // The button stays disabled until one of three ends: a failed check, a refused cost, or
    // submitEnded().
    LbSpeedButton3->setEnabled(false);
    // finishCount() comes before text() and count() are read.
    numbers->finishCount();
    AccountState& account = m_context.account();
    MmsForm form;
    form.kind = kind();
    form.numbers = numbers->text();
    form.count = numbers->count();
    form.title = mmstitle->text();
    form.text = mmstxt->toPlainText();
    form.textLength = m_textLength;
    form.picturePath = edtmmfile->text();
    // Balance and price go to the check as decimals; the cost summary below takes the account's
    // raw values instead.
    form.balance = account.decimal(AccountState::Money);
    form.price = account.decimal(AccountState::MmsPrice);
    // checkMms both validates the form and builds the submission, whose mobno the opt-out count
    // and the job both use.
    const MmsCheck check = checkMms(form);
    if (!check.ok) {
        m_context.dialogs().info(check.message);
        // The failing field takes focus so the user lands on it after the message; None moves no
        // focus.
        switch (check.focus) {
        case MmsCheck::Field::Numbers:
            numbers->list->setFocus();
            break;
        case MmsCheck::Field::Title:
            mmstitle->setFocus();
            break;
        case MmsCheck::Field::Text:
            mmstxt->setFocus();
            break;
        case MmsCheck::Field::Picture:
            edtmmfile->setFocus();
            break;
        case MmsCheck::Field::None:
            break;
        }
        LbSpeedButton3->setEnabled(true);
        return;
    }
    CostSummary cost;
    cost.what = QStringLiteral("彩信");
    cost.numbers = form.count;
    cost.billed = form.count;
    cost.price = account.value(AccountState::MmsPrice);
    cost.balance = account.value(AccountState::Money);
    // The summary counts the numbers the submission will leave out, as it leaves them out.
    m_costCheck = confirmCostLeavingOut(
        m_context, this, cost,
        [uid = account.uid(), mobno = check.submission.mobno](QSqlDatabase db) -> std::optional<qint64> {
            const std::optional<optout::OptOutSet> listed = optout::OptOutSet::load(db, uid);
            if (!listed)
                return std::nullopt;
            // Splitting drops empty pieces, so "a,,b," yields two entries to test against the
            // list.
            return listed->leaveOut(mobno.split(QLatin1Char(','), Qt::SkipEmptyParts)).left;
        },
        [this, submission = check.submission, list = form.numbers](bool go) {
            // The decision callback carries copies of the submission and the list text as they
            // stood when the check passed, so later edits to the form do not change what is sent.
            if (go)
                startSubmission(submission, list);
            else
                LbSpeedButton3->setEnabled(true);
        });
}

void TForm14::startSubmission(const MmsSubmission& submission, const QString& list)
{
    AccountState& account = m_context.account();
    // Endpoint, uid and pwd are copied out on the GUI thread before the job starts; the worker
    // keeps only the database and clock pointers.
    SoapEndpoint endpoint;
    endpoint.url = account.value(AccountState::ServiceUrl);
    endpoint.ns = m_context.endpoints().soapNamespace;
    endpoint.http = m_context.http();
    const QString uid = account.uid();
    const QString pwd = account.pwd();
    // m_sentList is what submitEnded later subtracts from the current list.
    m_sentList = list;
    Database* database = &m_context.database();
    // The bar runs in percent; showUpload scales bytes to it.
    upload->setRange(0, 100);
    upload->setValue(0);
    upload->show();
    status->setText(QStringLiteral("正在提交..."));
    m_sendNotice.started();
    m_sending = m_context.jobs().run<MmsOutcome>(
        this,
        [this, endpoint, uid, pwd, submission, database, clock = &m_context.clock()](Job& job) {
            Service1Soap service(endpoint);
            // The progress callback never touches widgets itself but posts showUpload to the
            // window. Its return is false once the job has been asked to stop.
            service.setUploadProgress([this, &job](qint64 sent, qint64 total) {
                job.post([this, sent, total] { showUpload(sent, total); });
                return !job.stopRequested();
            });
            return submitMms(service, uid, pwd, submission, *database, *clock);
        },
        [this, cost = submission.cost](const MmsOutcome& outcome) { submitEnded(outcome, cost); });
}

void TForm14::showUpload(qint64 sent, qint64 total)
{
    // sent * 100 is computed in qint64 before dividing, and a zero total shows 0. Example: 25600
    // of 51200 bytes gives 50% and "25 / 50 KB".
    upload->setValue(total > 0 ? int(sent * 100 / total) : 0);
    status->setText(QStringLiteral("%1 / %2 KB").arg(sent / 1024).arg(total / 1024));
}

void TForm14::submitEnded(const MmsOutcome& outcome, double cost)
{
    upload->hide();
    // The progress display is cleared whatever the outcome.
    status->clear();
    const QString message = mmsOutcomeMessage(outcome);
    // An empty outcome message is replaced with a generic ending for the notice only; the dialogs
    // below still use the raw message.
    m_sendNotice.ended(this, QStringLiteral("彩信"), message.isEmpty() ? QStringLiteral("彩信发送已结束。") : message);
    // Only Sent and SentNotStored charge the balance; other ends leave it untouched.
    if (outcome.end == MmsOutcome::End::Sent || outcome.end == MmsOutcome::End::SentNotStored) {
        AccountState& account = m_context.account();
        // Numbers on the opt-out list were left out and not charged.
        const double charged = outcome.leftOut > 0 ? outcome.cost : cost;
        // Example: an estimated cost of 10 with two numbers left out and outcome.cost of 8 deducts
        // 8; with none left out, the estimate of 10 is deducted.
        account.set(AccountState::Money, AccountState::shortDecimal(account.decimal(AccountState::Money) - charged));
    }
    // Failures are logged and shown in a plain message box titled with the application name; other
    // ends show their message only when there is one.
    if (outcome.end == MmsOutcome::End::Failed) {
        qCWarning(lcMms) << "SendMMS failed:" << outcome.error;
        m_context.dialogs().message(
            message, QGuiApplication::applicationDisplayName(), Dialogs::Icon::None, Dialogs::Buttons::Ok);
    } else if (!message.isEmpty()) {
        m_context.dialogs().info(message);
    }
    // SentNotStored leaves the list as it is; only Sent removes the sent numbers.
    if (outcome.end == MmsOutcome::End::Sent) {
        // Numbers handed over while the call ran were not sent: they stay.
        const QString rest = listAfterSending(numbers->text(), m_sentList);
        // An empty remainder clears the list through clearNumbers() rather than by setting empty
        // text.
        if (rest.isEmpty())
            numbers->clearNumbers();
        else
            numbers->setText(rest);
    }
    LbSpeedButton3->setEnabled(true);
    // Emitted last, after the balance, dialogs and list are updated.
    emit submitFinished();
}

} // namespace tandrel
