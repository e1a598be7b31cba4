// Fields without a spoken name take the words that stand beside them.
#include "client/widgets/named.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(NamedControls, FieldsTakeTheWordsBesideThem)
{
    QWidget window;
    // Every layout below belongs to window, so describeControls reaches all the fields from there.
    auto* column = new QVBoxLayout(&window);

    auto* form = new QFormLayout;
    auto* title = new QLineEdit;
    title->setObjectName("mmstitle");
    // The label carries a full-width colon; the expected name drops it.
    form->addRow(QStringLiteral("标题："), title);
    column->addLayout(form);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("短信内容：")));
    // The row holds two labels. Only the first, the one ahead, gives the text field its name; the
    // count label does not.
    row->addWidget(new QLabel(QStringLiteral("0 字")));
    column->addLayout(row);
    auto* text = new QPlainTextEdit;
    text->setObjectName("txt");
    column->addWidget(text);

    auto* group = new QGroupBox(QStringLiteral("接收号码"));
    auto* inGroup = new QVBoxLayout(group);
    auto* numbers = new QPlainTextEdit;
    // numbers has no label of its own, only the group's title around it.
    inGroup->addWidget(numbers);
    column->addWidget(group);

    auto* alone = new QLineEdit;
    column->addWidget(alone);
    auto* spoken = new QLineEdit;
    spoken->setAccessibleName(QStringLiteral("已有名字"));
    column->addWidget(spoken);

    tandrel::describeControls(&window);
    EXPECT_EQ(title->accessibleName(), QStringLiteral("标题"));
    // The object name becomes the accessible description.
    EXPECT_EQ(title->accessibleDescription(), "mmstitle");
    EXPECT_EQ(text->accessibleName(), QStringLiteral("短信内容")) << "the row of its own just above";
    EXPECT_EQ(numbers->accessibleName(), QStringLiteral("接收号码")) << "the group around it";
    // A field with no label, row or group beside it keeps an empty name.
    EXPECT_EQ(alone->accessibleName(), "") << "no words beside it: nothing is made up";
    EXPECT_EQ(spoken->accessibleName(), QStringLiteral("已有名字")) << "a name given is kept";
}

} // namespace
