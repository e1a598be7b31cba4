#pragma once
// The progress view of one fax or voice task: the task number, how many numbers it went to, the
// rows the service has reported so far, and the buttons "刷新", "导出记录.xls" and "关 闭 窗 口".
// While it is shown it asks the service's log page for new rows every 8000 ms; a poll runs as a
// background job and the next one never starts while one is still running. The fax progress
// window and the call progress window are this view, each configured with its page and table. Its
// controls are its own: callers use the methods below, tests find controls by their names.
#include "client/tasks/progresslog.h"
#include "common/backgroundjob.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tandrel {

class AppContext;
class RecordGrid;
class RecordGridModel;

class ProgressView : public QWidget {
    Q_OBJECT
public:
    static constexpr int PollIntervalMs = 8000;

    ProgressView(AppContext& context, ProgressTable table, QWidget* parent = nullptr);
    ~ProgressView() override;

    // Sets the task and its count of numbers; when the view is already shown, lists the task's
    // rows and restarts the polling at once.
    void openTask(const QString& taskNumber, int count);

    // One poll now (the timer's and "刷新"'s work); nothing when a poll is still running.
    void poll();
    bool polling() const { return m_poll.running(); }
    const ProgressTable& table() const { return m_table; }
    RecordGridModel* model() const { return m_model; }

    // The task shown, its count of numbers ("共提交") and the rows held for it ("已完成").
    QString taskNumber() const { return m_taskNumber; }
    int taskCount() const { return m_taskCount; }
    int doneCount() const { return m_doneCount; }

signals:
    // A poll finished (also one that stored nothing).
    void polled();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void listRows();
    void stop();

    AppContext& m_context;
    ProgressTable m_table;
    RecordGridModel* m_model = nullptr;
    JobHandle m_poll;
    bool m_refusalTold = false; // the user knows the database refuses the polled rows
    bool m_problemTold = false; // the user knows of the last poll's skipped items or broken page
    QString m_taskNumber;
    int m_taskCount = 0;
    int m_doneCount = 0;

    QLineEdit* snum_s = nullptr; // task number
    QLineEdit* allhm = nullptr; // numbers of the task ("共提交")
    QLineEdit* hm = nullptr; // rows held for the task ("已完成")
    QLabel* Label1 = nullptr;
    RecordGrid* grid = nullptr;
    QPushButton* btrefresh = nullptr; // "刷新"
    QPushButton* btexport = nullptr; // "导出记录.xls"
    QPushButton* btclose = nullptr; // "关 闭 窗 口"
    QTimer* Timer1 = nullptr;
};

} // namespace tandrel
