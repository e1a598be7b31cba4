#pragma once
// The MMS window "彩信": the page "新建任务" composes a picture or text MMS and sends it to the number
// list through the web service (in the background, with the upload's progress); the page "发送记录"
// lists and exports the records of sent tasks. The rules live in mmsmessage and mmssubmit; this
// class wires the controls to them. Other windows feed its number list and its text through the
// hand-over interface. Its controls are its own: callers use the methods below, tests find
// controls by their names.
#include "client/mms/mmssubmit.h"
#include "client/widgets/jobnotice.h"
#include "common/backgroundjob.h"

#include <QWidget>

class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tandrel {

class AppContext;
class HandOver;
class NumberListWidget;
class RecordGrid;
class RecordGridModel;

class TForm14 : public QWidget {
    Q_OBJECT
public:
    TForm14(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~TForm14() override;

    enum class Page { NewTask, Records };

    MmsKind kind() const;
    void setKind(MmsKind kind);
    bool sending() const { return m_sending.running() || m_costCheck.running(); }
    // Shows the page of the navigation tree's item.
    void showNewTask();
    void showRecords();
    Page currentPage() const;
    // Lists the records of the chosen dates again.
    void listRecords();
    // The records listed on "发送记录".
    RecordGridModel* records() const { return m_records; }

signals:
    // A submission has ended and its outcome is shown.
    void submitFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildNewTaskPage();
    QWidget* buildPicturePart(QWidget* parent);
    QWidget* buildRecordsPage();
    void mmstxtChange();
    void choosePicture();
    void submit();
    // The submission's job, once the cost summary let it go ahead.
    void startSubmission(const MmsSubmission& submission, const QString& list);
    void submitEnded(const MmsOutcome& outcome, double cost);
    void showUpload(qint64 sent, qint64 total);

    AppContext& m_context;
    HandOver& m_handover;
    QTreeWidgetItem* m_newTaskItem = nullptr;
    QTreeWidgetItem* m_recordsItem = nullptr;
    JobHandle m_sending;
    JobHandle m_costCheck; // the listed numbers being counted for the cost summary
    LongJobNotice m_sendNotice;
    QString m_sentList; // the number list as it was sent
    int m_textLength = 0; // the characters of the text, as `zf` shows them

    QTreeWidget* tv1 = nullptr;
    QPlainTextEdit* whyMms = nullptr; // "为什么要选择彩信："
    QStackedWidget* pages = nullptr;
    QWidget* newTaskPage = nullptr; // "新建任务"
    QWidget* recordsPage = nullptr; // "发送记录"

    // New task.
    QRadioButton* RadioButton1 = nullptr; // 图文彩信
    QRadioButton* RadioButton2 = nullptr; // 文字彩信
    QLabel* max_txt = nullptr;
    QPlainTextEdit* mmstxt = nullptr;
    QLineEdit* zf = nullptr;
    QLineEdit* mmstitle = nullptr;
    QGroupBox* GroupBox4 = nullptr; // the picture group
    QLineEdit* edtmmfile = nullptr;
    QPushButton* btAddPicture = nullptr; // 添加彩铃文件
    QPushButton* btMorePictures = nullptr; // 更多彩铃文件..
    QGroupBox* GroupBox5 = nullptr; // the number list's group
    NumberListWidget* numbers = nullptr; // with its `mob` and `hm`
    QPushButton* btLoadText = nullptr; // 从TEXT中提取号码
    QPushButton* btExportNumbers = nullptr; // 导出号码
    QWidget* pnl1 = nullptr; // the bottom panel with the send button
    QPushButton* btfdy = nullptr; // 插入短语
    QPushButton* LbSpeedButton3 = nullptr; // 发送彩信
    QProgressBar* upload = nullptr;
    QLabel* status = nullptr;

    // Records.
    QDateEdit* sdate = nullptr;
    QDateEdit* edate = nullptr;
    QPushButton* btQuery = nullptr; // 查询
    QPushButton* btExportRecords = nullptr; // 导出记录 *.xls
    RecordGrid* grid = nullptr;
    RecordGridModel* m_records = nullptr;
    QPlainTextEdit* recordNumbers = nullptr; // 接收号码
    QPlainTextEdit* recordText = nullptr; // 彩信内容
};

} // namespace tandrel
