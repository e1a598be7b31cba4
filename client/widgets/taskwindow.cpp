/*
 * Builds the parts the fax and voice windows share. addPageTree lays out a page-choosing tree with
 * a read-only features text under it, and turns a choice into a page index. TaskUpload lays out
 * the upload row and runs a task submission as a background job against the account's web service,
 * with the upload's progress in the bar; setUploading switches the row between rest and upload.
 */
#include "client/widgets/taskwindow.h"

#include "client/core/appcontext.h"
#include "client/widgets/named.h"

#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace tandrel {

QTreeWidget* addPageTree(QWidget* window, QBoxLayout* layout, const QString& title, const QStringList& pages,
    const QString& features, std::function<void(int page)> choose)
{
    auto* left = new QVBoxLayout;
    auto* tree = named(new QTreeWidget(window), "tv1", title);
    tree->setHeaderHidden(true);
    // One root item carries the title; each page becomes a child of it, in the order given.
    auto* root = new QTreeWidgetItem(tree, { title });
    for (const QString& page : pages)
        new QTreeWidgetItem(root, { page });
    tree->setMaximumWidth(170);
    left->addWidget(tree, 1);
    auto* text = named(new QPlainTextEdit(features, window), "features", title + QStringLiteral("主要功能"));
    text->setReadOnly(true);
    text->setMaximumWidth(170);
    left->addWidget(text, 1);
    layout->addLayout(left);

    QObject::connect(
        tree, &QTreeWidget::currentItemChanged, window, [root, choose = std::move(choose)](QTreeWidgetItem* item) {
            // Only children of the root choose a page: choosing the root itself, or getting a null
            // item when the current item is cleared, calls nothing. With pages {a, b, c}, choosing
            // b calls choose(1).
            if (item && item->parent() == root)
                choose(root->indexOfChild(item));
        });
    return tree;
}

TaskUpload::TaskUpload(
    AppContext& context, QWidget* page, QBoxLayout* layout, const char* sendName, const QString& sendCaption)
    : m_context(context)
{
    auto* row = new QHBoxLayout;
    upload = named(new QProgressBar(page), "upload");
    upload->hide();
    btcancel = named(new QPushButton(QStringLiteral("取消"), page), "btcancel");
    btcancel->hide();
    row->addWidget(upload, 1);
    row->addWidget(btcancel);
    row->addStretch();
    send = named(new QPushButton(sendCaption, page), sendName);
    row->addWidget(send);
    layout->addLayout(row);
    QObject::connect(btcancel, &QPushButton::clicked, btcancel, [this] {
        // Cancel puts the row back to rest at once instead of waiting for the job to end.
        m_job.cancel();
        setUploading(false);
    });
}

void TaskUpload::start(QObject* receiver, std::function<TaskOutcome(const Service1Soap&, Database&)> submit,
    std::function<void(const TaskOutcome&)> done)
{
    setUploading(true);
    upload->setRange(0, 100);
    upload->setValue(0);
    // The endpoint is built here from the account's ServiceUrl and copied into the job.
    const SoapEndpoint endpoint = taskEndpoint(
        m_context.account().value(AccountState::ServiceUrl), m_context.endpoints().soapNamespace, m_context.http());
    Database* database = &m_context.database();
    QProgressBar* bar = upload;
    m_job = m_context.jobs().run<TaskOutcome>(
        receiver,
        [endpoint, database, bar, submit = std::move(submit)](Job& job) {
            Service1Soap service(endpoint);
            service.setUploadProgress(postedUploadProgress(
                job, [bar](qint64 sent, qint64 total) { bar->setValue(total > 0 ? int(sent * 100 / total) : 0); }));
            return submit(service, *database);
        },
        [this, done = std::move(done)](const TaskOutcome& outcome) {
            // The row is at rest before `done` runs, so `done` finds the send button enabled
            // again.
            setUploading(false);
            done(outcome);
        });
}

void TaskUpload::setUploading(bool on)
{
    upload->setVisible(on);
    btcancel->setVisible(on);
    send->setEnabled(!on);
}

} // namespace tandrel
