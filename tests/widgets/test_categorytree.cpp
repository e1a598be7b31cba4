// The category tree view's pictures: the root keeps image 0, a group shows image 1 and image 2
// while selected.
#include "client/store/treemodel.h"
#include "client/widgets/categorytreeview.h"

#include <gtest/gtest.h>

using namespace tandrel;

TEST(CategoryTreeView, NodeImagesFollowRootAndSelection)
{
    TreeModel model;
    const QModelIndex root = model.setRoot({ 0, QStringLiteral("我的目录") });
    const QModelIndex group = model.appendChild(root, { 1, QStringLiteral("G") });
    const QModelIndex sub = model.appendChild(group, { 2, QStringLiteral("S") });
    EXPECT_EQ(CategoryTreeView::imageOf(root, false), 0);
    EXPECT_EQ(CategoryTreeView::imageOf(root, true), 0);
    for (const QModelIndex& node : { group, sub }) {
        EXPECT_EQ(CategoryTreeView::imageOf(node, false), 1);
        EXPECT_EQ(CategoryTreeView::imageOf(node, true), 2);
    }
}
