#pragma once
// The "category tree + record grid" page that the address book and the phrase library share: the
// group tree of one table in "组别(右击操作)" on the left, the window's records on the right. The
// page owns the tree (its edits run through the store writer), follows the chosen group, lists
// again when shown, deletes a group after the window's records of it, and moves a group dragged
// onto another. The window lays out its search row, grid and buttons into recordSide() and says
// what its listings and its records are through the hooks below.
#include "client/store/listing.h"

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QStringList>
#include <QWidget>
#include <functional>

class QMimeData;
class QVBoxLayout;

namespace tandrel {

class AppContext;
class CategoryTreeView;
class RecordGridModel;
class TTreeUtils;
class TreeModel;

class CategoryPage : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QString table; // the tree's table ("tel", "mb")
        QString treeTip; // the tree's tool tip
        QString moveQuestion; // asked before a group is moved onto another
        QStringList foreignDropFormats; // the window's own drag formats the tree takes
        const QLoggingCategory& (*log)() = nullptr; // where failures of the window's records are logged
    };

    CategoryPage(AppContext& context, Setup setup, QWidget* parent = nullptr);
    ~CategoryPage() override;

    TTreeUtils* tree() const { return m_tree; }
    // The ID of the chosen group, 0 until one is chosen.
    qint64 currentGroup() const { return m_group; }
    // A listing, a write of the records or an edit of the tree is under way.
    bool busy() const;

    // "删除分类": asks, removes the group's records, then the group with its branch.
    void deleteGroup();
    // A drop on a group: a group of the tree itself (asked, moved, the tree read again) or the
    // window's own records (dropRecords()).
    void dropOnGroup(const QModelIndex& target, const QMimeData* mime, bool fromTree);

protected:
    // What deleting a group does to the window's records first: the write, and the listing after it.
    struct GroupRecords {
        std::function<bool(QSqlDatabase&)> remove;
        RecordQuery after;
    };

    AppContext& context() const { return m_context; }
    QString uid() const;
    CategoryTreeView* treeView() const { return m_view; }
    // The right side, where the window lays out its records.
    QVBoxLayout* recordSide() const { return m_side; }
    // The window's records; set once in its constructor.
    void setRecords(RecordGridModel* records) { m_records = records; }

    // The listing when the page is shown.
    virtual void showTop() = 0;
    // The listing of the chosen group (currentGroup()).
    virtual void showGroup() = 0;
    virtual GroupRecords groupRecords(const QString& uid, qint64 group) const = 0;
    // Records of the window dropped on the group with this ID; nothing by default.
    virtual void dropRecords(qint32 group, const QMimeData* mime);

    void showEvent(QShowEvent* event) override;

private:
    void groupChosen();

    AppContext& m_context;
    Setup m_setup;
    TreeModel* m_treeModel = nullptr;
    TTreeUtils* m_tree = nullptr;
    CategoryTreeView* m_view = nullptr;
    QVBoxLayout* m_side = nullptr;
    RecordGridModel* m_records = nullptr;
    qint64 m_group = 0;
};

} // namespace tandrel
