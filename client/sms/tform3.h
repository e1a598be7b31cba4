#pragma once
// The send-SMS window. Other windows reach it through the hub: the shell fills its text and
// notices, the address book and records append numbers. The rules it shows live in messagetext,
// numberlist and sendjob; this class only wires the controls to them. Its controls are its own:
// callers use the methods below, tests find controls by their names.
#include "client/sms/sendjob.h"
#include "client/widgets/jobnotice.h"
#include "common/backgroundjob.h"

#include <QHash>
#include <QPoint>
#include <QSqlDatabase>
#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tandrel {

class AppContext;
class NumberListWidget;
class HandOver;
class SheetColumns;

// A personal text's preview: its first messages and the totals over every rendered text.
struct PersonalPreview {
    bool ok = false; // false: the address book could not be read
    QString text; // the question, with the first messages and the totals
    qint64 messages = 0;
    qint64 parts = 0;
    qint64 leftOut = 0; // numbers on the opt-out list, in none of the above
    bool allListed = false; // every number is on the opt-out list
};

class TForm3 : public QWidget {
    Q_OBJECT
public:
    TForm3(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~TForm3() override;

    // The message text box `txt`: the text as it is counted, stored and sent (cleaned), while the
    // box keeps what is typed until it loses the focus or the text is sent.
    QString messageText() const;
    void setMessageText(const QString& text);
    // The notice box `info`.
    void appendNotice(const QString& text);
    void clearNotices();
    // The notices as they stand in `info`.
    QString notices() const;
    // Numbers handed over by other windows, each as a new line of `mob`.
    void appendNumbers(const QStringList& numbers);
    // Empties the notice box and loads the service's notices into it in the background (each time
    // the window is shown, and from its refresh link).
    void loadNotices();
    // "发送短信(&G)": asks about a long message, then starts the send job; nothing while one runs.
    void send();
    // The send log of the last send (empty once the log is closed).
    QString sendLog() const;

    // The values a send job starts from.
    SendInput sendInput() const;
    bool sending() const { return m_send.running() || m_preview.running() || m_costCheck.running(); }
    // Where a send job is heading, for tests: the pause and time limit it runs with.
    void setSendOptions(const SendOptions& options) { m_sendOptions = options; }

signals:
    // The notices are to be (re)loaded: emitted each time the window is shown and on " [ 刷新 ]".
    void shown();
    // A send job has started (after the questions and the cost summary).
    void sendStarted();
    // A send job has ended (its log is complete).
    void sendFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildMessageArea(QWidget* page);
    QWidget* buildAccountBox(QWidget* page);
    QWidget* buildLogPanel(QWidget* page);
    QWidget* buildSendBar();
    void bindAccount();
    void txtChange();
    // Puts the cleaned text into the box, the caret behind the same characters.
    void showCleanedText();
    void measure(const QString& cleaned);
    void showTimedControls(bool visible);
    void chk1Click(bool checked);
    void jobEnded(const SendResult& result);
    void closeLog();
    void openKeywordNotice();
    // Before a personal text goes out: its first messages and the totals over every rendered text
    // (made on a job: the address book is read there), to be confirmed; the numbers on the opt-out
    // list left out of both when `leaveOutListed`.
    static PersonalPreview personalPreview(QSqlDatabase db, const SendInput& input, const QStringList& fieldNames,
        const std::shared_ptr<const SheetColumns>& sheet, double price, bool leaveOutListed);
    // The send job, once the summary let it go ahead.
    void startSend();
    // A send not gone ahead: the button back, with the focus it had.
    void sendDeclined();
    // The fields a text can name now: the imported sheet's column titles while its numbers are in
    // the list, else the address book's fields.
    QStringList fieldNames() const;
    // The 插入字段 menu and the fallback's field choice follow fieldNames().
    void refreshFields();

    AppContext& m_context;
    HandOver& m_handover;
    QList<QWidget*> m_timedControls;
    JobHandle m_send;
    JobHandle m_preview; // the personal texts being made for their preview
    JobHandle m_costCheck; // the listed numbers being counted for the cost summary
    LongJobNotice m_sendNotice;
    bool m_sendHadFocus = false; // the send button had the focus when the send began
    JobHandle m_notices;
    // What the window shows, kept as values: the account's balance and SMS price as last told (the
    // labels' first texts until then), and the measure of the message text.
    QString m_balance = QStringLiteral("000000.00");
    QString m_price = QStringLiteral("0.1");
    int m_characters = 0;
    int m_parts = 1;
    std::optional<SendOptions> m_sendOptions;

    // Message text and its measure.
    QPlainTextEdit* txt = nullptr;
    QLineEdit* zf = nullptr;
    QLabel* maxsmstxt = nullptr;
    QLabel* Label15 = nullptr;
    QLineEdit* sendno = nullptr;
    // The number list (with its `mob`, `hm` and `inmob`) and the buttons added to its group.
    NumberListWidget* numbers = nullptr;
    QPushButton* LbSpeedButton1 = nullptr; // 从名片夹提取
    QPushButton* LbSpeedButton2 = nullptr; // 文本中提取
    QPushButton* LbSpeedButton3 = nullptr; // Excel 中提取
    QPushButton* LbSpeedButton8 = nullptr; // 导出号码
    // Scheduled send.
    QCheckBox* chk1 = nullptr;
    QDateEdit* t_date = nullptr;
    QComboBox* t_hh = nullptr;
    QComboBox* t_mm = nullptr;
    QPushButton* btfdy = nullptr; // 插入短语
    // Personal texts: the fields a text can name, and what a number without a value gets.
    QPushButton* btfield = nullptr; // 插入字段, a menu of the address book's fields
    QCheckBox* chkskip = nullptr; // 缺少字段内容的号码不发送
    QComboBox* fallbackfield = nullptr; // the field whose fallback fallbacktxt shows
    QLineEdit* fallbacktxt = nullptr; // 缺少时填入
    QHash<QString, QString> m_fallbacks; // by field name; empty when not set
    std::shared_ptr<const SheetColumns> m_sheet; // the columns of the sheet the numbers came from
    // Below the page, always in sight: the send button and the send log's last line.
    QPushButton* btsend = nullptr;
    QLabel* sendstatus = nullptr;
    QPushButton* StaticText1 = nullptr; // 了解违规关键字!
    // Account box.
    QLabel* uid = nullptr;
    QLabel* money = nullptr;
    QLabel* dj = nullptr;
    QLabel* cdj = nullptr;
    QLabel* vdj = nullptr;
    QLabel* fdj = nullptr;
    QPushButton* Label26 = nullptr; // [ 刷新余额 ]
    // Notices.
    QPlainTextEdit* info = nullptr;
    QPushButton* Label16 = nullptr; // [ 刷新 ]
    // Send log.
    QFrame* Panel2 = nullptr;
    QPlainTextEdit* sendlog = nullptr;
    QPushButton* LbSpeedButton4 = nullptr; // 关闭消息！
};

} // namespace tandrel
