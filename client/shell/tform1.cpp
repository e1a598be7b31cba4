/*
 * Builds the frameless login window and runs the login from it. The constructor creates the
 * controls, sizes them to the font in placeControls, wires the tray icon and buttons, and
 * registers Reshmoney with the window hub. The first showEvent centres the window, starts the
 * update check, reads the settings and loads the background. login() prepares a request through
 * the LoginSession, runs the grant check and the exchange as a background job, then hands the
 * reply back to the session, which either shows a refusal or hides this window for the main one.
 * m_login and m_refresh let only one login and one balance refresh run at a time, and closeEvent
 * cancels both before quitting.
 */
#include "client/shell/tform1.h"

#include "client/core/appcontext.h"
#include "client/shell/artwork.h"
#include "client/shell/settingswindow.h"
#include "client/shell/startup.h"
#include "client/shell/tform11.h"
#include "client/shell/tform2.h"
#include "client/shell/trayicon.h"
#include "client/shell/updatecheck.h"
#include "client/shell/windowhub.h"
#include "client/store/database.h"
#include "client/store/pggrants.h"
#include "client/widgets/framedrag.h"
#include "client/widgets/named.h"
#include "client/widgets/placement.h"
#include "client/widgets/readable.h"
#include "common/inifile.h"
#include "common/logging.h"
#include "common/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

namespace tandrel {

TForm1::TForm1(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
    , m_session(context.account(), context.endpoints().fallback, context.http())
    , m_ownExecutable(QCoreApplication::applicationFilePath())
{
    m_session.setSettingsFile(QDir::toNativeSeparators(context.settings().path()));
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Tandrel"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);

    bglogin = new QLabel(this);
    bglogin->setObjectName(QStringLiteral("bglogin"));
    bglogin->setScaledContents(true);
    // Only the first two dot-separated parts of the build version are shown: a version of "3.4.1"
    // reads "v3.4".
    Label3 = new QLabel(QStringLiteral("v") + QStringLiteral(TANDREL_VERSION).section(QLatin1Char('.'), 0, 1), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    uid = named(new QLineEdit(this), "uid", QStringLiteral("用户名"));
    uid->setMaxLength(20);
    pwd = named(new QLineEdit(this), "pwd", QStringLiteral("密码"));
    pwd->setMaxLength(20);
    pwd->setEchoMode(QLineEdit::Password);
    CheckBox1 = named(new QCheckBox(QStringLiteral("记住密码"), this), "CheckBox1");
    CheckBox2 = named(new QCheckBox(QStringLiteral("演示登录"), this), "CheckBox2");
    LbSpeedButton2 = named(new QPushButton(QStringLiteral(" 登 录"), this), "LbSpeedButton2");
    LbSpeedButton2->setDefault(true);
    LbSpeedButton1 = named(new QPushButton(QStringLiteral(" 注册账号"), this), "LbSpeedButton1");
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(frameButtonIcon(FrameButton::Close, 20).pixmap(20, 20));
    Image2->setCursor(Qt::PointingHandCursor);
    Image2->setToolTip(QStringLiteral("关闭"));
    // Image2 is a label, not a button: eventFilter turns a left-button release on it into close().
    Image2->installEventFilter(this);
    // Below the buttons at the left, last in the Tab order: the link to the settings window.
    btsettings = named(new QToolButton(this), "btsettings", QStringLiteral("设置"));
    btsettings->setText(QStringLiteral("设置"));
    btsettings->setAutoRaise(true);
    btsettings->setCursor(Qt::PointingHandCursor);
    btsettings->setToolTip(QStringLiteral("服务地址与数据存储的设置"));
    const QSize settingsSize = btsettings->sizeHint();
    // The settings link is placed here once, against the 225-pixel design height; placeControls
    // never moves it, so it stays put when a large font makes the window taller.
    btsettings->setGeometry(8, 225 - settingsSize.height() - 2, settingsSize.width(), settingsSize.height());
    connect(btsettings, &QToolButton::clicked, this, [this] { openSettings(); });
    // Hidden; it mirrors the account's service URL and is refreshed after each successful login or
    // balance refresh.
    service_url = new QLineEdit(this);
    service_url->setObjectName(QStringLiteral("service_url"));
    service_url->setText(m_context.account().value(AccountState::ServiceUrl));
    service_url->hide();
    // Laid out before the first show, and again by changeEvent on every font or style change.
    placeControls();

    // Pressing on the background or the version label and moving drags the frameless window.
    auto* drag = new FrameDrag(this);
    drag->addHandle(bglogin);
    drag->addHandle(Label3);

    TrayIcon1 = new TrayIcon(this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    // The tray acts on whichever window is in use; windowShown() is reported only when the toggle
    // left that window visible and not minimised.
    connect(TrayIcon1, &TrayIcon::toggleRequested, this, [this] {
        QWidget* window = windowInUse();
        TrayIcon::toggleWindow(window);
        if (window->isVisible() && !window->isMinimized())
            TrayIcon1->windowShown();
    });
    connect(TrayIcon1, &TrayIcon::showRequested, this, &TForm1::bringToFront);
    // Long jobs that end while the program is out of sight say so beside the tray.
    m_context.setNotifier(TrayIcon1);
    connect(TrayIcon1, &TrayIcon::updateRequested, this, [this] { StartUpdater(m_context.programFolder()); });
    // Leaving from the tray goes through close(), so closeEvent cancels the jobs and quits.
    connect(TrayIcon1, &TrayIcon::exitRequested, this, &QWidget::close);

    connect(uid, &QLineEdit::returnPressed, pwd, qOverload<>(&QWidget::setFocus));
    connect(pwd, &QLineEdit::returnPressed, this, &TForm1::login);
    connect(LbSpeedButton2, &QPushButton::clicked, this, &TForm1::login);
    connect(LbSpeedButton1, &QPushButton::clicked, this, &TForm1::openRegistration);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::demoToggled);
    // The hub calls back here when another window asks for the balance to be refreshed.
    hub.acceptBalanceRefresh(this, [this] { Reshmoney(); });
}

TForm1::~TForm1()
{
    m_context.setNotifier(nullptr);
}

void TForm1::placeControls()
{
    // The rows of the picture's design (360 by 225 with the default font), each as tall and wide as
    // the desktop's font needs; the window grows with them and never shrinks below the design.
    auto tallest = [](std::initializer_list<QWidget*> widgets, int least) {
        for (QWidget* w : widgets)
            least = qMax(least, w->sizeHint().height());
        return least;
    };
    auto widest = [](std::initializer_list<QWidget*> widgets, int least) {
        for (QWidget* w : widgets)
            least = qMax(least, w->sizeHint().width());
        return least;
    };
    // Each size is the largest size hint of its widgets, but never below the design value given as
    // the second argument.
    const int fieldHeight = tallest({ uid, pwd }, 24);
    const int boxWidth = widest({ CheckBox1, CheckBox2 }, 90);
    const int boxHeight = tallest({ CheckBox1, CheckBox2 }, 22);
    const int buttonWidth = widest({ LbSpeedButton1, LbSpeedButton2 }, 82);
    const int buttonHeight = tallest({ LbSpeedButton1, LbSpeedButton2 }, 28);
    // The fields span both check boxes: with box width 90 the fields are 180 wide.
    const int fieldWidth = qMax(160, 2 * boxWidth);
    uid->setGeometry(120, 82, fieldWidth, fieldHeight);
    pwd->setGeometry(120, uid->geometry().bottom() + 9, fieldWidth, fieldHeight);
    CheckBox1->setGeometry(120, pwd->geometry().bottom() + 6, boxWidth, boxHeight);
    CheckBox2->setGeometry(120 + boxWidth, CheckBox1->y(), boxWidth, boxHeight);
    // The two buttons sit side by side, 6 pixels apart, centred on the fields' middle: with
    // fieldWidth 180 and buttonWidth 82 the middle is 210, login spans 125 to 206 and register
    // starts at 213.
    const int buttonsLeft = 120 + fieldWidth / 2 - buttonWidth - 3;
    LbSpeedButton2->setGeometry(buttonsLeft, CheckBox1->geometry().bottom() + 12, buttonWidth, buttonHeight);
    LbSpeedButton1->setGeometry(buttonsLeft + buttonWidth + 6, LbSpeedButton2->y(), buttonWidth, buttonHeight);
    const QSize version(widest({ Label3 }, 50), tallest({ Label3 }, 18));
    // The width keeps 80 pixels right of the fields: fieldWidth 180 gives max(360, 380) = 380.
    const int width = qMax(360, 120 + fieldWidth + 80);
    // With the default minimums the fields end at 105 and 137, the boxes at 164, the buttons at
    // 203, so height is max(225, 203 + 4 + 18) = 225.
    const int height = qMax(225, LbSpeedButton1->geometry().bottom() + 4 + version.height());
    setFixedSize(width, height);
    bglogin->setGeometry(0, 0, width, height);
    // The version label sits 10 pixels from the right and 7 from the bottom; the close image 6
    // pixels in from the top-right corner.
    Label3->setGeometry(width - 10 - version.width(), height - 7 - version.height(), version.width(), version.height());
    Image2->setGeometry(width - 26, 6, 20, 20);
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font or style changes every size hint, so the controls are placed again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        placeControls();
        // The drawn background depends on the size, palette, font and field positions, so it is
        // redrawn; before the first show showEvent loads it anyway.
        if (m_shownOnce)
            loadBackground();
    }
}

void TForm1::fillLogin(const QString& user, const QString& password)
{
    uid->setText(user);
    pwd->setText(password);
}

QString TForm1::typedUid() const
{
    return uid->text();
}

QWidget* TForm1::windowInUse()
{
    // After the login this window is hidden and the main window is logged in, so tray and
    // bring-to-front actions go to the main window; otherwise, including while form2 does not
    // exist, they act on this one.
    if (isHidden() && m_hub.form2 && m_hub.form2->loggedIn())
        return m_hub.form2;
    return this;
}

void TForm1::bringToFront()
{
    QWidget* window = windowInUse();
    // A minimised or hidden window is restored through the tray's toggle; one already shown is
    // only raised and activated.
    if (window->isMinimized() || !window->isVisible()) {
        TrayIcon::toggleWindow(window);
    } else {
        window->raise();
        window->activateWindow();
    }
    TrayIcon1->windowShown();
}

SettingsWindow* TForm1::openSettings(QWidget* over)
{
    // One at a time (one closed waits to be deleted).
    for (auto* open : findChildren<SettingsWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (open->isVisible()) {
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* window = new SettingsWindow(m_context, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    // A save updates the session's endpoints, so the next login uses the new address.
    connect(window, &SettingsWindow::saved, this,
        [this] { m_session.setEndpoints(m_context.endpoints().fallback, m_context.http()); });
    // Polishing and sizing first gives centreOver the window's final size.
    window->ensurePolished();
    window->adjustSize();
    centreOver(window, over ? over : this);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

SettingsWindow* TForm1::openSettingsWhenUnset()
{
    // Returns null without opening anything when a service host is already set.
    if (!m_context.account().serviceHost().isEmpty())
        return nullptr;
    qCInfo(lcShell) << "no service address: the settings window asks for it";
    return openSettings();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showings after the first (say from the tray) keep the window where the user left it.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Centred on the available area of its own screen, skipping any taskbar.
    if (QScreen* s = screen()) {
        QRect frame = geometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
    // Switched off by setUpdateCheckEnabled(false) before the first show.
    if (m_updateCheck)
        startUpdateCheck();
    readSettingsOnFirstShow();
    loadBackground();
    TrayIcon1->show();
}

void TForm1::startUpdateCheck()
{
    // The check is built here from values read now and copied into the job, which runs it with its
    // own Job.
    const GETHTTPThread check(
        m_context.endpoints().web, m_context.programFolder(), m_ownExecutable, m_context.http(), m_context.clock());
    m_context.jobs().start(this, [check](Job& job) { check(job); });
}

void TForm1::readSettingsOnFirstShow()
{
    Settings& settings = m_context.settings();
    // Problems the endpoint settings were refused for are shown once, at the first showing.
    const QStringList problems = m_context.endpoints().problems;
    if (!problems.isEmpty()) {
        qCWarning(lcShell) << "refused settings:" << problems;
        m_context.dialogs().message(
            problems.join(QLatin1Char('\n')), QStringLiteral("Tandrel"), Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
    }
    // The banner goes both to the main window's title (when it exists) and to the tray hint.
    const QString banner = settings.read(QStringLiteral("config"), QStringLiteral("cop"), Settings::defaultBanner());
    if (m_hub.form2)
        m_hub.form2->setBanner(banner);
    // Kept for the registration window and the chat program; "PELTO" when the settings lack it.
    m_agentcode = settings.read(QStringLiteral("config"), QStringLiteral("agentcode"), QStringLiteral("PELTO"));
    const QString reg = settings.read(QStringLiteral("config"), QStringLiteral("reg"), QStringLiteral("no"));
    uid->setText(settings.read(QStringLiteral("login"), QStringLiteral("uid")));
    // The secret store may answer later: its password goes in unless the user has typed meanwhile.
    const QString shownUid = uid->text();
    // The callback may run later: it fills the password only if one was found, the user id still
    // reads as it did, and the password field is still empty.
    rememberedPassword(settings, m_context.passwords(), shownUid, this, [this, shownUid](const QString& password) {
        if (password.isEmpty() || uid->text() != shownUid || !pwd->text().isEmpty())
            return;
        pwd->setText(password);
        CheckBox1->setChecked(true);
    });
    TrayIcon1->setHint(banner);
    // A remembered user id leaves only the password to type.
    (uid->text().isEmpty() ? uid : pwd)->setFocus();
    // Trimmed, so " yes " also hides the registration button.
    if (trimmed(reg) == QLatin1String("yes")) {
        LbSpeedButton1->hide();
        // The login button moves 10 pixels right and widens by 50 into the freed space: from x 125
        // and width 82 it becomes x 135 and width 132.
        LbSpeedButton2->setGeometry(
            LbSpeedButton2->x() + 10, LbSpeedButton2->y(), LbSpeedButton2->width() + 50, LbSpeedButton2->height());
    }
    emit settingsRead();
}

void TForm1::loadBackground()
{
    // The ini file is read again on each call, so a background edited since start shows at the
    // next font or style change.
    IniFile ini;
    ini.load(m_context.settings().path());
    // Whether the key is present separates an asked-for picture from the default name.
    const bool configured = ini.contains(QStringLiteral("ui"), QStringLiteral("loginbg"));
    const QString name = ini.value(QStringLiteral("ui"), QStringLiteral("loginbg"), QStringLiteral("loginbg.bmp"));
    // The name is taken as written: a relative one from the working folder.
    QPixmap picture(name);
    if (!picture.isNull()) {
        bglogin->setPixmap(picture);
        // The texts standing on the picture take a colour it lets them be read in.
        const QImage shown = picture.toImage().scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (QWidget* text : { static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2),
                 static_cast<QWidget*>(Label3), static_cast<QWidget*>(btsettings) })
            makeReadableOver(text, shown);
        // The settings link is a button: it draws its text in the button colour.
        QPalette link = btsettings->palette();
        link.setColor(QPalette::ButtonText, link.color(QPalette::WindowText));
        btsettings->setPalette(link);
        return;
    }
    // The drawn background is built from the window's size, palette, font and the two fields'
    // positions.
    bglogin->setPixmap(defaultLoginBackground(width(), height(), palette(), font(), uid->geometry(), pwd->geometry()));
    // Without a picture of its own the program draws its background; a picture that was asked for
    // and cannot be loaded is worth saying.
    if (configured && !trimmed(name).isEmpty())
        m_context.dialogs().message(QStringLiteral("无法加载背景图片：") + name, QStringLiteral("Tandrel"),
            Dialogs::Icon::Error, Dialogs::Buttons::Ok);
}

void TForm1::demoToggled(bool on)
{
    // Ticking fills both fields with "guest" and locks them; unticking clears and unlocks them.
    const QString text = on ? QStringLiteral("guest") : QString();
    uid->setText(text);
    pwd->setText(text);
    uid->setEnabled(!on);
    pwd->setEnabled(!on);
}

void TForm1::login()
{
    // A second press, or Return in the password field, while a login is running does nothing.
    if (m_login.running())
        return;
    // Every window is there before the login fills the account they show.
    m_hub.createAll();
    if (CheckBox2->isChecked()) {
        demoLogin();
        return;
    }
    LoginResult refused;
    // An empty optional means the request could not be made; refused then holds the reason.
    const std::optional<LoginRequest> request = m_session.prepare(uid->text(), pwd->text(), refused);
    if (!request) {
        showLoginOutcome(refused);
        emit loginFinished();
        return;
    }
    setWaiting(true);
    // Copied so both job lambdas capture the request by value.
    const LoginRequest sent = *request;
    // On a team's server whose roles are limited to granted login names, a login name the role
    // may not use is refused before the service is asked.
    struct Attempt {
        QString storeRefusal;
        LoginReply reply;
    };
    Database& database = m_context.database();
    // The first lambda runs as the background job; the second receives its Attempt and updates the
    // window.
    m_login = m_context.jobs().run<Attempt>(
        this,
        [sent, &database](Job&) {
            Attempt attempt;
            // Only a server database has granted login names; otherwise storeRefusal stays empty
            // and the exchange goes ahead.
            if (database.isServer()) {
                const ThreadConnection connection(database);
                attempt.storeRefusal = loginGrantRefusal(database, sent.uid);
            }
            // An empty refusal means the name is allowed; a refusal leaves the reply default and
            // the service unasked.
            if (attempt.storeRefusal.isEmpty())
                attempt.reply = exchangeLogin(sent);
            return attempt;
        },
        [this, sent](const Attempt& attempt) {
            setWaiting(false);
            if (!attempt.storeRefusal.isEmpty()) {
                m_context.dialogs().message(
                    attempt.storeRefusal, QStringLiteral("登录提示"), Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
                emit loginFinished();
                return;
            }
            // The session turns the raw reply into a LoginResult; loginFinished is emitted after
            // its outcome has been shown.
            showLoginOutcome(m_session.finish(sent, attempt.reply));
            emit loginFinished();
        });
}

void TForm1::setWaiting(bool waiting)
{
    // Only the login button is disabled; the fields stay editable, and login() checks m_login
    // itself.
    LbSpeedButton2->setEnabled(!waiting);
    if (waiting)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TForm1::showLoginOutcome(const LoginResult& result)
{
    if (!result.ok()) {
        // Missing input, refusals and a missing service address get the information icon; other
        // failures show no icon.
        const bool icon = result.status == LoginResult::Status::MissingInput
            || result.status == LoginResult::Status::Refused || result.status == LoginResult::Status::NoServiceAddress;
        m_context.dialogs().message(result.message, QStringLiteral("登录提示"),
            icon ? Dialogs::Icon::Information : Dialogs::Icon::None, Dialogs::Buttons::Ok);
        // Missing input puts the cursor back in the user id field.
        if (result.status == LoginResult::Status::MissingInput)
            uid->setFocus();
        if (result.status == LoginResult::Status::Refused
            && (result.code == QLatin1String("-02") || result.code == QLatin1String("-03"))) {
            // A wrong password is selected, so that typing the right one replaces it.
            pwd->setFocus();
            pwd->selectAll();
        }
        return;
    }
    // On success the order is: mirror the URL, remember the login (the password only when
    // CheckBox1 is ticked), tell the hub, then switch windows.
    service_url->setText(m_context.account().value(AccountState::ServiceUrl));
    rememberLogin(m_context.settings(), m_context.passwords(), uid->text(), pwd->text(), CheckBox1->isChecked());
    m_hub.loggedIn();
    enterMainWindow();
}

void TForm1::demoLogin()
{
    // The demonstration login skips the session and remembers nothing; its notice comes after the
    // main window is shown.
    applyDemoLogin(m_context.account());
    enterMainWindow();
    m_context.dialogs().info(QStringLiteral("您使用的是来宾账号.此账号仅用于演示,大部分功能将不能使用！"));
}

void TForm1::enterMainWindow()
{
    // Once hidden with form2 logged in, windowInUse returns the main window.
    hide();
    if (m_hub.form2)
        m_hub.form2->showAfterLogin();
}

void TForm1::Reshmoney()
{
    // A request while a refresh is running is dropped.
    if (m_refresh.running())
        return;
    // The account values are copied here so the background job never reads the account itself.
    const AccountState& account = m_context.account();
    const QString host = account.serviceHost();
    const QString user = account.uid();
    const QString password = account.pwd();
    const HttpOptions http = m_context.http();
    m_refresh = m_context.jobs().run<QStringList>(
        this, [host, user, password, http](Job&) { return fetchBalance(host, user, password, http); },
        [this](const QStringList& fields) {
            // applyBalance writes the fields into the account; balanceRefreshFinished follows
            // either way.
            const RefreshResult result = applyBalance(m_context.account(), fields);
            if (result.ok)
                service_url->setText(m_context.account().value(AccountState::ServiceUrl));
            else
                m_context.dialogs().info(result.message);
            emit balanceRefreshFinished();
        });
}

void TForm1::openRegistration()
{
    // createAll makes sure the registration window exists; if it still does not, nothing opens.
    m_hub.createAll();
    TForm11* form = m_hub.form11;
    if (!form)
        return;
    // The agent code read from the settings is handed over at every opening.
    form->setAgentcode(m_agentcode);
    centreOver(form, this);
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    form->raise();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The close image acts on the release, not the press, and the event is consumed.
    if (watched == Image2 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing the login window ends the program, and whatever it still waits for with it.
    QWidget::closeEvent(event);
    // Only an accepted close goes on; the base class accepts by default.
    if (!event->isAccepted())
        return;
    m_login.cancel();
    m_refresh.cancel();
    setWaiting(false);
    // Quitting here ends the whole program, main window included.
    QCoreApplication::quit();
}

} // namespace tandrel
