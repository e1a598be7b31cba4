// The call-back page of the voice window: the two numbers, the dial pad, the call and the
// countdown after it.
#include "client/core/appcontext.h"
#include "client/core/costsummary.h"
#include "client/voice/tform12.h"
#include "client/widgets/named.h"
#include "client/widgets/recordgridmodel.h"
#include "client/widgets/taskrecordspage.h"
#include "common/logging.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tandrel {

namespace {

// The introduction shown read-only under the call form, in the "intro" text box at the bottom of
// the page.
const char* const kCallIntro = "回拔业务功能简介：\n"
                               "点击“呼叫”后，系统先呼叫“您的号码”，您接听后再呼叫“对方号码”并接通双方。\n"
                               "拔号规则：固定电话 00 + 国家代码 + 区号 + 号码；"
                               "手机 00 + 国家代码 + 手机号码（不加 0）。例如 0086 21 12345678，0086 13800138000。";

} // namespace

// Builds the call-back page. Both number fields start as "0086" and take at most 30 characters.
// The hidden field ttmc holds "1" or "2" for the field the dial pad writes into. The hidden field
// onno holds the countdown's elapsed seconds. Timer11 drives that countdown once a call is placed.
QWidget* TForm12::buildCallPage()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(QStringLiteral("回拔电话"), page);
    auto* grid = new QGridLayout(group);

    from_tel = new QLineEdit(QStringLiteral("0086"), group);
    from_tel->setObjectName(QStringLiteral("from_tel"));
    to_tel = new QLineEdit(QStringLiteral("0086"), group);
    to_tel->setObjectName(QStringLiteral("to_tel"));
    // The event filter lets eventFilter see each field gain focus, which is how the pad learns its
    // target.
    for (QLineEdit* field : { from_tel, to_tel }) {
        field->setMaxLength(30);
        field->installEventFilter(this);
    }
    grid->addWidget(new QLabel(QStringLiteral("您的号码："), group), 0, 0);
    grid->addWidget(from_tel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("* 发起呼叫(免费)"), group), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("对方号码："), group), 1, 0);
    grid->addWidget(to_tel, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("* 接听的号码(免费)"), group), 1, 2);

    auto* pad = new QGridLayout;
    const QStringList keys = { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
        QStringLiteral("*"), QStringLiteral("0"), QStringLiteral("#") };
    // Three keys to a row: key i goes to row i/3, column i%3, so "*" (index 9) lands at row 3,
    // column 0 and "#" (index 11) at row 3, column 2.
    for (int i = 0; i < keys.size(); ++i) {
        auto* key = new QPushButton(keys[i], group);
        key->setObjectName(QStringLiteral("dial_") + keys[i]);
        // A click leaves the focus in the number being dialled; Tab still reaches each key.
        key->setFocusPolicy(Qt::TabFocus);
        key->setFixedWidth(44);
        pad->addWidget(key, i / 3, i % 3);
        // Each lambda keeps its own copy of the key's text, so the loop variable is not needed
        // after the loop.
        connect(key, &QPushButton::clicked, this, [this, k = keys[i]] { dial(k); });
    }
    grid->addLayout(pad, 2, 1);

    // Starting at "1" makes the pad write into the caller's number until the other field is
    // focused.
    ttmc = new QLineEdit(QStringLiteral("1"), group);
    ttmc->setObjectName(QStringLiteral("ttmc"));
    ttmc->hide();
    // Reset to "0" by placedCall for each new call, then set to the countdown's elapsed value on
    // each tick.
    onno = new QLineEdit(QStringLiteral("0"), group);
    onno->setObjectName(QStringLiteral("onno"));
    onno->hide();
    LbSpeedButton4 = new QPushButton(QStringLiteral("呼叫"), group);
    LbSpeedButton4->setObjectName(QStringLiteral("LbSpeedButton4"));
    grid->addWidget(LbSpeedButton4, 3, 1);
    // Hidden until a call is placed; placedCall shows it and Timer11Timer hides it when the
    // countdown ends.
    Label11 = new QLabel(QString::fromUtf8(CallCountdown::Caption), group);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->hide();
    grid->addWidget(Label11, 4, 1);
    v->addWidget(group);

    auto* intro
        = named(new QPlainTextEdit(QString::fromUtf8(kCallIntro), page), "intro", QStringLiteral("回拔业务功能简介"));
    intro->setReadOnly(true);
    v->addWidget(intro, 1);

    // Ticks every 1000 ms, but only placedCall starts it and only Timer11Timer stops it.
    Timer11 = new QTimer(this);
    Timer11->setObjectName(QStringLiteral("Timer11"));
    Timer11->setInterval(1000);
    connect(Timer11, &QTimer::timeout, this, &TForm12::Timer11Timer);
    connect(LbSpeedButton4, &QPushButton::clicked, this, &TForm12::LbSpeedButton4Click);
    return page;
}

// On FocusIn, this records in ttmc which number field was entered last ("1" for yours, "2" for the
// other). Every event is then handed on to the base filter, so nothing is consumed here.
bool TForm12::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == from_tel)
            ttmc->setText(QStringLiteral("1"));
        else if (watched == to_tel)
            ttmc->setText(QStringLiteral("2"));
    }
    return QWidget::eventFilter(watched, event);
}

// Appends the key to the field ttmc names: "1" picks from_tel and any other value picks to_tel.
// For example, with from_tel holding "0086", pressing "1" makes it "00861".
void TForm12::dial(const QString& key)
{
    QLineEdit* target = ttmc->text() == QLatin1String("1") ? from_tel : to_tel;
    target->setText(target->text() + key);
}

// A second click is ignored while a call job runs. The two numbers are checked against the money
// balance, and a refusal is shown with its caption. Then the cost is confirmed before anything is
// sent.
void TForm12::LbSpeedButton4Click()
{
    if (m_call.running())
        return;
    const AccountState& account = m_context.account();
    const CallCheck check = checkCall(from_tel->text(), to_tel->text(), account.decimal(AccountState::Money));
    if (!check.ok()) {
        m_context.dialogs().info(check.message, check.caption);
        return;
    }
    CostSummary summary;
    summary.what = QStringLiteral("回拨电话");
    summary.numbers = 2;
    summary.balance = account.value(AccountState::Money);
    summary.perMinute = true;
    if (!confirmCost(m_context, summary))
        return;
    // The worker lambda gets only these copied values plus pointers to the database and clock, so
    // it reads no widget and no account state on its thread.
    const QString url
        = callPageUrl(account.serviceHost(), account.uid(), account.pwd(), from_tel->text(), to_tel->text());
    const QString other = to_tel->text();
    const HttpOptions http = m_context.http();
    const QString uid = account.uid();
    Database* database = &m_context.database();
    // The button stays disabled until the finish callback re-enables it, whatever the outcome.
    LbSpeedButton4->setEnabled(false);
    m_call = m_context.jobs().run<CallOutcome>(
        this,
        [url, http, uid, other, database, clock = &m_context.clock()](Job&) {
            // The worker opens its own connection to the database for the length of placeCall.
            ThreadConnection connection(*database);
            return placeCall(*database, url, http, uid, other, *clock);
        },
        [this](const CallOutcome& outcome) {
            LbSpeedButton4->setEnabled(true);
            placedCall(outcome);
        });
}

// A call that was not placed shows its message and starts no countdown. A placed call starts the
// countdown from now, shows the caption and starts the timer. It warns if the task was not
// recorded, and it empties the record grid.
void TForm12::placedCall(const CallOutcome& outcome)
{
    if (!outcome.placed) {
        m_context.dialogs().info(outcome.message);
        return;
    }
    m_countdown.start(m_context.clock().now());
    onno->setText(QStringLiteral("0"));
    Label11->setText(QString::fromUtf8(CallCountdown::Caption));
    Label11->show();
    Timer11->start();
    if (!outcome.recorded)
        m_context.dialogs().info(unrecordedTaskMessage(outcome.taskNumber));
    // The record list shows nothing until it is listed again.
    records->model()->clear();
}

// Each tick asks the countdown for its label at the current time and copies the elapsed value into
// onno. An empty label ends the countdown: the label is hidden and the timer stopped.
void TForm12::Timer11Timer()
{
    const QString label = m_countdown.tick(m_context.clock().now());
    onno->setText(QString::number(m_countdown.elapsed()));
    if (label.isEmpty()) {
        Label11->hide();
        Timer11->stop();
        return;
    }
    Label11->setText(label);
}

} // namespace tandrel
