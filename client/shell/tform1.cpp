#include "client/shell/tform1.h"

#include "client/shell/appcontext.h"
#include "client/shell/windowhub.h"
#include "client/store/database.h"
#include "common/text.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tandrel {

TForm1::TForm1(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    setFixedSize(360, 225);

    bglogin = new QLabel(this);
    bglogin->setObjectName(QStringLiteral("bglogin"));
    bglogin->setGeometry(0, 0, 360, 225);
    Label3 = new QLabel(QStringLiteral("v4.5"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(12, 8, 60, 18);
    uid = new QLineEdit(this);
    uid->setObjectName(QStringLiteral("uid"));
    uid->setMaxLength(20);
    uid->setGeometry(120, 82, 160, 24);
    pwd = new QLineEdit(this);
    pwd->setObjectName(QStringLiteral("pwd"));
    pwd->setMaxLength(20);
    pwd->setEchoMode(QLineEdit::Password);
    pwd->setGeometry(120, 114, 160, 24);
    CheckBox1 = new QCheckBox(QStringLiteral("记住密码"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(120, 144, 90, 20);
    CheckBox2 = new QCheckBox(QStringLiteral("演示登录"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(210, 144, 90, 20);
    LbSpeedButton2 = new QPushButton(QStringLiteral(" 登 录"), this);
    LbSpeedButton2->setObjectName(QStringLiteral("LbSpeedButton2"));
    LbSpeedButton2->setGeometry(120, 176, 75, 28);
    LbSpeedButton1 = new QPushButton(QStringLiteral(" 注册账号"), this);
    LbSpeedButton1->setObjectName(QStringLiteral("LbSpeedButton1"));
    LbSpeedButton1->setGeometry(205, 176, 75, 28);
    Image2 = new QLabel(QStringLiteral("×"), this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(336, 4, 20, 20);
    service_url = new QLineEdit(this);
    service_url->setObjectName(QStringLiteral("service_url"));
    service_url->hide();

    // Creating the login window prepares the database before any other window exists.
    prepareDatabaseFile(m_context.programFolder());
    // A new installation gets its empty database, with every table, right away.
    m_context.database().connection();
    (void)m_hub;
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        readSettingsOnFirstShow();
    }
}

void TForm1::Reshmoney()
{
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing the login window ends the program.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}

void TForm1::readSettingsOnFirstShow()
{
    Settings& settings = m_context.settings();
    m_agentcode = settings.read(QStringLiteral("config"), QStringLiteral("agentcode"), QStringLiteral("PELTO"));
    const QString reg = settings.read(QStringLiteral("config"), QStringLiteral("reg"), QStringLiteral("no"));
    uid->setText(settings.read(QStringLiteral("login"), QStringLiteral("uid")));
    pwd->setText(settings.read(QStringLiteral("login"), QStringLiteral("pwd")));
    if (!pwd->text().isEmpty())
        CheckBox1->setChecked(true);
    if (trimmed(reg) == QLatin1String("yes")) {
        LbSpeedButton1->hide();
        LbSpeedButton2->setGeometry(LbSpeedButton2->x() + 10, LbSpeedButton2->y(), LbSpeedButton2->width() + 50,
            LbSpeedButton2->height());
    }
    emit settingsRead();
}

} // namespace tandrel
