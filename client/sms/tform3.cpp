#include "client/sms/tform3.h"

#include "client/widgets/framedrag.h"

#include "client/core/appcontext.h"
#include "client/core/costsummary.h"
#include "client/core/handover.h"
#include "client/numbers/numberexport.h"
#include "client/numbers/numberlist.h"
#include "client/numbers/numberlistwidget.h"
#include "client/numbers/optoutlist.h"
#include "client/service/reply.h"
#include "client/sheets/sheetcolumns.h"
#include "client/sms/messagetext.h"
#include "client/sms/noticeloader.h"
#include "client/store/database.h"
#include "client/widgets/named.h"
#include "common/logging.h"
#include "common/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyleHints>
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace tandrel {

namespace {

// A send job's reports, handed to the window's thread.
class PostingSink : public SendSink {
public:
    PostingSink(const Job& job, QPlainTextEdit* log, NumberListWidget* numbers, AccountState& account, QString sent)
        : m_job(job)
        , m_log(log)
        , m_numbers(numbers)
        , m_account(account)
        , m_sent(std::move(sent))
    { }
    void log(const QString& line) override
    {
        m_job.post([log = m_log, line] { log->appendPlainText(line); });
    }
    void setBalance(const QString& balance) override
    {
        m_job.post([account = &m_account, balance] { account->set(AccountState::Money, balance); });
    }
    void clearNumbers() override
    {
        m_job.post([numbers = m_numbers] { numbers->clearNumbers(); });
    }
    void keepNumbers(const QString& kept) override
    {
        // The numbers the job started from give way to those it did not post; numbers added
        // meanwhile stay after them. A list the user has changed otherwise is left as it is.
        m_job.post([numbers = m_numbers, sent = m_sent, kept] {
            const QString now = numbers->text();
            if (!now.startsWith(sent))
                return;
            const QString added = now.mid(sent.size());
            numbers->setText(kept.isEmpty() || added.isEmpty() || added.startsWith(QLatin1Char('\n'))
                    ? kept + added
                    : kept + QLatin1Char('\n') + added);
        });
    }

private:
    const Job& m_job;
    QPlainTextEdit* m_log;
    NumberListWidget* m_numbers;
    AccountState& m_account;
    QString m_sent; // the list's text when the job started
};

QLineEdit* readOnlyField(const QString& text, const char* name, QLabel* label, QWidget* parent)
{
    auto* field = counter(labelled(new QLineEdit(text, parent), name, label));
    field->setMaximumWidth(70);
    return field;
}

} // namespace

TForm3::TForm3(AppContext& context, HandOver& handover, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_handover(handover)
    , m_sendNotice(context)
{
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("发送短信"));
    handover.acceptNumbers(NumberTarget::Sms, this, [this](const QStringList& lines) { appendNumbers(lines); });
    handover.acceptText(TextTarget::Sms, this, [this](const QString& text) { setMessageText(text); });
    handover.acceptSheetColumns(NumberTarget::Sms, this, [this](std::shared_ptr<const SheetColumns> columns) {
        m_sheet = std::move(columns);
        refreshFields();
    });
    connect(this, &TForm3::shown, this, &TForm3::loadNotices);

    // Where the window is smaller than its controls need the page scrolls instead of squeezing
    // them; the send button and the last line of the send log stand below it, always in sight.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = named(new QScrollArea(this), "pageScroll", QStringLiteral("发送短信"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("page"));
    scroll->setWidget(page);

    auto* layout = new QHBoxLayout(page);
    // Narrow margins: at 800 by 600 the whole page stands above the send bar without scrolling.
    layout->setContentsMargins(6, 2, 6, 0);
    auto* left = new QVBoxLayout;
    auto* noticeHead = new QHBoxLayout;
    auto* noticeLabel = new QLabel(QStringLiteral(" 最新消息"), page);
    noticeHead->addWidget(noticeLabel);
    noticeHead->addStretch();
    Label16 = named(new QPushButton(QStringLiteral(" [ 刷新 ]"), page), "Label16");
    Label16->setFlat(true);
    noticeHead->addWidget(Label16);
    left->addLayout(noticeHead);
    info = labelled(new QPlainTextEdit(page), "info", noticeLabel);
    info->setReadOnly(true);
    info->setTabChangesFocus(true);
    left->addWidget(info, 1);
    left->addWidget(buildAccountBox(page));
    layout->addLayout(left, 1);
    layout->addWidget(buildMessageArea(page), 3);
    outer->addWidget(buildSendBar());

    bindAccount();
    showTimedControls(m_context.account().timedAllowed());
    // A store that keeps refusing the waiting records is told here, once, and again when they are in.
    SpoolMover& mover = m_context.spoolMover();
    if (!mover.notice().isEmpty())
        sendstatus->setText(mover.notice());
    connect(&mover, &SpoolMover::noticeChanged, this, [this](const QString& text) { sendstatus->setText(text); });
}

TForm3::~TForm3()
{
    // Leaving the program during a job ends it after the batch in flight, which is recorded; the
    // program's end waits for it.
    m_send.cancel();
}

QWidget* TForm3::buildAccountBox(QWidget* page)
{
    auto* box = new QGroupBox(QStringLiteral("帐户信息"), page);
    auto* grid = new QGridLayout(box);
    auto addRow = [&](int row, const QString& caption, QLabel*& label, const char* name, const QString& initial,
                      const QString& unit) {
        grid->addWidget(new QLabel(caption, box), row, 0);
        label = named(new QLabel(initial, box), name);
        grid->addWidget(label, row, 1);
        if (!unit.isEmpty())
            grid->addWidget(new QLabel(unit, box), row, 2);
    };
    addRow(0, QStringLiteral("帐号："), uid, "uid", QStringLiteral("Guest"), QString());
    addRow(1, QStringLiteral("余额："), money, "money", QStringLiteral("000000.00"), QStringLiteral("元"));
    addRow(2, QStringLiteral("短信："), dj, "dj", QStringLiteral("0.1"), QStringLiteral("元/条"));
    addRow(3, QStringLiteral("彩信："), cdj, "cdj", QStringLiteral("0.3"), QStringLiteral("元/条"));
    addRow(4, QStringLiteral("语音："), vdj, "vdj", QStringLiteral("0.2"), QStringLiteral("元/分钟"));
    addRow(5, QStringLiteral("传真："), fdj, "fdj", QStringLiteral("0.3"), QStringLiteral("元/分钟"));
    Label26 = named(new QPushButton(QStringLiteral(" [ 刷新余额 ]"), box), "Label26");
    Label26->setFlat(true);
    grid->addWidget(Label26, 6, 0, 1, 3);
    connect(Label26, &QPushButton::clicked, this, [this] { m_handover.refreshBalance(); });
    return box;
}

QWidget* TForm3::buildMessageArea(QWidget* page)
{
    auto* area = new QWidget(page);
    auto* v = new QVBoxLayout(area);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);

    auto* txtLabel = new QLabel(QStringLiteral("短信内容 "), area);
    v->addWidget(txtLabel);
    txt = labelled(new QPlainTextEdit(area), "txt", txtLabel);
    // Tab moves on: the cleaning would remove a tab character anyway.
    txt->setTabChangesFocus(true);
    // Two lines at the least, so that every row of the page keeps in sight on a small screen.
    txt->setMinimumHeight(txt->fontMetrics().lineSpacing() * 2 + 10);
    txt->setMaximumHeight(110);
    v->addWidget(txt);

    // The measure in two rows, so that the page keeps to the width of a restored main window.
    auto* measureRow = new QHBoxLayout;
    measureRow->addWidget(new QLabel(QStringLiteral("移动/联通"), area));
    maxsmstxt = named(new QLabel(QStringLiteral("60"), area), "maxsmstxt");
    measureRow->addWidget(maxsmstxt);
    Label15 = named(new QLabel(QStringLiteral("个字计费，长短信按67个字计费"), area), "Label15");
    measureRow->addWidget(Label15);
    measureRow->addStretch();
    StaticText1 = named(new QPushButton(QStringLiteral("了解违规关键字!"), area), "StaticText1");
    StaticText1->setFlat(true);
    measureRow->addWidget(StaticText1);
    v->addLayout(measureRow);
    auto* partsRow = new QHBoxLayout;
    auto* partsLabel = new QLabel(QStringLiteral("将分成"), area);
    partsRow->addWidget(partsLabel);
    sendno = readOnlyField(QStringLiteral("1"), "sendno", partsLabel, area);
    partsRow->addWidget(sendno);
    partsRow->addWidget(new QLabel(QStringLiteral("条发送"), area));
    partsRow->addSpacing(12);
    auto* zfLabel = new QLabel(QStringLiteral("字符数："), area);
    partsRow->addWidget(zfLabel);
    zf = readOnlyField(QStringLiteral("0"), "zf", zfLabel, area);
    partsRow->addWidget(zf);
    // What a number without a value for a field its text names gets (insert them under 插入字段):
    // a fallback text per field.
    auto* fallbackRow = partsRow;
    fallbackRow->addSpacing(12);
    auto* fallbackLabel = new QLabel(QStringLiteral("缺少字段内容时填入："), area);
    fallbackRow->addWidget(fallbackLabel);
    fallbackfield = named(new QComboBox(area), "fallbackfield", QStringLiteral("缺少内容的字段"));
    fallbackRow->addWidget(fallbackfield);
    fallbacktxt = labelled(new QLineEdit(area), "fallbacktxt", fallbackLabel);
    fallbackRow->addWidget(fallbacktxt);
    connect(fallbackfield, &QComboBox::currentTextChanged, this,
        [this](const QString& field) { fallbacktxt->setText(m_fallbacks.value(field)); });
    connect(fallbacktxt, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!fallbackfield->currentText().isEmpty())
            m_fallbacks.insert(fallbackfield->currentText(), text);
    });
    partsRow->addStretch();
    v->addLayout(partsRow);
    // The fields a text can name (插入字段) and the other choice for a number without a value for
    // one: it is left out. A row of their own, so that the time row stays within a small screen.
    auto* fieldRow = new QHBoxLayout;
    btfield = named(new QPushButton(QStringLiteral("插入字段"), area), "btfield");
    auto* fieldMenu = new QMenu(btfield);
    fieldMenu->setObjectName(QStringLiteral("fieldMenu"));
    btfield->setMenu(fieldMenu);
    fieldRow->addWidget(btfield);
    chkskip = named(new QCheckBox(QStringLiteral("缺少字段内容的号码不发送"), area), "chkskip");
    fieldRow->addWidget(chkskip);
    fieldRow->addStretch();
    v->addLayout(fieldRow);

    // The time controls; "插入短语" follows them and moves to the row's left end while they are hidden.
    auto* timeRow = new QHBoxLayout;
    chk1 = named(new QCheckBox(QStringLiteral("定时短信"), area), "chk1");
    auto* day = new QLabel(QStringLiteral("日"), area);
    auto* hour = new QLabel(QStringLiteral("时"), area);
    auto* minute = new QLabel(QStringLiteral("分"), area);
    t_date = labelled(new QDateEdit(area), "t_date", day);
    t_date->setCalendarPopup(true);
    t_date->setDate(m_context.clock().now().date()); // a date picker shows today until one is chosen
    t_hh = labelled(new QComboBox(area), "t_hh", hour);
    for (int h = 0; h < 24; ++h)
        t_hh->addItem(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
    t_mm = labelled(new QComboBox(area), "t_mm", minute);
    for (QWidget* w : { static_cast<QWidget*>(t_date), static_cast<QWidget*>(t_hh), static_cast<QWidget*>(t_mm) })
        w->setEnabled(false);
    auto* hint = new QLabel(QStringLiteral("提示：不勾选 为立即发送"), area);
    m_timedControls = { chk1, t_date, day, t_hh, hour, t_mm, minute, hint };
    for (QWidget* w : m_timedControls)
        timeRow->addWidget(w);
    btfdy = named(new QPushButton(QStringLiteral("插入短语"), area), "btfdy");
    timeRow->addWidget(btfdy);
    timeRow->addStretch();
    v->addLayout(timeRow);

    // The send log stands beside the number list while it is open, so that the numbers, the send
    // button and what became of the send are in sight together.
    auto* listAndLog = named(new QSplitter(Qt::Horizontal, area), "listAndLog");
    listAndLog->setChildrenCollapsible(false);
    numbers = new NumberListWidget(m_context.dialogs(), NumberListConfig(), listAndLog);
    LbSpeedButton2 = numbers->addAction(QStringLiteral("LbSpeedButton2"), QStringLiteral("文本中提取"));
    LbSpeedButton1 = numbers->addAction(QStringLiteral("LbSpeedButton1"), QStringLiteral("从名片夹提取"));
    LbSpeedButton3 = numbers->addAction(QStringLiteral("LbSpeedButton3"), QStringLiteral("Excel 中提取"));
    LbSpeedButton8 = numbers->addAction(QStringLiteral("LbSpeedButton8"), QStringLiteral("导出号码"));
    listAndLog->addWidget(numbers);
    listAndLog->addWidget(buildLogPanel(listAndLog));
    listAndLog->setStretchFactor(0, 3);
    listAndLog->setStretchFactor(1, 2);
    v->addWidget(listAndLog, 1);

    refreshFields();
    // A list emptied is no longer the sheet's: the address book's fields come back.
    connect(numbers, &NumberListWidget::countChanged, this, [this](int count) {
        if (count == 0 && m_sheet) {
            m_sheet.reset();
            refreshFields();
        }
    });
    connect(txt, &QPlainTextEdit::textChanged, this, &TForm3::txtChange);
    txt->installEventFilter(this);
    connect(chk1, &QCheckBox::clicked, this, &TForm3::chk1Click);
    connect(StaticText1, &QPushButton::clicked, this, &TForm3::openKeywordNotice);
    connect(Label16, &QPushButton::clicked, this, [this] {
        clearNotices();
        emit shown();
    });
    connect(LbSpeedButton2, &QPushButton::clicked, this, [this] { numbers->importTextFile(); });
    connect(LbSpeedButton1, &QPushButton::clicked, this, [this] { m_handover.showFeature(Feature::AddressBook); });
    connect(btfdy, &QPushButton::clicked, this, [this] { m_handover.showFeature(Feature::Phrases); });
    connect(LbSpeedButton3, &QPushButton::clicked, this, [this] {
        m_handover.setImportTarget(ImportTarget::Sms);
        m_handover.showFeature(Feature::Import);
    });
    connect(LbSpeedButton8, &QPushButton::clicked, this, [this] {
        numbers->finishCount(); // a file or sorted copy still going in is exported whole
        exportNumberList(m_context.dialogs(), numbers->text(), QStringLiteral("手机号码"), m_context.programFolder());
    });
    return area;
}

QWidget* TForm3::buildSendBar()
{
    auto* bar = named(new QFrame(this), "sendBar");
    bar->setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(9, 4, 9, 6);
    sendstatus = named(new QLabel(bar), "sendstatus");
    sendstatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(sendstatus, 1);
    btsend = named(new QPushButton(QStringLiteral("发送短信(&G)"), bar), "btsend");
    row->addWidget(btsend);
    connect(btsend, &QPushButton::clicked, this, &TForm3::send);
    // The status line repeats the log's last line, and keeps it when the log is closed.
    connect(sendlog, &QPlainTextEdit::textChanged, this, [this] {
        const QString last = sendlog->document()->lastBlock().text().trimmed();
        if (!last.isEmpty())
            sendstatus->setText(last);
    });
    return bar;
}

QWidget* TForm3::buildLogPanel(QWidget* page)
{
    Panel2 = named(new QFrame(page), "Panel2");
    Panel2->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(Panel2);
    sendlog = named(new QPlainTextEdit(Panel2), "sendlog", QStringLiteral("发送情况"));
    sendlog->setReadOnly(true);
    sendlog->setTabChangesFocus(true);
    v->addWidget(sendlog);
    LbSpeedButton4 = named(new QPushButton(QStringLiteral("关闭消息！"), Panel2), "LbSpeedButton4");
    v->addWidget(LbSpeedButton4, 0, Qt::AlignRight);
    Panel2->installEventFilter(this);
    // The log panel drags the window as its title bar would, once the pressed mouse moves (a double
    // click still closes it).
    (new FrameDrag(this))->addHandle(Panel2, FrameDrag::Start::AfterMove);
    Panel2->hide();
    connect(LbSpeedButton4, &QPushButton::clicked, this, &TForm3::closeLog);
    return Panel2;
}

void TForm3::bindAccount()
{
    AccountState& account = m_context.account();
    const QList<QPair<const char*, QLabel*>> labels = { { AccountState::Uid, uid }, { AccountState::Money, money },
        { AccountState::SmsPrice, dj }, { AccountState::MmsPrice, cdj }, { AccountState::VoicePrice, vdj },
        { AccountState::FaxPrice, fdj }, { AccountState::MaxSmsTxt, maxsmstxt } };
    connect(&account, &AccountState::changed, this, [this, labels](const QString& name, const QString& value) {
        if (name == QLatin1String(AccountState::TimedAllowed)) {
            showTimedControls(value == QLatin1String("true"));
            return;
        }
        if (name == QLatin1String(AccountState::Money))
            m_balance = value;
        else if (name == QLatin1String(AccountState::SmsPrice))
            m_price = value;
        for (const auto& [key, label] : labels) {
            if (name == QLatin1String(key))
                label->setText(value);
        }
    });
}

QString TForm3::messageText() const
{
    return cleanMessageText(txt->toPlainText());
}

void TForm3::setMessageText(const QString& text)
{
    txt->setPlainText(cleanMessageText(text));
}

void TForm3::appendNotice(const QString& text)
{
    info->appendPlainText(text);
}

void TForm3::clearNotices()
{
    info->clear();
}

void TForm3::loadNotices()
{
    clearNotices();
    m_notices.cancel();
    const load_http_new_Thread loader(m_context.account().serviceHost(), m_context.http(), m_context.clock());
    m_notices = m_context.jobs().run<std::optional<QString>>(
        this, [loader](Job& job) { return loader(job); },
        [this](const std::optional<QString>& text) {
            if (text)
                appendNotice(*text);
        });
}

QString TForm3::notices() const
{
    return info->toPlainText();
}

QString TForm3::sendLog() const
{
    return sendlog->toPlainText();
}

void TForm3::appendNumbers(const QStringList& list)
{
    numbers->appendLines(list);
}

void TForm3::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from minimised is not shown anew: the notices are loaded when the window
    // itself is shown, not each time the desktop brings it back.
    if (event->spontaneous())
        return;
    clearNotices();
    emit shown();
}

void TForm3::txtChange()
{
    // The editor keeps what is typed, a space at the end included, so that the next word does not
    // run into the last one; what is counted is the text as it goes out.
    measure(cleanMessageText(txt->toPlainText()));
}

void TForm3::showCleanedText()
{
    const QString text = txt->toPlainText();
    const QString cleaned = cleanMessageText(text);
    if (cleaned == text)
        return;
    const int caret = cleanedCaretPosition(text, txt->textCursor().position());
    QTextCursor all(txt->document());
    all.select(QTextCursor::Document);
    all.insertText(cleaned);
    QTextCursor at = txt->textCursor();
    at.setPosition(qMin(caret, int(cleaned.size())));
    txt->setTextCursor(at);
}

void TForm3::measure(const QString& cleaned)
{
    const AccountState& account = m_context.account();
    const MessageMeasure m = measureMessage(cleaned, account.maxSmsLen(), account.value(AccountState::MaxSmsLen));
    m_characters = m.characters;
    m_parts = m.parts;
    zf->setText(QString::number(m.characters));
    maxsmstxt->setText(m.partSizeText);
    if (m.note)
        Label15->setText(*m.note);
    sendno->setText(QString::number(m.parts));
}

void TForm3::showTimedControls(bool visible)
{
    for (QWidget* w : m_timedControls)
        w->setVisible(visible);
}

void TForm3::chk1Click(bool checked)
{
    if (checked) {
        t_date->setDate(m_context.clock().now().date());
        t_mm->clear();
        for (int m = 0; m < 60; ++m)
            t_mm->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
        t_mm->setCurrentIndex(0);
        t_hh->setCurrentIndex(12);
    }
    for (QWidget* w : { static_cast<QWidget*>(t_date), static_cast<QWidget*>(t_hh), static_cast<QWidget*>(t_mm) })
        w->setEnabled(checked);
}

SendInput TForm3::sendInput() const
{
    const AccountState& account = m_context.account();
    SendInput in;
    in.numbers = numbers->text();
    in.message = cleanMessageText(txt->toPlainText());
    in.count = QString::number(numbers->count());
    in.parts = QString::number(m_parts);
    in.balance = m_balance;
    in.price = m_price;
    in.scheduled = chk1->isChecked() && account.timedAllowed();
    in.date = t_date->date();
    in.hour = t_hh->currentText();
    in.minute = t_mm->currentText();
    in.uid = account.uid();
    in.pwd = account.pwd();
    in.serviceHost = account.serviceHost();
    in.personal.enabled = true;
    in.personal.render.missing = chkskip->isChecked() ? MissingField::Skip : MissingField::Fallback;
    in.personal.render.fallback = m_fallbacks;
    if (m_sheet)
        in.personal.sheet = std::make_shared<FieldTable>(m_sheet);
    in.personal.render.maxLength = account.maxSmsLen();
    in.personal.render.maxLengthText = account.value(AccountState::MaxSmsLen);
    return in;
}

namespace {

// The numbers of a send's list by the send job's own rule (quotes dropped, the list's split rule)
// with those on the user's opt-out list left out; nothing when the list could not be read.
std::optional<optout::OptOutSet::Filtered> withoutListed(QSqlDatabase db, const QString& uid, QString numbers)
{
    QString error;
    const std::optional<optout::OptOutSet> listed = optout::OptOutSet::load(db, trimmed(uid), &error);
    if (!listed) {
        qCWarning(lcSms) << "opt-out list not read for the cost summary:" << error;
        return std::nullopt;
    }
    optout::OptOutSet::Filtered filtered;
    if (listed->size() == 0)
        return filtered;
    numbers.remove(QLatin1Char('\''));
    return listed->leaveOut(splitNumberList(numbers));
}

} // namespace

void TForm3::send()
{
    if (sending())
        return;
    showCleanedText();
    numbers->finishCount();
    const AccountState& account = m_context.account();
    const SendInput input = sendInput();
    CostSummary cost;
    cost.what = QStringLiteral("短信");
    cost.numbers = numbers->count();
    cost.billed = qint64(numbers->count()) * m_parts;
    cost.price = m_price;
    cost.balance = m_balance;
    // Whether the send button has the focus: it goes to the send log while the send runs, and back
    // to the button when the send ends or does not go ahead.
    m_sendHadFocus = btsend->hasFocus();
    if (hasPlaceholders(input.message, fieldNames())) {
        // Each text has its own length: the preview tells them in place of the long-message question.
        // The texts are made on a job (the address book is read there); the send goes on from its end.
        // With the cost summary on, the numbers on the opt-out list are left out there too, so that
        // the preview and the summary count what goes out.
        btsend->setEnabled(false);
        Database& database = m_context.database();
        m_preview = m_context.jobs().run<PersonalPreview>(
            this,
            [&database, input, names = fieldNames(), sheet = m_sheet, price = m_price.toDouble(),
                listed = costSummaryEnabled(m_context.settings())](Job&) {
                ThreadConnection connection(database);
                return personalPreview(database.connection(), input, names, sheet, price, listed);
            },
            [this, cost](const PersonalPreview& preview) mutable {
                if (!preview.ok) {
                    sendDeclined();
                    m_context.dialogs().message(QStringLiteral("无法读取通讯录，个性短信未发送。"),
                        QStringLiteral("个性短信"), Dialogs::Icon::Warning);
                    return;
                }
                cost.numbers = preview.messages;
                cost.billed = preview.parts;
                cost.leftOut = preview.leftOut;
                // Every number listed: the summary says so, with nothing to preview.
                const bool go = preview.allListed
                    ? confirmCost(m_context, cost)
                    : m_context.dialogs().confirm(preview.text, QStringLiteral("个性短信预览"), Dialogs::Buttons::YesNo)
                        && confirmCost(m_context, cost);
                if (go)
                    startSend();
                else
                    sendDeclined();
            });
        return;
    }
    if (m_characters > account.maxSmsLen()) {
        const qint64 total = qint64(numbers->count()) * m_parts;
        const QString question = QStringLiteral("短信内容超过 ") + account.value(AccountState::MaxSmsLen)
            + QStringLiteral(" 个字符，将按 ") + QString::number(numbers->count()) + QStringLiteral(" x ")
            + QString::number(m_parts) + QStringLiteral(" =") + QString::number(total)
            + QStringLiteral("条发送和计费。  确认继续发送吗？");
        if (!m_context.dialogs().confirm(question, QStringLiteral("长短信提醒")))
            return;
    }
    // The button keeps its focus while the listed numbers are counted (a click meanwhile does
    // nothing); the window shows it is busy.
    setCursor(Qt::BusyCursor);
    m_costCheck = confirmCostLeavingOut(
        m_context, this, cost,
        [uid = input.uid, list = input.numbers](QSqlDatabase db) -> std::optional<qint64> {
            const auto filtered = withoutListed(db, uid, list);
            return filtered ? std::optional<qint64>(filtered->left) : std::nullopt;
        },
        [this](bool go) {
            unsetCursor();
            if (go)
                startSend();
            else
                sendDeclined();
        });
}

void TForm3::sendDeclined()
{
    btsend->setEnabled(true);
    if (m_sendHadFocus)
        btsend->setFocus(Qt::OtherFocusReason);
    m_sendHadFocus = false;
}

void TForm3::startSend()
{
    sendlog->clear();
    Panel2->show();
    // The send button is disabled while the send runs; its focus stays on the page (in the log)
    // instead of moving on to the feature bar, and comes back to the button at the end.
    if (m_sendHadFocus)
        sendlog->setFocus(Qt::OtherFocusReason);
    btsend->setEnabled(false);
    LbSpeedButton4->setEnabled(false);
    m_sendNotice.started();
    emit sendStarted();

    SendOptions options;
    options.http = m_context.http();
    if (m_sendOptions)
        options = *m_sendOptions;
    // The reports go through the job to this window, so none arrives once the window is gone.
    Database& database = m_context.database();
    Clock& clock = m_context.clock();
    AccountState* state = &m_context.account();
    m_send = m_context.jobs().run<SendResult>(
        this,
        [input = sendInput(), &database, &clock, options, log = sendlog, list = numbers, state](Job& job) {
            ThreadConnection connection(database);
            PostingSink sink(job, log, list, *state, input.numbers);
            SendJob send(input, database, clock, sink, options);
            return send.run(job);
        },
        [this](const SendResult& result) { jobEnded(result); });
}

PersonalPreview TForm3::personalPreview(QSqlDatabase db, const SendInput& input, const QStringList& fieldNames,
    const std::shared_ptr<const SheetColumns>& sheet, double price, bool leaveOutListed)
{
    constexpr int kShown = 5;
    PersonalPreview preview;
    FieldTable book(fieldNames);
    QString error;
    if (input.personal.sheet) {
        book = FieldTable(sheet);
    } else if (!loadAddressBook(db, input.uid, book, &error)) {
        qCWarning(lcSms) << "personal preview: the address book could not be read:" << error;
        return preview;
    }
    // The totals over the whole list without a string per number; the first numbers in full.
    QString list = input.numbers;
    list.remove(QLatin1Char(' '));
    list.remove(QLatin1Char('\''));
    if (leaveOutListed) {
        // As the send job leaves them out: the rest joined by commas.
        if (const auto filtered = withoutListed(db, input.uid, list); filtered && filtered->left > 0) {
            preview.leftOut = filtered->left;
            preview.allListed = filtered->kept.isEmpty();
            list = filtered->kept.join(QLatin1Char(','));
        }
    }
    const ListRendering all = renderList(input.message, list, book, input.personal.render);
    QStringList numbers;
    FieldReader entries(list, QLatin1Char(','));
    QStringView entry;
    while (numbers.size() < kShown && entries.next(entry)) {
        entry = trimmedView(entry);
        if (entry.size() >= 10 && entry.size() <= 12)
            numbers << entry.toString();
    }
    const Rendering first = renderMessages(input.message, numbers, book, input.personal.render);
    QString text = QStringLiteral("前 %1 条短信：\n").arg(qMin(kShown, int(numbers.size())));
    for (const QString& number : numbers.mid(0, kShown)) {
        const MessageGroup* group = nullptr;
        for (const MessageGroup& g : first.groups)
            if (g.numbers.contains(number))
                group = &g;
        if (group)
            text += QStringLiteral("%1：%2（%3 字，计费 %4 条）\n")
                        .arg(number, group->text)
                        .arg(group->measure.characters)
                        .arg(group->measure.parts);
        else
            text += QStringLiteral("%1：缺少字段内容，不发送\n").arg(number);
    }
    text += QStringLiteral("\n共 %1 个号码，%2 种内容，共 %3 字，计费 %4 条，预计消费 %5 元。")
                .arg(all.messages)
                .arg(all.texts.size())
                .arg(all.characters)
                .arg(all.parts)
                .arg(AccountState::shortDecimal(price * double(all.parts)));
    if (!all.skipped.isEmpty())
        text += QLatin1Char('\n') + SendJob::skippedLine(int(all.skipped.size()));
    if (preview.leftOut > 0)
        text += QLatin1Char('\n') + optout::leftOutText(int(preview.leftOut));
    text += QStringLiteral("\n\n确认发送吗？");
    preview.ok = true;
    preview.text = text;
    preview.messages = all.messages;
    preview.parts = all.parts;
    return preview;
}

QStringList TForm3::fieldNames() const
{
    if (m_sheet)
        return m_sheet->titles();
    QStringList names;
    for (const AddressBookField& field : addressBookFields())
        names << field.name;
    return names;
}

void TForm3::refreshFields()
{
    const QStringList names = fieldNames();
    QMenu* menu = btfield->menu();
    menu->clear();
    for (const QString& name : names) {
        const QString placeholder = placeholderOf(name);
        menu->addAction(placeholder, this, [this, placeholder] {
            txt->insertPlainText(placeholder);
            txt->setFocus();
        });
    }
    const QString current = fallbackfield->currentText();
    const QSignalBlocker quiet(fallbackfield);
    fallbackfield->clear();
    fallbackfield->addItems(names);
    fallbackfield->setCurrentIndex(qMax(0, int(names.indexOf(current))));
    fallbacktxt->setText(m_fallbacks.value(fallbackfield->currentText()));
}

void TForm3::jobEnded(const SendResult&)
{
    Panel2->show();
    LbSpeedButton4->setEnabled(true);
    btsend->setEnabled(true);
    QWidget* focus = window()->focusWidget();
    if (m_sendHadFocus && (!focus || focus == sendlog))
        btsend->setFocus(Qt::OtherFocusReason);
    m_sendHadFocus = false;
    m_sendNotice.ended(this, QStringLiteral("发送短信"), QStringLiteral("短信发送已结束：") + sendstatus->text());
    emit sendFinished();
}

void TForm3::closeLog()
{
    Panel2->hide();
    sendlog->clear();
}

bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the text shows it as it will go out; a menu opened over it (its own, or the field
    // menu) is not leaving.
    if (watched == txt && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        showCleanedText();
    if (watched == Panel2 && event->type() == QEvent::MouseButtonDblClick) {
        closeLog();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm3::openKeywordNotice()
{
    // The notice file is not the client's own; when it is missing nothing happens.
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("keyword.txt"));
    if (QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace tandrel
