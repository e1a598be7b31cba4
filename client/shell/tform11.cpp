/*
 * Builds the registration window and sends a new account to the service. The constructor lays out
 * two groups of length-limited fields, a hidden label for the agent code set by setAgentcode, and
 * the register and close buttons. registerAccount collects the fields into a RegistrationForm,
 * lets checkRegistration report the first problem and the field to focus, stops when no service
 * host is set, and otherwise sends the form as a background job held in m_request. showOutcome
 * then shows the reply and, on success, fills the login window and closes; hiding the window
 * cancels a request still waiting.
 */
#include "client/shell/tform11.h"

#include "client/core/appcontext.h"
#include "client/shell/login.h"
#include "client/shell/registration.h"
#include "client/shell/tform1.h"
#include "client/shell/windowhub.h"
#include "client/widgets/dialogkeys.h"
#include "client/widgets/named.h"
#include "common/text.h"

#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tandrel {
namespace {

// A named line edit whose text can be no longer than limit characters.
QLineEdit* field(QWidget* parent, const char* name, int limit)
{
    auto* e = named(new QLineEdit(parent), name);
    e->setMaxLength(limit);
    return e;
}

} // namespace

TForm11::TForm11(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm11"));
    setWindowTitle(QStringLiteral("注册账号"));
    // Qt::Dialog keeps it a separate window even with a parent; openRegistration makes it
    // application modal.
    setWindowFlags(Qt::Dialog);

    auto* basic = new QGroupBox(QStringLiteral("基本信息"), this);
    auto* basicForm = new QFormLayout(basic);
    auid = field(basic, "auid", 20);
    apwd = field(basic, "apwd", 20);
    apwd->setEchoMode(QLineEdit::Password);
    arpwd = field(basic, "arpwd", 20);
    arpwd->setEchoMode(QLineEdit::Password);
    basicForm->addRow(QStringLiteral("登陆账号："), auid);
    basicForm->addRow(QStringLiteral("登录密码："), apwd);
    basicForm->addRow(QStringLiteral("重输密码："), arpwd);

    auto* contact = new QGroupBox(QStringLiteral("联系信息"), this);
    auto* contactForm = new QFormLayout(contact);
    coname = field(contact, "coname", 100);
    linkman = field(contact, "linkman", 50);
    tel = field(contact, "tel", 50);
    mob = field(contact, "mob", 50);
    // Digits only; Backspace and the other editing keys keep working.
    mob->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), mob));
    addr = field(contact, "addr", 500);
    email = field(contact, "email", 200);
    contactForm->addRow(QStringLiteral("公司名称："), coname);
    contactForm->addRow(QStringLiteral("联系人："), linkman);
    contactForm->addRow(QStringLiteral("电话："), tel);
    contactForm->addRow(QStringLiteral("手机："), mob);
    contactForm->addRow(QStringLiteral("地址："), addr);
    contactForm->addRow(QStringLiteral("邮箱："), email);

    agentcode = new QLabel(this);
    agentcode->setObjectName(QStringLiteral("agentcode"));
    // Never shown; its text only travels with the form.
    agentcode->hide();

    LbSpeedButton1
        = named(new QPushButton(QStringLiteral("注 册(&R)"), this), "LbSpeedButton1", QStringLiteral("注册"));
    LbSpeedButton2 = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "LbSpeedButton2", QStringLiteral("关闭"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(LbSpeedButton1);
    buttons->addWidget(LbSpeedButton2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(basic);
    layout->addWidget(contact);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // As tall as its rows: no empty band in or under the groups.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // 360 wide and exactly as tall as the layout asks.
    resize(360, sizeHint().height());

    connect(LbSpeedButton1, &QPushButton::clicked, this, &TForm11::registerAccount);
    connect(LbSpeedButton2, &QPushButton::clicked, this, &QWidget::close);
    // As in a dialog: Enter in a field registers, Escape closes.
    dialogKeys(this, [this] { LbSpeedButton1->click(); });
}

void TForm11::setAgentcode(const QString& code)
{
    agentcode->setText(code);
}

void TForm11::registerAccount()
{
    // A second press while a registration is being sent does nothing.
    if (m_request.running())
        return;
    RegistrationForm form;
    form.uid = auid->text();
    form.pwd = apwd->text();
    form.repeat = arpwd->text();
    form.company = coname->text();
    form.contact = linkman->text();
    form.tel = tel->text();
    form.mobile = mob->text();
    form.address = addr->text();
    form.email = email->text();
    form.agentcode = agentcode->text();

    Dialogs& dialogs = m_context.dialogs();
    // checkRegistration returns a problem only when a field fails; its focus names the field to go
    // back to.
    if (const auto problem = checkRegistration(form)) {
        // A plain box: the program's title as caption, no icon.
        dialogs.message(
            problem->message, QGuiApplication::applicationDisplayName(), Dialogs::Icon::None, Dialogs::Buttons::Ok);
        // auid is the default in case the reported field is none of those handled below.
        QLineEdit* focus = auid;
        switch (problem->focus) {
        case RegistrationField::Uid:
            focus = auid;
            break;
        case RegistrationField::Pwd:
            focus = apwd;
            break;
        case RegistrationField::Repeat:
            focus = arpwd;
            break;
        case RegistrationField::Contact:
            focus = linkman;
            break;
        case RegistrationField::Mobile:
            focus = mob;
            break;
        }
        focus->setFocus();
        return;
    }
    // The service host is checked after the form itself, so mistakes in the fields are reported
    // first.
    const QString host = m_context.account().serviceHost();
    if (host.isEmpty()) {
        // Nobody to register with: say where the address is set instead of sending nothing silently.
        dialogs.message(missingServiceAddressMessage(QDir::toNativeSeparators(m_context.settings().path())),
            QStringLiteral("登录提示"), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        return;
    }
    const HttpOptions http = m_context.http();
    setWaiting(true);
    // The form is captured by value: the outcome is judged against what was sent, not the fields
    // as they read later.
    m_request = m_context.jobs().run<RegistrationOutcome>(
        this, [host, form, http](Job&) { return sendRegistration(host, form, http); },
        [this, form](const RegistrationOutcome& outcome) {
            setWaiting(false);
            showOutcome(form, outcome);
            emit registrationFinished();
        });
}

void TForm11::showOutcome(const RegistrationForm& form, const RegistrationOutcome& outcome)
{
    Dialogs& dialogs = m_context.dialogs();
    // An outcome with no message shows nothing and leaves the window open.
    if (outcome.message.isEmpty())
        return;
    // A refusal leaves the window open so the user can correct it, focusing the user id when the
    // outcome says so.
    if (outcome.refused) {
        dialogs.message(outcome.message, QStringLiteral("登录提示"), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        if (outcome.focusUid)
            auid->setFocus();
        return;
    }
    dialogs.message(outcome.message, QStringLiteral("提示"), Dialogs::Icon::None, Dialogs::Buttons::Ok);
    if (m_hub.form1)
        m_hub.form1->fillLogin(trimmed(form.uid), trimmed(form.pwd));
    // close() hides the window, so hideEvent runs too.
    close();
}

void TForm11::setWaiting(bool waiting)
{
    LbSpeedButton1->setEnabled(!waiting);
    if (waiting)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TForm11::hideEvent(QHideEvent* event)
{
    // Closing the window abandons a registration still waiting for the service.
    m_request.cancel();
    // The cursor and the register button are reset even when a cancelled request never reports
    // back.
    setWaiting(false);
    QWidget::hideEvent(event);
}

} // namespace tandrel
