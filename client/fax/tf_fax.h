#pragma once
// The fax window "传真": one document sent as a fax to a list of fax numbers, the records of the
// fax tasks by date, from which a task's progress opens, and the (not offered) fax reception. A
// tree on the left chooses the page. Its controls are its own: callers use the methods below, tests
// find controls by their names.
#include "common/backgroundjob.h"

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace tandrel {

class AppContext;
class HandOver;
struct FaxSubmission;
struct TaskOutcome;
class NumberListWidget;
class TaskRecordsPage;
class TaskUpload;
class RecordGridModel;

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

    // The records listed on "传真记录".
    RecordGridModel* recordsModel() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSendPage();
    QWidget* buildRecordsPage();
    void recount(int count);
    void sendEnded(const TaskOutcome& outcome, const QString& cost);
    // The upload, once the cost summary let it go ahead.
    void startSend(const FaxSubmission& submission);

    AppContext& m_context;
    HandOver& m_handover;
    std::unique_ptr<TaskUpload> m_send;
    JobHandle m_costCheck; // the listed numbers being counted for the cost summary
    // The estimated cost and the chosen document's name, as the hidden Edit4 and filename show them.
    QString m_cost = QStringLiteral("0");
    QString m_documentName;

    QTreeWidget* tv1 = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* Panel1 = nullptr; // recipient name and title
    QLineEdit* men = nullptr;
    QLineEdit* subjects = nullptr;
    NumberListWidget* numbers = nullptr; // with its `faxno`, `hm` and `inmob`
    QLineEdit* Edit4 = nullptr; // hidden estimated cost
    QLineEdit* select_faxfile = nullptr;
    QLineEdit* filename = nullptr; // hidden document name
    QPushButton* LbSpeedButton1 = nullptr; // "添加传真文件"
    QPushButton* LbSpeedButton2 = nullptr; // "从TEXT中提取号码"
    QPushButton* LbSpeedButton4 = nullptr; // "导出号码"
    // "发送传真", with the upload's progress bar and cancel button, is m_send's.
    TaskRecordsPage* records = nullptr;
};

} // namespace tandrel
