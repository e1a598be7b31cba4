/*
 * Builds the shared group-tree page and wires it up. The tree utilities read and edit the group
 * table for the current user, and the view shows them. Choosing a node sets the group and asks the
 * window for its listing. Deleting a group, or dropping onto one, first acts on the store or the
 * tree. Showing the page reloads the tree and lists the top. Subclasses supply the listings, the
 * removal of a group's records and the drop of their own records.
 */
#include "client/widgets/categorypage.h"

#include "client/core/appcontext.h"
#include "client/core/storewriter.h"
#include "client/widgets/categorytreeview.h"
#include "client/widgets/named.h"
#include "client/widgets/recordgridmodel.h"
#include "client/widgets/treeutils.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tandrel {

CategoryPage::CategoryPage(AppContext& context, Setup setup, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_setup(std::move(setup))
{
    m_treeModel = new TreeModel;
    m_tree = new TTreeUtils(
        *m_treeModel, QStringLiteral("我的目录"), TreeTable { m_setup.table }, context.database(), context.jobs(),
        [this] { return uid(); }, this);
    m_treeModel->setParent(m_tree); // goes after the utilities that point at it
    // A group the store would not take is told once the edit has ended.
    connect(
        m_tree, &TTreeUtils::writeFailed, this, [this] { StoreWriter::tellFailure(m_context.dialogs()); },
        Qt::QueuedConnection);

    auto* h = new QHBoxLayout(this);
    auto* groups = new QGroupBox(QStringLiteral("组别(右击操作)"), this);
    auto* gv = new QVBoxLayout(groups);
    m_view = named(new CategoryTreeView(groups), "TreeView1");
    m_view->setToolTip(m_setup.treeTip);
    m_view->setTreeUtils(m_tree);
    if (!m_setup.foreignDropFormats.isEmpty())
        m_view->setForeignDropFormats(m_setup.foreignDropFormats);
    gv->addWidget(m_view);
    groups->setMinimumWidth(160);
    // The stretch factors give the tree a quarter of the spare width and the records three
    // quarters, with the tree at least 160 wide.
    h->addWidget(groups, 1);
    m_side = new QVBoxLayout;
    h->addLayout(m_side, 3);

    connect(m_tree->selection(), &QItemSelectionModel::selectionChanged, this, &CategoryPage::groupChosen);
    connect(m_view, &CategoryTreeView::deleteRequested, this, &CategoryPage::deleteGroup);
    connect(m_view, &CategoryTreeView::dropped, this, &CategoryPage::dropOnGroup);
}

CategoryPage::~CategoryPage() = default;

QString CategoryPage::uid() const
{
    return m_context.account().uid();
}

bool CategoryPage::busy() const
{
    // m_records is null until the window calls setRecords, so it is checked first.
    return (m_records && m_records->loading()) || m_tree->busy();
}

void CategoryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The tree is read again on every show, before the window's top listing.
    m_tree->Reload();
    showTop();
}

void CategoryPage::groupChosen()
{
    const qint32 id = m_tree->SelectedID();
    // A negative ID (nothing chosen) is ignored, so the last chosen group stays current.
    if (id < 0)
        return;
    m_group = id;
    showGroup();
}

void CategoryPage::deleteGroup()
{
    const QModelIndex node = m_tree->selectedNode();
    const QString question = QStringLiteral("请注意！！将删除分类下全部内容。将不可恢复。您确认要删除\"")
        + m_tree->SelectedCaption() + QStringLiteral("\"吗?");
    if (!m_context.dialogs().confirm(question, QStringLiteral("提示"), Dialogs::Buttons::YesNo))
        return;
    // The write runs before the group is removed, and the tree may change meanwhile. The
    // persistent index follows the node, and it is checked as still valid before deletion.
    const QPersistentModelIndex kept(node);
    const GroupRecords records = groupRecords(uid(), m_group);
    // The group itself goes once its own records are gone; a failure keeps both.
    m_records->writeThenLoad(records.remove, records.after, [this, kept](bool ok) {
        if (!ok) {
            if (m_setup.log)
                qCWarning(m_setup.log) << "deleting the records of group" << m_group << "failed";
            StoreWriter::tellFailure(m_context.dialogs());
            return;
        }
        // A tree deletion that fails is logged at info level when a log category is set; the user
        // is not told.
        if (kept.isValid() && !m_tree->DeleteNode(kept) && m_setup.log)
            qCInfo(m_setup.log) << "group not deleted:" << m_tree->resultMessage();
    });
}

void CategoryPage::dropOnGroup(const QModelIndex& target, const QMimeData* mime, bool fromTree)
{
    // A drop on no node, or with no data, does nothing.
    if (!target.isValid() || !mime)
        return;
    const qint32 targetId = m_tree->tree().nodeData(target).ID;
    if (!fromTree) {
        dropRecords(targetId, mime);
        return;
    }
    if (!m_context.dialogs().confirm(m_setup.moveQuestion, QStringLiteral("提示"), Dialogs::Buttons::YesNo))
        return;
    // Moves the selected group under the target, and reads the tree again only if the move
    // succeeded.
    m_tree->MoveNode(targetId, m_tree->selectedNode(), [this](bool ok) {
        if (ok)
            m_tree->Reload();
    });
}

// The window's own records dropped on a group are ignored unless a subclass overrides this.
void CategoryPage::dropRecords(qint32, const QMimeData*) { }

} // namespace tandrel
