#pragma once
// The nodes of a category tree as a Qt item model (no widgets): one top node, the fixed root with
// ID 0, and below it the groups, each carrying its record (ID and caption). The model knows nothing
// of the database nor of views (the pictures of the nodes are the view's); TTreeUtils changes it
// after its statements succeed, and a fill hands it whole branches at once.
#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace tandrel {

// The record every node carries.
struct TNodeData {
    qint32 ID = 0;
    QString Caption;
};

class TreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
    };
    // The drag format of a node: its ID as decimal text.
    static QString nodeMimeType() { return QStringLiteral("application/x-tandrel-tree-node"); }

    // A node of a branch handed over in one piece: `parent` is the position of its parent in the
    // same list, -1 for the node the branch is added under. Parents come before their children.
    struct FlatNode {
        int parent = -1;
        TNodeData data;
    };

    explicit TreeModel(QObject* parent = nullptr);
    ~TreeModel() override;

    // Removes every node, the root included.
    void clear();
    // Clears the tree and adds the root as its first node.
    QModelIndex setRoot(const TNodeData& data);
    QModelIndex rootIndex() const;

    // Adds a node as the last child of `parent` (the root when invalid).
    QModelIndex appendChild(const QModelIndex& parent, const TNodeData& data);
    // Adds whole branches below `parent`. A top node of the list whose ID is already a child of
    // `parent` (added by the user while the branches were read) is left out with its branch.
    void appendBranches(const QModelIndex& parent, const std::vector<FlatNode>& nodes);
    // Removes the node with its branch; the root can go too.
    bool removeNode(const QModelIndex& index);
    void setCaption(const QModelIndex& index, const QString& caption);

    TNodeData nodeData(const QModelIndex& index) const;
    bool isRoot(const QModelIndex& index) const;
    // True when `node` lies in the branch below `ancestor` (not the ancestor itself).
    bool isBelow(const QModelIndex& node, const QModelIndex& ancestor) const;
    // The first node with this ID, depth first; invalid when there is none.
    QModelIndex findId(qint32 id) const;
    // The largest ID of every node, the root's 0 included.
    qint32 maxId() const;
    int nodeCount() const;

    // Called with the new caption when a caption is edited in place; the edit shows only when it
    // returns true; TTreeUtils stores it first and sets the caption once it is stored.
    std::function<bool(const QModelIndex&, const QString&)> captionEditor;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(Node* node) const;

    std::unique_ptr<Node> m_top; // invisible holder of the root
};

} // namespace tandrel
