/*
 * Keeps the category tree as owned nodes below an invisible holder and shows them through
 * QAbstractItemModel with one column. Each node stores its parent and its row in that parent, and
 * an index's internal pointer is the node itself, so index(), parent() and rowCount() need no
 * search. Edits wrap their node changes in the begin/end reset, insert or remove calls views
 * depend on. Captions are edited in place through captionEditor, and a node is dragged out as its
 * ID.
 */
#include "client/store/treemodel.h"

#include <QMimeData>

namespace tandrel {

struct TreeModel::Node {
    TNodeData data;
    Node* parent = nullptr;
    // Cached position in parent->children: add() sets it, removeNode renumbers the later siblings,
    // and indexOf and parent() rely on it.
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;

    Node* add(TNodeData value)
    {
        auto node = std::make_unique<Node>();
        node->data = std::move(value);
        node->parent = this;
        node->row = int(children.size());
        children.push_back(std::move(node));
        return children.back().get();
    }
};

TreeModel::TreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_top(std::make_unique<Node>())
{ }

TreeModel::~TreeModel() = default;

TreeModel::Node* TreeModel::nodeOf(const QModelIndex& index) const
{
    // An invalid index stands for the holder, so top-level queries such as rowCount(QModelIndex())
    // see the holder's children, the root among them.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_top.get();
}

QModelIndex TreeModel::indexOf(Node* node) const
{
    // The holder has no index of its own; it maps to the invalid index, which Qt takes as the
    // parent of top-level rows.
    if (!node || node == m_top.get())
        return {};
    return createIndex(node->row, 0, node);
}

void TreeModel::clear()
{
    beginResetModel();
    m_top->children.clear();
    endResetModel();
}

QModelIndex TreeModel::setRoot(const TNodeData& data)
{
    beginResetModel();
    m_top->children.clear();
    m_top->add(data);
    endResetModel();
    return rootIndex();
}

QModelIndex TreeModel::rootIndex() const
{
    return m_top->children.empty() ? QModelIndex() : indexOf(m_top->children.front().get());
}

QModelIndex TreeModel::appendChild(const QModelIndex& parent, const TNodeData& data)
{
    const QModelIndex under = parent.isValid() ? parent : rootIndex();
    // An invalid parent means the root; with no root either, the node goes straight into the
    // holder and becomes a top node itself.
    Node* p = under.isValid() ? nodeOf(under) : m_top.get();
    const int row = int(p->children.size());
    beginInsertRows(under, row, row);
    Node* node = p->add(data);
    endInsertRows();
    return indexOf(node);
}

void TreeModel::appendBranches(const QModelIndex& parent, const std::vector<FlatNode>& nodes)
{
    const QModelIndex under = parent.isValid() ? parent : rootIndex();
    Node* p = under.isValid() ? nodeOf(under) : m_top.get();
    std::vector<qint32> present;
    for (const auto& child : p->children)
        present.push_back(child->data.ID);
    // Every skip is decided before any change, so the insert range is known up front: a top node
    // is skipped when its ID is already a child of p, and any node whose parent position is not
    // earlier in the list, or was skipped, goes too. Example: [A5 under -1, B6 under 0, C7 under
    // -1] with 5 present skips A and B, leaving one top node.
    int topCount = 0;
    std::vector<bool> skipped(nodes.size(), false);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const FlatNode& n = nodes[i];
        if (n.parent < 0) {
            skipped[i] = std::find(present.begin(), present.end(), n.data.ID) != present.end();
            topCount += skipped[i] ? 0 : 1;
        } else {
            skipped[i] = size_t(n.parent) >= i || skipped[size_t(n.parent)];
        }
    }
    if (topCount == 0)
        return;
    const int first = int(p->children.size());
    // Only top nodes become rows of under; their descendants arrive inside those new rows, so one
    // range covers the whole call.
    beginInsertRows(under, first, first + topCount - 1);
    std::vector<Node*> made(nodes.size(), nullptr);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (skipped[i])
            continue;
        // A kept node's parent lies earlier in the list and was kept, so made[parent] is already
        // set.
        Node* host = nodes[i].parent < 0 ? p : made[size_t(nodes[i].parent)];
        made[i] = host->add(nodes[i].data);
    }
    endInsertRows();
}

bool TreeModel::removeNode(const QModelIndex& index)
{
    if (!index.isValid() || index.model() != this)
        return false;
    Node* node = nodeOf(index);
    Node* p = node->parent;
    const int row = node->row;
    // indexOf(p) is invalid when p is the holder, which is how the root itself is removed.
    beginRemoveRows(indexOf(p), row, row);
    p->children.erase(p->children.begin() + row);
    // Erasing shifted the later siblings up by one, so their cached rows are renumbered to match.
    for (size_t i = size_t(row); i < p->children.size(); ++i)
        p->children[i]->row = int(i);
    endRemoveRows();
    return true;
}

void TreeModel::setCaption(const QModelIndex& index, const QString& caption)
{
    if (!index.isValid())
        return;
    nodeOf(index)->data.Caption = caption;
    emit dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
}

TNodeData TreeModel::nodeData(const QModelIndex& index) const
{
    return index.isValid() ? nodeOf(index)->data : TNodeData();
}

bool TreeModel::isRoot(const QModelIndex& index) const
{
    return index.isValid() && nodeOf(index)->parent == m_top.get();
}

bool TreeModel::isBelow(const QModelIndex& node, const QModelIndex& ancestor) const
{
    if (!node.isValid() || !ancestor.isValid())
        return false;
    const Node* a = nodeOf(ancestor);
    // Starts at the node's parent, so a node is never below itself.
    for (const Node* n = nodeOf(node)->parent; n; n = n->parent) {
        if (n == a)
            return true;
    }
    return false;
}

QModelIndex TreeModel::findId(qint32 id) const
{
    std::vector<Node*> stack;
    // Children are pushed in reverse so the first child pops first: a node before its children, a
    // branch before its next sibling.
    for (auto it = m_top->children.rbegin(); it != m_top->children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->data.ID == id)
            return indexOf(n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return {};
}

qint32 TreeModel::maxId() const
{
    // Starts at 0 and skips the holder, so an empty tree gives 0 and negative IDs never pull the
    // result below 0.
    qint32 best = 0;
    std::vector<Node*> stack { m_top.get() };
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n != m_top.get())
            best = qMax(best, n->data.ID);
        for (const auto& c : n->children)
            stack.push_back(c.get());
    }
    return best;
}

int TreeModel::nodeCount() const
{
    int count = -1; // the invisible holder
    std::vector<Node*> stack { m_top.get() };
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        ++count;
        for (const auto& c : n->children)
            stack.push_back(c.get());
    }
    return count;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    Node* p = nodeOf(parent);
    if (size_t(row) >= p->children.size())
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeOf(child)->parent);
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int TreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* n = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->data.Caption;
    case IdRole:
        return n->data.ID;
    default:
        return {};
    }
}

bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString caption = value.toString();
    // With an editor set, its answer decides and the model leaves the caption alone; the model
    // sets the caption itself only when no editor is set.
    if (captionEditor && !captionEditor(index, caption))
        return false;
    if (!captionEditor)
        setCaption(index, caption);
    return true;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDropEnabled;
    // Every node takes drops, but the root cannot be dragged.
    if (!isRoot(index))
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList TreeModel::mimeTypes() const
{
    return { nodeMimeType() };
}

QMimeData* TreeModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty() || !indexes.first().isValid())
        return nullptr;
    auto* mime = new QMimeData;
    // Only the first index travels, as its ID in decimal text.
    mime->setData(nodeMimeType(), QByteArray::number(nodeOf(indexes.first())->data.ID));
    return mime;
}

Qt::DropActions TreeModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions TreeModel::supportedDropActions() const
{
    // Drops may move or copy, while drags out of this model only move.
    return Qt::MoveAction | Qt::CopyAction;
}

} // namespace tandrel
