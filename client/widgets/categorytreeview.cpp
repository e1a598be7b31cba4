/*
 * Presents a TTreeUtils group tree in a single-selection view whose delegate picks each node's
 * icon from the view's image list, and whose context menu turns into add, add-child, edit and
 * delete requests. Until setTreeUtils runs, m_utils is null and the add, edit and select paths
 * return early. Drops are only checked and then reported through dropped. The view never moves
 * rows itself, so the window that receives dropped decides what changes and reloads the tree.
 */
#include "client/widgets/categorytreeview.h"

#include "client/widgets/treeutils.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyledItemDelegate>

namespace tandrel {

namespace {

// Shows image 1 or 2 of a group as it is selected or not; the root always image 0.
class NodeImageDelegate : public QStyledItemDelegate {
public:
    NodeImageDelegate(CategoryTreeView* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    { }

protected:
    // The base fills text and state first. The selected bit is then read from that state, so a
    // group shows image 2 while selected and 1 otherwise. HasDecoration is forced so the icon is
    // drawn even when the model gives no decoration.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->icon = m_view->image(CategoryTreeView::imageOf(index, option->state & QStyle::State_Selected));
        option->features |= QStyleOptionViewItem::HasDecoration;
    }

private:
    CategoryTreeView* m_view;
};

} // namespace

CategoryTreeView::CategoryTreeView(QWidget* parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    QStyle* s = style();
    // Default images, indexed the way imageOf returns them: 0 root, 1 group, 2 selected group.
    // setImages may replace them.
    m_images = { s->standardIcon(QStyle::SP_DirHomeIcon), s->standardIcon(QStyle::SP_DirClosedIcon),
        s->standardIcon(QStyle::SP_DirOpenIcon) };
    setItemDelegate(new NodeImageDelegate(this));

    // N4 is added before the separator and N3 after it. Because addMenuItem inserts before
    // m_separator, a window's items land between edit and delete.
    menu = new QMenu(this);
    N1 = menu->addAction(QStringLiteral("添加分类"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = menu->addAction(QStringLiteral("添加子分类"));
    N2->setObjectName(QStringLiteral("N2"));
    N4 = menu->addAction(QStringLiteral("编辑分类"));
    N4->setObjectName(QStringLiteral("N4"));
    m_separator = menu->addSeparator();
    N3 = menu->addAction(QStringLiteral("删除分类"));
    N3->setObjectName(QStringLiteral("N3"));
    // Both add actions do nothing until setTreeUtils has run, and new nodes take newGroupCaption
    // as their caption.
    connect(N1, &QAction::triggered, this, [this] {
        if (m_utils)
            m_utils->AddNode(newGroupCaption());
    });
    connect(N2, &QAction::triggered, this, [this] {
        if (m_utils)
            m_utils->AddChildNode(newGroupCaption());
    });
    connect(N4, &QAction::triggered, this, &CategoryTreeView::editSelected);
    connect(N3, &QAction::triggered, this, &CategoryTreeView::deleteRequested);
}

int CategoryTreeView::imageOf(const QModelIndex& node, bool selected)
{
    // Every row whose parent is invalid, meaning each top-level row, counts as the root. For
    // example, a top-level row gives 0 whether selected or not, while a row below it gives 1, or 2
    // while selected.
    if (!node.parent().isValid())
        return 0; // the root
    return selected ? 2 : 1;
}

void CategoryTreeView::setTreeUtils(TTreeUtils* utils)
{
    m_utils = utils;
    setModel(&utils->tree());
    setSelectionModel(utils->selection());
    // expandAll runs on every fill, so a reloaded tree always comes up fully opened.
    connect(utils, &TTreeUtils::filled, this, &QTreeView::expandAll);
    // A tree that could not be read is not shown as an empty one: a line under its root says so.
    connect(utils, &TTreeUtils::filled, this, [this] {
        // The label is created once, on the first fill, as a child of the viewport, and is reused
        // afterwards.
        if (!m_failure) {
            m_failure = new QLabel(viewport());
            m_failure->setObjectName(QStringLiteral("failureLine"));
            m_failure->setWordWrap(true);
        }
        const QString text = m_utils->fillFailure();
        m_failure->setText(text);
        // The label sits just below the first row: a 20-pixel row puts it at y 24, and a hint that
        // is not positive falls back to 24. Its width keeps 8 pixels on each side with a minimum
        // of 100, and its height fits three text lines.
        const int top = sizeHintForRow(0) > 0 ? sizeHintForRow(0) + 4 : 24;
        m_failure->setGeometry(8, top, qMax(100, viewport()->width() - 16), 3 * fontMetrics().height());
        // An empty failure text hides the label, so a later successful fill clears an earlier
        // message.
        m_failure->setVisible(!text.isEmpty());
    });
    // Opens the parent of newly inserted rows so that an added child is visible at once.
    connect(
        &utils->tree(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) { expand(parent); });
    connect(&utils->tree(), &QAbstractItemModel::modelReset, this, &QTreeView::expandAll);
}

QAction* CategoryTreeView::addMenuItem(const QString& objectName, const QString& caption)
{
    // Items are inserted before the separator in the order they are added, so they follow N1, N2
    // and N4 and precede N3.
    auto* action = new QAction(caption, menu);
    action->setObjectName(objectName);
    menu->insertAction(m_separator, action);
    return action;
}

void CategoryTreeView::editSelected()
{
    if (!m_utils)
        return;
    const QModelIndex node = m_utils->selectedNode();
    if (node.isValid())
        edit(node);
}

void CategoryTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    // A right-click on a node selects it first, because the menu's actions act on the selection.
    // On empty space the earlier selection stays and the menu still opens.
    const QModelIndex at = indexAt(event->pos());
    if (at.isValid() && m_utils)
        m_utils->selection()->select(at, QItemSelectionModel::ClearAndSelect);
    menu->popup(event->globalPos());
}

bool CategoryTreeView::accepts(const QMimeData* mime, QObject* source) const
{
    if (!mime)
        return false;
    // The tree's own node format counts only when the drag started in this view. A node dragged
    // from elsewhere must match one of the foreign formats.
    if (source == this && mime->hasFormat(TreeModel::nodeMimeType()))
        return true;
    for (const QString& format : m_foreignFormats) {
        if (mime->hasFormat(format))
            return true;
    }
    return false;
}

void CategoryTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (accepts(event->mimeData(), event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CategoryTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base call still runs for the drop indicator and autoscroll, but its decision is
    // overridden so that a drag is accepted only over an existing row, never over empty space.
    QTreeView::dragMoveEvent(event);
    if (accepts(event->mimeData(), event->source()) && indexAt(event->position().toPoint()).isValid())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CategoryTreeView::dropEvent(QDropEvent* event)
{
    const QModelIndex target = indexAt(event->position().toPoint());
    const bool fromTree = event->source() == this;
    if (!target.isValid() || !accepts(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    // The tree changes through the window's statements and a reload, never by the view itself.
    event->setDropAction(Qt::CopyAction);
    // Accepting the drop as a copy, set just above, rather than the default move keeps a source
    // that removes moved items from dropping what was dragged.
    event->accept();
    // The base dropEvent is not called, so the view's drag state is reset here by hand.
    setState(QAbstractItemView::NoState);
    // The mime data belongs to the drag, so receivers read it during the signal rather than
    // keeping the pointer.
    emit dropped(target, event->mimeData(), fromTree);
}

} // namespace tandrel
