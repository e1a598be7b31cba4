#pragma once
// The login window: the application's main window for the whole run. Creating it prepares the
// database file; showing it the first time reads the settings.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tandrel {

class AppContext;
class WindowHub;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

    QLabel* bglogin = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* uid = nullptr;
    QLineEdit* pwd = nullptr;
    QCheckBox* CheckBox1 = nullptr; // remember the password
    QCheckBox* CheckBox2 = nullptr; // demonstration login
    QPushButton* LbSpeedButton2 = nullptr; // log in
    QPushButton* LbSpeedButton1 = nullptr; // register
    QLabel* Image2 = nullptr;              // close
    QLineEdit* service_url = nullptr;

    // What the settings said at start.
    QString agentcode() const { return m_agentcode; }
    int loginTries() const { return m_loginTries; }

    // Refreshes the balance and prices from the service (the SMS window's " [ 刷新余额 ]").
    void Reshmoney();

signals:
    // The first showing has read the settings.
    void settingsRead();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void readSettingsOnFirstShow();

    AppContext& m_context;
    WindowHub& m_hub;
    QString m_agentcode = QStringLiteral("PELTO");
    int m_loginTries = 1;
    bool m_shownOnce = false;
};

} // namespace tandrel
