// The number-list widget with a list above its size threshold: shown a line a row, with the same
// text, counts and buttons as the editor.
#include "client/numbers/numberlist.h"
#include "client/numbers/numberlistwidget.h"
#include "common/text.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace tandrel;
using test::RecordingDialogs;

namespace {

QStringList numbersFrom(qint64 first, int n, int step = 1)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::number(first + qint64(i) * step);
    return out;
}

class LargeListTest : public ::testing::Test {
protected:
    LargeListTest() { widget.setLargeListThreshold(200); }

    // The count shown is the rule's count of the text, whichever way the list is shown.
    void expectCounted()
    {
        EXPECT_EQ(widget.count(), countEntries(widget.text()));
        EXPECT_EQ(widget.countField->text(), QString::number(widget.count()));
    }
    void selectRow(int row) { widget.largeList->setCurrentIndex(widget.model().index(row)); }

    RecordingDialogs dialogs;
    NumberListWidget widget { dialogs };
};

} // namespace

TEST_F(LargeListTest, LongListsAreRowsWithTheEditorsTextAndButtons)
{
    const QStringList numbers = numbersFrom(13800000000LL, 40);
    widget.setText(numbers.join(QLatin1Char('\n')) + QStringLiteral("\n"));
    ASSERT_TRUE(widget.isLarge());
    EXPECT_TRUE(widget.largeList->isVisibleTo(&widget));
    EXPECT_FALSE(widget.list->isVisibleTo(&widget));
    EXPECT_EQ(widget.model().lineCount(), 40);
    EXPECT_EQ(widget.count(), 40);

    // The entry field appends after the last line; delete takes the current row.
    widget.entry->setText(QStringLiteral("01234567890"));
    QTest::keyClick(widget.entry, Qt::Key_Return);
    EXPECT_TRUE(widget.text().endsWith(QStringLiteral("13800000039\n01234567890")));
    selectRow(1);
    widget.deleteButton->click();
    EXPECT_FALSE(widget.text().contains(QStringLiteral("13800000001")));
    EXPECT_EQ(widget.count(), 40);
    selectRow(0);
    QTest::keyClick(widget.largeList, Qt::Key_Delete);
    EXPECT_TRUE(widget.text().startsWith(QStringLiteral("13800000002\n")));
    expectCounted();

    // Pasting puts the clipboard's lines after the current row; they count by the split rule.
    selectRow(0);
    QApplication::clipboard()->setText(QStringLiteral("13900000001,13900000002\r\n13900000003"));
    QTest::keySequence(widget.largeList, QKeySequence::Paste);
    EXPECT_TRUE(widget.text().startsWith(QStringLiteral("13800000002\n13900000001,13900000002\n13900000003\n")));
    EXPECT_EQ(widget.count(), 42);
    expectCounted();

    // A row edited in place.
    widget.largeList->model()->setData(widget.model().index(0), QStringLiteral("138 0000 0000,"));
    EXPECT_TRUE(widget.text().startsWith(QStringLiteral("138 0000 0000,\n")));
    expectCounted();

    widget.clearButton->click();
    EXPECT_FALSE(widget.isLarge());
    EXPECT_TRUE(widget.list->isVisibleTo(&widget));
    EXPECT_TRUE(widget.text().isEmpty());
    EXPECT_EQ(widget.countField->text(), QStringLiteral("0"));
}

TEST_F(LargeListTest, DuplicateRemovalKeepsWhatCameInMeanwhileAndPicksTheForm)
{
    QStringList twice = numbersFrom(13800000000LL, 300) + numbersFrom(13800000000LL, 300);
    widget.setText(twice.join(QLatin1Char('\n')));
    ASSERT_TRUE(widget.isLarge());
    widget.removeDuplicates();
    EXPECT_FALSE(widget.dedupeButton->isEnabled());
    EXPECT_TRUE(widget.busy());
    widget.appendLines({ QStringLiteral("13700000000") });
    ASSERT_TRUE(test::waitUntil([&] { return !widget.busy(); }));
    EXPECT_EQ(widget.text(),
        (QStringList { QStringLiteral("13700000000") } + numbersFrom(13800000000LL, 300)).join(QLatin1Char('\n')));
    EXPECT_EQ(widget.count(), 301);
    EXPECT_TRUE(widget.isLarge());
    EXPECT_TRUE(widget.dedupeButton->isEnabled());

    // Few enough left: back in the editor. The send button's finishCount does it at once.
    const QStringList ten = numbersFrom(13800000000LL, 10);
    widget.setText((ten + ten + ten).join(QLatin1Char('\n')));
    ASSERT_TRUE(widget.isLarge());
    widget.removeDuplicates();
    widget.finishCount();
    EXPECT_FALSE(widget.busy());
    EXPECT_FALSE(widget.isLarge());
    EXPECT_EQ(widget.text(), ten.join(QLatin1Char('\n')));
    EXPECT_EQ(widget.count(), 10);
}

TEST_F(LargeListTest, LongFilesLoadInTheBackgroundAndFailuresLeaveTheList)
{
    test::TempFolder folder;
    const QStringList numbers = numbersFrom(13800000000LL, 100, 3);
    const QString path = folder.file(QStringLiteral("numbers.txt"));
    test::writeFile(path, toGbk(numbers.join(QLatin1String("\r\n")) + QStringLiteral(" 张三\r\n")));
    widget.setText(QStringLiteral("old"));
    ASSERT_TRUE(widget.loadTextFile(path));
    EXPECT_TRUE(widget.busy());
    EXPECT_TRUE(widget.list->isReadOnly());
    widget.appendLines({ QStringLiteral("13600000000") }); // follows the file's last line
    ASSERT_TRUE(test::waitUntil([&] { return !widget.busy(); }));
    ASSERT_TRUE(widget.isLarge());
    EXPECT_EQ(widget.text(), numbers.join(QLatin1Char('\n')) + QStringLiteral(" 张三\n13600000000"));
    EXPECT_EQ(widget.count(), 101); // spaces go first: "13800000297张三" is one entry
    expectCounted();

    // finishCount puts a file still on its way in at once.
    ASSERT_TRUE(widget.loadTextFile(path));
    widget.finishCount();
    EXPECT_FALSE(widget.busy());
    EXPECT_EQ(widget.count(), 100);

    QString error;
    EXPECT_FALSE(widget.loadTextFile(folder.file(QStringLiteral("missing.txt")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(widget.count(), 100);
}

TEST_F(LargeListTest, RowsLaidOutInPiecesEndWhereOneLayoutPutsThem)
{
    // More rows than one turn lays out: the view is complete after a few turns.
    widget.resize(800, 600);
    widget.show();
    const int rows = 120001;
    widget.setText(numbersFrom(13000000000LL, rows).join(QLatin1Char('\n')));
    ASSERT_TRUE(widget.isLarge());
    ASSERT_TRUE(test::waitUntil([&] { return widget.largeList->laidOut(); }));

    QListView whole;
    whole.setUniformItemSizes(true);
    whole.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    whole.setModel(widget.largeList->model());
    whole.resize(widget.largeList->size());
    whole.show();
    whole.doItemsLayout();
    const QModelIndex last = widget.model().index(rows - 1);
    EXPECT_EQ(widget.largeList->verticalScrollBar()->maximum(), whole.verticalScrollBar()->maximum());
    EXPECT_EQ(widget.largeList->visualRect(last), whole.visualRect(last));

    // The keys reach the last number, and the list is the one that was set.
    selectRow(0);
    QTest::keyClick(widget.largeList, Qt::Key_End);
    EXPECT_EQ(widget.largeList->currentIndex(), last);
    widget.largeList->scrollToBottom();
    EXPECT_EQ(widget.largeList->indexAt(widget.largeList->visualRect(last).center()), last);
    EXPECT_EQ(widget.model().line(rows - 1), QStringLiteral("13000120000"));
    EXPECT_EQ(widget.count(), rows);
}

TEST(LargeListConfig, LineCountsAndListKeysHoldForRows)
{
    RecordingDialogs dialogs;
    NumberListConfig fax;
    fax.listName = QStringLiteral("faxno");
    fax.count = NumberListConfig::Count::Lines;
    fax.listKeys = QStringLiteral("0123456789,");
    NumberListWidget widget(dialogs, fax);
    widget.setLargeListThreshold(100);
    widget.appendLines(numbersFrom(7550000000LL, 20)); // handed over past the threshold: rows
    ASSERT_TRUE(widget.isLarge());
    EXPECT_EQ(widget.count(), 20);
    widget.appendLines({ QString(), QStringLiteral("0755,1") });
    EXPECT_EQ(widget.count(), 22); // a blank line before the last counts
    EXPECT_EQ(widget.count(), countLines(widget.text()));

    widget.largeList->setCurrentIndex(widget.model().index(0));
    QTest::keyClicks(widget.largeList, QStringLiteral("x"));
    EXPECT_TRUE(widget.largeList->findChildren<QLineEdit*>().isEmpty())
        << "a key the list does not take starts no edit";
}

TEST(LargeListHandOver, ManyNumbersGoInOnAJobWhileTheListWaitsReadOnly)
{
    RecordingDialogs dialogs;
    NumberListConfig mms;
    mms.count = NumberListConfig::Count::Lines;
    mms.entryMaxLength = 0;
    NumberListWidget widget(dialogs, mms);
    widget.setLargeListThreshold(100);
    widget.setBackgroundThreshold(1000);
    widget.setText(QStringLiteral("13900000000"));
    const QStringList handed = numbersFrom(13800000000LL, 500);
    widget.appendLines(handed);
    EXPECT_TRUE(widget.busy()) << "joined and counted on a job, not in the hand-over";
    EXPECT_TRUE(widget.list->isReadOnly());
    widget.appendLines({ QStringLiteral("13700000000") }); // follows the numbers on their way
    ASSERT_TRUE(test::waitUntil([&] { return !widget.busy(); }));
    ASSERT_TRUE(widget.isLarge());
    EXPECT_EQ(widget.text(),
        QStringLiteral("13900000000\n") + handed.join(QLatin1Char('\n')) + QStringLiteral("\n13700000000"));
    EXPECT_EQ(widget.count(), 502);

    // The send button's final count does not wait for the job: the numbers are put in at once.
    widget.clearNumbers();
    widget.appendLines(handed);
    ASSERT_TRUE(widget.busy());
    widget.finishCount();
    EXPECT_FALSE(widget.busy());
    EXPECT_EQ(widget.count(), 500);
    EXPECT_EQ(widget.text(), handed.join(QLatin1Char('\n')));
}

TEST(LargeListHandOver, NumbersImportedAsOneTextIntoAnEmptyListAreNotCopied)
{
    // The import hands its numbers over as one text, which may be hundreds of MB: an empty list
    // takes that text itself.
    RecordingDialogs dialogs;
    NumberListWidget widget(dialogs);
    widget.setLargeListThreshold(100);
    widget.setBackgroundThreshold(1000);
    const QString imported = numbersFrom(13800000000LL, 500).join(QLatin1Char('\n'));
    widget.appendLines({ imported });
    widget.finishCount();
    ASSERT_TRUE(widget.isLarge());
    EXPECT_EQ(widget.count(), 500);
    EXPECT_EQ(widget.text().constData(), imported.constData());
}
