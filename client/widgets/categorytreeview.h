#pragma once
// The category tree view that the address book and the phrase library share: the group tree of a
// TTreeUtils with its node images, in-place caption editing (stored through RenameNode), the menu
// "添加分类", "添加子分类", "编辑分类", the window's own items, then "删除分类", and drops of nodes or
// of the window's own drag formats onto a node. What a drop or "删除分类" means is the window's.
#include <QIcon>
#include <QMimeData>
#include <QStringList>
#include <QTreeView>

class QAction;
class QLabel;
class QMenu;

namespace tandrel {

class TTreeUtils;

class CategoryTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit CategoryTreeView(QWidget* parent = nullptr);

    void setTreeUtils(TTreeUtils* utils);
    TTreeUtils* treeUtils() const { return m_utils; }

    // The caption new groups get.
    static QString newGroupCaption() { return QStringLiteral("未命名分类"); }

    // The tree's menu holds "添加分类" (N1), "添加子分类" (N2), "编辑分类" (N4), the window's own
    // items, then "删除分类" (N3); a window adds its items before the separator.
    QAction* addMenuItem(const QString& objectName, const QString& caption);

    // Drag formats accepted besides the tree's own nodes.
    void setForeignDropFormats(const QStringList& formats) { m_foreignFormats = formats; }

    // Images 0 (root), 1 (group), 2 (selected group).
    void setImages(const QList<QIcon>& images) { m_images = images; }
    // The image a node shows: 0 for the root whether selected or not, 1 for the others and 2 while
    // selected.
    static int imageOf(const QModelIndex& node, bool selected);
    QIcon image(int index) const { return m_images.value(index); }

    // Starts in-place editing of the selected node's caption.
    void editSelected();

signals:
    // Something was dropped on a node; `fromTree` when it is one of the tree's own nodes.
    void dropped(const QModelIndex& target, const QMimeData* mime, bool fromTree);
    void deleteRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool accepts(const QMimeData* mime, QObject* source) const;

    QMenu* menu = nullptr;
    QAction* N1 = nullptr; // 添加分类
    QAction* N2 = nullptr; // 添加子分类
    QAction* N4 = nullptr; // 编辑分类
    QAction* N3 = nullptr; // 删除分类
    TTreeUtils* m_utils = nullptr;
    QLabel* m_failure = nullptr; // over the tree when its fill could not read the table
    QStringList m_foreignFormats;
    QList<QIcon> m_images;
    QAction* m_separator = nullptr;
};

} // namespace tandrel
