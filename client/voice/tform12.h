#pragma once
// The voice window "语音服务": voice tasks (a text spoken by speech synthesis or an uploaded
// recording, played to a list of numbers), call-back calls, and the records of both, from which
// a task's call progress opens. A tree on the left chooses the page. Its controls are its own:
// callers use the methods below, tests find controls by their names.
#include "client/voice/callback.h"
#include "common/backgroundjob.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace tandrel {

class AppContext;
class HandOver;
struct TaskOutcome;
struct VoiceSubmission;
class NumberListWidget;
class TaskRecordsPage;
class TaskUpload;
class RecordGridModel;

class TForm12 : public QWidget {
    Q_OBJECT
public:
    TForm12(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~TForm12() override;

    // Opens a file with the desktop's default handler ("试听"); tests put a recorder here.
    std::function<bool(const QUrl&)> openExternally;

    enum class Page { Task, Call, Records };
    void showPage(Page page);
    Page currentPage() const;

    // The handlers, as the buttons and the timer call them.
    void LbSpeedButton2Click(); // "发送任务"
    void LbSpeedButton4Click(); // "呼叫"
    void Timer11Timer();
    void dial(const QString& key);
    bool sending() const;
    bool calling() const { return m_call.running(); }

    // The records listed on "呼叫记录".
    RecordGridModel* recordsModel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTaskPage();
    QWidget* buildCallPage();
    QWidget* buildRecordsPage();
    void chooseMode();
    void textChanged();
    void chooseRecording();
    void listen();
    void placedCall(const CallOutcome& outcome);
    void sendEnded(const TaskOutcome& outcome, double cost);
    // The upload, once the cost summary let it go ahead.
    void startSend(const VoiceSubmission& submission, double cost);

    AppContext& m_context;
    HandOver& m_handover;
    CallCountdown m_countdown;
    JobHandle m_call;
    std::unique_ptr<TaskUpload> m_send;
    JobHandle m_costCheck; // the listed numbers being counted for the cost summary

    QTreeWidget* tv1 = nullptr;
    QStackedWidget* pages = nullptr;
    // The task page.
    QRadioButton* RadioButton1 = nullptr; // "客服合成"
    QRadioButton* RadioButton2 = nullptr; // "系统合成"
    QRadioButton* RadioButton3 = nullptr; // "录音文件"
    QLineEdit* mode = nullptr; // hidden: "1" or "3"
    QWidget* recordingRow = nullptr;
    QLineEdit* v_file = nullptr;
    QPushButton* btbrowse = nullptr; // "浏览.."
    QPushButton* btlisten = nullptr; // "试听"
    QPlainTextEdit* v_txt = nullptr;
    QLineEdit* zf = nullptr;
    QLineEdit* v_svrno = nullptr;
    NumberListWidget* numbers = nullptr; // with its `v_no`, `hm` and `inmob`
    QPushButton* LbSpeedButton1 = nullptr; // "文本中提取"
    QPushButton* LbSpeedButton3 = nullptr; // "Excel 中提取"
    QPushButton* LbSpeedButton8 = nullptr; // "从名片夹提取"
    QPushButton* LbSpeedButton9 = nullptr; // "导出号码"
    QPushButton* LbSpeedButton10 = nullptr; // "常用短语"
    // "发送任务", with the upload's progress bar and cancel button, is m_send's.
    // The call-back page.
    QLineEdit* from_tel = nullptr;
    QLineEdit* to_tel = nullptr;
    QLineEdit* ttmc = nullptr; // hidden dial target: "1" own number, else the other number
    QLineEdit* onno = nullptr; // hidden countdown
    QPushButton* LbSpeedButton4 = nullptr; // "呼叫"
    QLabel* Label11 = nullptr; // the countdown label
    QTimer* Timer11 = nullptr;
    // The records page.
    TaskRecordsPage* records = nullptr;
};

} // namespace tandrel
