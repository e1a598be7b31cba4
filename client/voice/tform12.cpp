/*
 * The voice window, built as pages in a stacked widget that a tree beside it switches. The task
 * page holds the mode choice, the recording row, the text with its character count, the service
 * phone, the number list with its import and export buttons, and the TaskUpload send button. The
 * records page lists voice records and opens a chosen task's progress through HandOver. HandOver
 * also delivers numbers and text sent here from other windows. The tree's page index, the stack
 * order and the Page enum must agree.
 */
#include "client/voice/tform12.h"

#include "client/widgets/named.h"

#include "client/core/appcontext.h"
#include "client/core/handover.h"
#include "client/numbers/numberexport.h"
#include "client/numbers/numberlistwidget.h"
#include "client/voice/voicetask.h"
#include "client/widgets/filefilter.h"
#include "client/widgets/taskrecordspage.h"
#include "client/widgets/taskwindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tandrel {

namespace {

NumberListConfig voiceList()
{
    // Lines are counted as numbers, only digits are accepted in the list and the entry, an entry
    // holds at most 15 characters, and its first-character set is limited to 0 and 1.
    NumberListConfig c;
    c.listName = QStringLiteral("v_no");
    c.listCaption = QStringLiteral("被叫号码   (多个号码请 换行。区号+号码，手机不加 0 )");
    c.count = NumberListConfig::Count::Lines;
    c.listKeys = QStringLiteral("0123456789");
    c.entryMaxLength = 15;
    c.entryKeys = QStringLiteral("0123456789");
    c.entryFirstCharacters = QStringLiteral("01");
    // Every box of the voice window carries the information icon.
    c.messageIcon = Dialogs::Icon::Information;
    return c;
}

// Shown as the tree's help text, read as UTF-8.
const char* const kFeatures = "语音服务主要功能：\n\n"
                              "1. 语音短信：系统合成或客服合成语音，也可上传自有录音文件，批量呼叫被叫号码。\n"
                              "2. 拔打电话：回拔通话，先呼叫您的电话，接通后再呼叫对方。\n"
                              "3. 呼叫记录：查看已提交的任务，点击记录查看呼叫进度。";

} // namespace

TForm12::TForm12(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
{
    setObjectName(QStringLiteral("TForm12"));
    setWindowTitle(QStringLiteral("语音服务"));
    // listen() calls this without a check, so it must always hold a callable.
    openExternally = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    auto* layout = new QHBoxLayout(this);
    // The tree passes page indexes 0, 1, 2 straight to Page(page), so its labels follow the enum
    // order Task, Call, Records.
    tv1 = addPageTree(this, layout, QStringLiteral("语音服务"),
        { QStringLiteral("语音短信"), QStringLiteral("拔打电话"), QStringLiteral("呼叫记录") },
        QString::fromUtf8(kFeatures), [this](int page) { showPage(Page(page)); });

    pages = new QStackedWidget(this);
    // Added in Page order, since showPage and currentPage use the enum value as the stack index.
    pages->addWidget(buildTaskPage());
    pages->addWidget(buildCallPage());
    pages->addWidget(buildRecordsPage());
    layout->addWidget(pages, 1);

    // Registered after the pages are built, so numbers and v_txt exist before any hand-over can
    // reach them.
    handover.acceptNumbers(
        NumberTarget::Voice, this, [this](const QStringList& lines) { numbers->appendLines(lines); });
    handover.acceptText(TextTarget::Voice, this, [this](const QString& text) { v_txt->setPlainText(text); });
}

TForm12::~TForm12()
{
    // A call still on its worker is cancelled when the window goes.
    m_call.cancel();
}

bool TForm12::sending() const
{
    // True while the cost summary is still counting numbers as well as during the upload.
    return m_send->running() || m_costCheck.running();
}

void TForm12::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on each show, so the tree is always fully open.
    tv1->expandAll();
}

QWidget* TForm12::buildTaskPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);

    auto* modes = new QHBoxLayout;
    RadioButton1 = named(new QRadioButton(QStringLiteral("客服合成"), page), "RadioButton1");
    RadioButton2 = named(new QRadioButton(QStringLiteral("系统合成"), page), "RadioButton2");
    RadioButton3 = named(new QRadioButton(QStringLiteral("录音文件"), page), "RadioButton3");
    // Checked before the toggled connections are made, so chooseMode does not run here; the
    // initial state is set by hand to match a non-recording mode: mode "1", text enabled,
    // recording row hidden.
    RadioButton2->setChecked(true);
    modes->addWidget(RadioButton1);
    modes->addWidget(RadioButton2);
    modes->addWidget(RadioButton3);
    mode = named(new QLineEdit(QStringLiteral("1"), page), "mode");
    mode->hide();
    modes->addStretch();
    v->addLayout(modes);

    recordingRow = new QWidget(page);
    auto* rec = new QHBoxLayout(recordingRow);
    rec->setContentsMargins(0, 0, 0, 0);
    rec->addWidget(new QLabel(QStringLiteral("录音文件："), recordingRow));
    v_file = named(new QLineEdit(recordingRow), "v_file");
    // Read-only: only chooseRecording fills it.
    v_file->setReadOnly(true);
    rec->addWidget(v_file, 1);
    btbrowse = named(new QPushButton(QStringLiteral("浏览.."), recordingRow), "btbrowse");
    btlisten = named(new QPushButton(QStringLiteral("试听"), recordingRow), "btlisten");
    rec->addWidget(btbrowse);
    rec->addWidget(btlisten);
    recordingRow->hide();
    v->addWidget(recordingRow);

    auto* textHead = new QHBoxLayout;
    textHead->addWidget(
        new QLabel(QStringLiteral("语音文字：选择 录音文件 模式时可留空。最大字符支持：5000个字符。"), page));
    textHead->addStretch();
    textHead->addWidget(new QLabel(QStringLiteral("字符数："), page));
    zf = named(new QLineEdit(QStringLiteral("0"), page), "zf");
    counter(zf);
    zf->setMaximumWidth(60);
    textHead->addWidget(zf);
    v->addLayout(textHead);
    v_txt = named(new QPlainTextEdit(page), "v_txt");
    v_txt->setMaximumHeight(48);
    v_txt->setTabChangesFocus(true); // Tab moves on to the next field
    v->addWidget(v_txt);

    auto* phone = new QHBoxLayout;
    phone->addWidget(new QLabel(QStringLiteral("服务电话："), page));
    v_svrno = named(new QLineEdit(page), "v_svrno");
    // Up to 500 characters.
    v_svrno->setMaxLength(500);
    phone->addWidget(v_svrno, 1);
    v->addLayout(phone);

    numbers = new NumberListWidget(m_context.dialogs(), voiceList(), page);
    v->addWidget(numbers, 1);
    // The list's other buttons stand in a row under it, so that the page fits a small screen.
    auto* more = new QHBoxLayout;
    LbSpeedButton1 = named(new QPushButton(QStringLiteral("文本中提取"), page), "LbSpeedButton1");
    LbSpeedButton3 = named(new QPushButton(QStringLiteral("Excel 中提取"), page), "LbSpeedButton3");
    LbSpeedButton8 = named(new QPushButton(QStringLiteral("从名片夹提取"), page), "LbSpeedButton8");
    LbSpeedButton9 = named(new QPushButton(QStringLiteral("导出号码"), page), "LbSpeedButton9");
    LbSpeedButton10 = named(new QPushButton(QStringLiteral("常用短语"), page), "LbSpeedButton10");
    for (QPushButton* b : { LbSpeedButton1, LbSpeedButton3, LbSpeedButton8, LbSpeedButton9, LbSpeedButton10 })
        more->addWidget(b);
    more->addStretch();

    v->addLayout(more);
    // TaskUpload puts its send button, named "LbSpeedButton2", with its progress bar and cancel
    // button, into the page layout under the button row.
    m_send = std::make_unique<TaskUpload>(m_context, page, v, "LbSpeedButton2", QStringLiteral("发送任务"));

    for (QRadioButton* r : { RadioButton1, RadioButton2, RadioButton3 })
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                chooseMode();
        });
    connect(v_txt, &QPlainTextEdit::textChanged, this, &TForm12::textChanged);
    connect(btbrowse, &QPushButton::clicked, this, &TForm12::chooseRecording);
    connect(btlisten, &QPushButton::clicked, this, &TForm12::listen);
    connect(LbSpeedButton1, &QPushButton::clicked, this, [this] {
        numbers->importTextFile(
            fileTypeFilter(QStringLiteral("文本文件.txt|*.txt|文本文件.text|*.text|所有文件.*|*.*")));
    });
    // The Excel import happens in another feature window, so the target is set first to bring its
    // numbers back to this list.
    connect(LbSpeedButton3, &QPushButton::clicked, this, [this] {
        m_handover.setImportTarget(ImportTarget::Voice);
        m_handover.showFeature(Feature::Import);
    });
    connect(LbSpeedButton8, &QPushButton::clicked, this, [this] { m_handover.showFeature(Feature::AddressBook); });
    connect(LbSpeedButton9, &QPushButton::clicked, this,
        [this] { exportNumberList(m_context.dialogs(), numbers->text(), QStringLiteral("被叫号码")); });
    connect(LbSpeedButton10, &QPushButton::clicked, this, [this] { m_handover.showFeature(Feature::Phrases); });
    connect(m_send->send, &QPushButton::clicked, this, &TForm12::LbSpeedButton2Click);
    return page;
}

QWidget* TForm12::buildRecordsPage()
{
    records = new TaskRecordsPage(m_context,
        taskRecordsConfig(
            voiceRecordTitles(), voiceRecordFields(), voiceRecords, QStringLiteral("导出 excel"), voiceExportTitles()),
        this);
    connect(records, &TaskRecordsPage::taskChosen, this,
        [this](const QString& task, int count) { m_handover.openProgress(ProgressKind::Voice, task, count); });
    return records;
}

void TForm12::showPage(Page page)
{
    pages->setCurrentIndex(int(page));
    // Each visit to the records page resets the date range and queries again.
    if (page == Page::Records) {
        records->resetDates();
        records->query();
    }
}

RecordGridModel* TForm12::recordsModel() const
{
    return records->model();
}

TForm12::Page TForm12::currentPage() const
{
    return Page(pages->currentIndex());
}

void TForm12::chooseMode()
{
    // Only "录音文件" counts as recording; both synthesis modes give voiceMode(false), and the text
    // box is disabled only for a recording.
    const bool recording = RadioButton3->isChecked();
    mode->setText(voiceMode(recording));
    v_txt->setEnabled(!recording);
    recordingRow->setVisible(recording);
}

void TForm12::textChanged()
{
    const QString text = v_txt->toPlainText();
    const QString clean = normaliseVoiceText(text);
    // The count is written on the second pass, when the cleaned text comes back equal; the cursor
    // goes to the end because setPlainText resets it.
    if (clean != text) {
        v_txt->setPlainText(clean);
        v_txt->moveCursor(QTextCursor::End);
        return; // the change this makes comes back here
    }
    // Counts QString units, so a character outside the Basic Multilingual Plane counts as 2.
    zf->setText(QString::number(clean.size()));
}

void TForm12::chooseRecording()
{
    // Starts in the program's "声音文件" folder; a cancelled dialog returns an empty path and leaves
    // the field unchanged.
    const QString path = m_context.dialogs().openFile(QStringLiteral("浏览.."),
        fileTypeFilter(QStringLiteral("声音文件.wav|*.wav|声音文件.WAV|*.WAV|所有文件.*|*.*")),
        m_context.programFile(QStringLiteral("声音文件")));
    if (!path.isEmpty())
        v_file->setText(path);
}

void TForm12::listen()
{
    const QString path = v_file->text();
    // Without a chosen file the button does nothing.
    if (path.isEmpty())
        return;
    // The desktop's player for the file, without waiting for it.
    openExternally(QUrl::fromLocalFile(path));
}

} // namespace tandrel
