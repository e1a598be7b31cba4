#pragma once
// The fax window "传真": one document sent as a fax to a list of fax numbers, the records of the
// fax tasks by date, from which a task's progress opens, and the (not offered) fax reception. A
// tree on the left chooses the page.
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace tandrel {

class AppContext;
class HandOver;
struct TaskOutcome;
class NumberListWidget;
class TaskRecordsPage;
class TaskUpload;

class Tf_fax : public QWidget {
    Q_OBJECT
public:
    Tf_fax(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~Tf_fax() override;

    enum class Page { Send, Records, Receive };
    void showPage(Page page);
    Page currentPage() const;

    // The handlers, as the buttons call them.
    void LbSpeedButton3Click(); // "发送传真"
    void saveList(); // "导出号码"
    void chooseDocument(); // "添加传真文件"
    bool sending() const;

    QTreeWidget* tv1 = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* Panel1 = nullptr; // recipient name and title
    QLineEdit* men = nullptr;
    QLineEdit* subjects = nullptr;
    NumberListWidget* numbers = nullptr;
    QPlainTextEdit* faxno = nullptr;
    QLineEdit* hm = nullptr;
    QLineEdit* inmob = nullptr;
    QLineEdit* Edit4 = nullptr; // hidden estimated cost
    QLineEdit* select_faxfile = nullptr;
    QLineEdit* filename = nullptr; // hidden document name
    QPushButton* LbSpeedButton1 = nullptr; // "添加传真文件"
    QPushButton* LbSpeedButton2 = nullptr; // "从TEXT中提取号码"
    QPushButton* LbSpeedButton4 = nullptr; // "导出号码"
    QPushButton* LbSpeedButton3 = nullptr; // "发送传真"
    QProgressBar* upload = nullptr; // bytes of the document sent
    QPushButton* btcancel = nullptr; // cancels the upload
    TaskRecordsPage* records = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSendPage();
    QWidget* buildRecordsPage();
    void recount(int count);
    void sendEnded(const TaskOutcome& outcome, const QString& cost);

    AppContext& m_context;
    HandOver& m_handover;
    std::unique_ptr<TaskUpload> m_send;
    // The estimated cost and the chosen document's name, as the hidden Edit4 and filename show them.
    QString m_cost = QStringLiteral("0");
    QString m_documentName;
};

} // namespace tandrel
