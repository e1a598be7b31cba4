#pragma once
// The login window: the application's main window for the whole run. It is built once the start-up
// code has prepared the store; showing it the first time reads the settings and starts the update
// check.
#include "client/shell/login.h"
#include "common/backgroundjob.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tandrel {

class AppContext;
class SettingsWindow;
class TrayIcon;
class WindowHub;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);
    ~TForm1() override;

    // What the settings said at start.
    QString agentcode() const { return m_agentcode; }
    // Whether the window has been shown and has read the settings.
    bool settingsWereRead() const { return m_shownOnce; }
    int loginTries() const { return m_session.tries(); }

    // Puts an account into the login fields (what a registration hands over).
    void fillLogin(const QString& user, const QString& password);
    // The user id as typed into the login field.
    QString typedUid() const;

    // " 登 录": the login with the service, or the demonstration login when it is ticked. The
    // exchange runs in the background; loginFinished() tells when its outcome has been shown.
    void login();
    // Refreshes the balance and prices from the service (the SMS window's " [ 刷新余额 ]"), in the
    // background; balanceRefreshFinished() follows.
    void Reshmoney();
    // A login or balance refresh is waiting for the service.
    bool busy() const { return m_login.running() || m_refresh.running(); }
    // " 注册账号": the registration window beside this one, modal.
    void openRegistration();
    // The window in use (this one before the login, the main window after it), restored if it was
    // minimised or hidden, raised and activated.
    void bringToFront();
    // "设置": the settings window, centred over `over` (this window by default); what it saves is
    // used by the next login. Returns the window, shown and modal.
    SettingsWindow* openSettings(QWidget* over = nullptr);
    // At a start that finds no service address the settings window opens by itself, in place of
    // the login telling to edit pelto.ini. Null when an address is set.
    SettingsWindow* openSettingsWhenUnset();

    // Whether the update check should start on the first showing (tests switch it off).
    void setUpdateCheckEnabled(bool enabled) { m_updateCheck = enabled; }
    // The file whose version note is the client's own version (the running program by default).
    void setOwnExecutable(const QString& path) { m_ownExecutable = path; }

signals:
    // The first showing has read the settings.
    void settingsRead();
    void loginFinished();
    void balanceRefreshFinished();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the controls on the picture, each as large as the desktop's font needs.
    void placeControls();
    QLabel* bglogin = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* uid = nullptr;
    QLineEdit* pwd = nullptr;
    QCheckBox* CheckBox1 = nullptr; // remember the password
    QCheckBox* CheckBox2 = nullptr; // demonstration login
    QPushButton* LbSpeedButton2 = nullptr; // log in
    QPushButton* LbSpeedButton1 = nullptr; // register
    QLabel* Image2 = nullptr; // close
    QToolButton* btsettings = nullptr; // the settings window
    QLineEdit* service_url = nullptr;
    TrayIcon* TrayIcon1 = nullptr;

    QWidget* windowInUse();
    void readSettingsOnFirstShow();
    void loadBackground();
    void startUpdateCheck();
    void demoToggled(bool on);
    void demoLogin();
    void enterMainWindow();
    void showLoginOutcome(const LoginResult& result);
    void setWaiting(bool waiting);

    AppContext& m_context;
    WindowHub& m_hub;
    LoginSession m_session;
    QString m_agentcode = QStringLiteral("PELTO");
    QString m_ownExecutable;
    bool m_shownOnce = false;
    bool m_updateCheck = true;
    JobHandle m_login;
    JobHandle m_refresh;
};

} // namespace tandrel
