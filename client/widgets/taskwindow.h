#pragma once
// What the fax and voice windows share: the tree on the left that chooses a page, with the
// features text under it, and the task upload (the row with its progress bar, cancel and send
// buttons, and the background job that submits the task with the upload's progress in the bar).
#include "client/service/service1soap.h"
#include "client/tasks/sendtask.h"
#include "common/backgroundjob.h"

#include <QStringList>
#include <functional>

class QBoxLayout;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace tandrel {

class AppContext;
class Database;

// Adds to `layout` the page tree "tv1" (a root `title` over one item per page, in the order of the
// pages) and below it the read-only text "features" captioned `title` + "主要功能". Choosing an item
// calls `choose` with its page's index.
QTreeWidget* addPageTree(QWidget* window, QBoxLayout* layout, const QString& title, const QStringList& pages,
    const QString& features, std::function<void(int page)> choose);

class TaskUpload {
public:
    // Adds to `layout` the progress bar "upload" and the cancel button "btcancel" (both hidden
    // while no upload runs), then at the right the send button `sendName` captioned `sendCaption`.
    TaskUpload(
        AppContext& context, QWidget* page, QBoxLayout* layout, const char* sendName, const QString& sendCaption);
    ~TaskUpload() { m_job.cancel(); }
    TaskUpload(const TaskUpload&) = delete;
    TaskUpload& operator=(const TaskUpload&) = delete;

    bool running() const { return m_job.running(); }

    // Submits a task as a background job against the account's web service: `submit` runs on the
    // worker thread, the bar shows the upload (0 to 100) and the send button waits; `done` gets the
    // outcome on `receiver`'s thread once the row is back to rest. Cancel drops the job.
    void start(QObject* receiver, std::function<TaskOutcome(const Service1Soap&, Database&)> submit,
        std::function<void(const TaskOutcome&)> done);

    QProgressBar* upload = nullptr; // bytes of the file sent
    QPushButton* btcancel = nullptr; // cancels the upload
    QPushButton* send = nullptr;

private:
    void setUploading(bool on);

    AppContext& m_context;
    JobHandle m_job;
};

} // namespace tandrel
