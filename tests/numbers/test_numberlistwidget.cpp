/*
 * Tests the number-list widget in its editor form: the text it holds, the count field that follows
 * every change, the entry field, the dedupe, delete and clear buttons, and text-file import. A
 * background threshold moves counting, duplicate removal and file loading onto a job. While that
 * job runs, the widget reports busy(), may make the editor read-only and keeps what is handed over
 * meanwhile. finishCount() ends any such job at once, and waitUntil polls busy() until it has
 * ended. The last test builds a widget from a fax configuration with its own keys, entry rule and
 * line count.
 */
#include "client/numbers/numberlistwidget.h"
#include "common/text.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testsupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace tandrel;
using test::RecordingDialogs;

namespace {

// dialogs is declared before widget, so it is constructed first and destroyed last; the widget
// keeps using it for its whole life.
class NumberListWidgetTest : public ::testing::Test {
protected:
    // The delete button acts on the line holding the caret, so this moves the caret to the start
    // of the given block.
    void placeCaretOnLine(int line)
    {
        QTextCursor c(widget.list->document()->findBlockByNumber(line));
        widget.list->setTextCursor(c);
    }

    RecordingDialogs dialogs;
    NumberListWidget widget { dialogs };
};

} // namespace

// The blank middle line is not an entry, so three lines count 2. A trailing comma splits too, so
// "13800000001," also counts 2.
TEST_F(NumberListWidgetTest, EveryChangeRecounts)
{
    widget.setText(QStringLiteral("13800000001\n\n13800000002"));
    EXPECT_EQ(widget.countField->text(), QStringLiteral("2"));
    widget.appendLines({ QStringLiteral("13800000003"), QStringLiteral("13800000004") });
    EXPECT_EQ(widget.text(), QStringLiteral("13800000001\n\n13800000002\n13800000003\n13800000004"));
    EXPECT_EQ(widget.count(), 4);
    widget.list->setPlainText(QStringLiteral("13800000001,"));
    EXPECT_EQ(widget.countField->text(), QStringLiteral("2"));
    widget.clearButton->click();
    EXPECT_EQ(widget.countField->text(), QStringLiteral("0"));
    EXPECT_TRUE(widget.text().isEmpty());
}

// Every key but a digit is dropped as it is typed: "01a2-3456789 9" keeps 11 digits. Enter adds an
// accepted number and empties the field without a dialog.
TEST_F(NumberListWidgetTest, EntryFieldTakesDigitsAndAddsValidNumbersOnEnter)
{
    QTest::keyClicks(widget.entry, QStringLiteral("01a2-3456789 9"));
    EXPECT_EQ(widget.entry->text(), QStringLiteral("01234567899"));
    QTest::keyClick(widget.entry, Qt::Key_Return);
    EXPECT_EQ(widget.text(), QStringLiteral("01234567899"));
    EXPECT_TRUE(widget.entry->text().isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // Each refused number shows the format-error dialog with no icon and stays in the field, so
    // two refusals make two dialogs and the count stays 1.
    for (const char* refused : { "2123456789", "012345678" }) {
        widget.entry->setText(QLatin1String(refused));
        QTest::keyClick(widget.entry, Qt::Key_Enter);
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("号码格式有误！"));
        EXPECT_EQ(widget.entry->text(), QLatin1String(refused)); // left for correction
    }
    EXPECT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::None);
    EXPECT_EQ(widget.count(), 1);

    // The field stops at 12 characters, so the thirteenth digit typed is lost.
    QTest::keyClicks(widget.entry, QStringLiteral("1234567890123"));
    EXPECT_EQ(widget.entry->text().size(), 12);
}

// Duplicate removal also sorts, so the two distinct numbers come back in ascending order, without
// the final line break.
TEST_F(NumberListWidgetTest, DuplicatesGoAndTheListIsSorted)
{
    widget.setText(QStringLiteral("13900000002\n13800000001\n13900000002\n13800000001\n"));
    widget.dedupeButton->click();
    EXPECT_EQ(widget.text(), QStringLiteral("13800000001\n13900000002"));
    EXPECT_EQ(widget.count(), 2);

    // A long list is worked on in the background and counted once it is back.
    widget.setBackgroundThreshold(16);
    // 7919 and 1000 share no factor, so (i * 7919) % 1000 runs through all 1000 values as i runs
    // through 1000 steps. The 3000 lines therefore hold each number exactly three times, and
    // removal leaves 1000.
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << QString::number(13800000000LL + (i * 7919) % 1000);
    widget.setText(lines.join(QLatin1Char('\n')));
    // With the threshold at 16, setText counts on a job, so the count is read only once busy() is
    // false.
    ASSERT_TRUE(test::waitUntil([&] { return !widget.busy(); }));
    EXPECT_EQ(widget.count(), 3000);
    widget.removeDuplicates();
    EXPECT_FALSE(widget.dedupeButton->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return !widget.busy(); }));
    EXPECT_TRUE(widget.dedupeButton->isEnabled());
    EXPECT_EQ(widget.count(), 1000);

    // The send button cannot wait: it finishes the work at once.
    widget.setText(lines.join(QLatin1Char('\n')));
    // finishCount() runs the pending dedupe to its end before returning, so its result is in the
    // text and the count field at once.
    widget.removeDuplicates();
    widget.finishCount();
    EXPECT_FALSE(widget.busy());
    EXPECT_EQ(widget.count(), 1000);
    EXPECT_EQ(widget.countField->text(), QStringLiteral("1000"));
    EXPECT_EQ(widget.text().section(QLatin1Char('\n'), 0, 1), QStringLiteral("13800000000\n13800000001"));
}

TEST_F(NumberListWidgetTest, CountOfALongListCatchesUpWithEdits)
{
    // The threshold is low enough that even these short lists are counted on a job. finishCount()
    // settles the first count, and the next append starts another job that the count field catches
    // up with.
    widget.setBackgroundThreshold(16);
    widget.setText(QStringLiteral("13800000001\n13800000002"));
    widget.appendLines({ QStringLiteral("13800000003") });
    widget.finishCount();
    EXPECT_EQ(widget.count(), 3);
    widget.appendLines({ QStringLiteral("13800000004") });
    ASSERT_TRUE(test::waitUntil([&] { return !widget.busy(); }));
    EXPECT_EQ(widget.countField->text(), QStringLiteral("4"));
}

// Deleting the last line removes the break before it as well, so "1\n2\n4" becomes "1\n2" and not
// "1\n2\n".
TEST_F(NumberListWidgetTest, DeleteRemovesTheCaretLineOnly)
{
    widget.deleteButton->click(); // empty: nothing happens
    EXPECT_TRUE(widget.text().isEmpty());

    widget.setText(QStringLiteral("1\n2\n3\n4"));
    placeCaretOnLine(2);
    widget.deleteButton->click();
    EXPECT_EQ(widget.text(), QStringLiteral("1\n2\n4"));
    placeCaretOnLine(2);
    widget.deleteButton->click();
    EXPECT_EQ(widget.text(), QStringLiteral("1\n2"));
    placeCaretOnLine(0);
    widget.deleteButton->click();
    EXPECT_EQ(widget.text(), QStringLiteral("2"));
    EXPECT_EQ(widget.count(), 1);
}

// The GBK file is decoded, CRLF becomes LF and the final break stays. The name after the space
// adds no entry, so the count is 2.
TEST_F(NumberListWidgetTest, TextFilesReplaceTheListAndFailuresLeaveIt)
{
    test::TempFolder folder;
    const QString gbk = folder.file(QStringLiteral("gbk.txt"));
    test::writeFile(gbk, toGbk(QStringLiteral("13800000001 张三\r\n13800000002\r\n")));
    widget.setText(QStringLiteral("old"));
    dialogs.files.enqueue(gbk);
    widget.importTextFile();
    EXPECT_EQ(widget.text(), QStringLiteral("13800000001 张三\n13800000002\n"));
    EXPECT_EQ(widget.count(), 2);

    // A file that cannot be read shows one dialog naming it and leaves the list and count as they
    // were.
    dialogs.files.enqueue(folder.file(QStringLiteral("missing.txt")));
    widget.importTextFile();
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("missing.txt")));
    EXPECT_EQ(widget.count(), 2);

    widget.importTextFile(); // cancelled
    EXPECT_EQ(widget.count(), 2);

    // A long file goes in a piece at a time; the list stays read-only and uncounted until it is whole.
    QStringList many;
    for (int i = 0; i < 30000; ++i)
        many << QString::number(13800000000LL + i);
    const QString big = folder.file(QStringLiteral("big.txt"));
    test::writeFile(big, many.join(QLatin1String("\r\n")).toUtf8());
    // 30000 lines are far above this threshold, so loadTextFile returns true while the job still
    // runs. Until it ends the editor is read-only and the count stays at the old list's 2.
    widget.setBackgroundThreshold(1024);
    ASSERT_TRUE(widget.loadTextFile(big));
    EXPECT_TRUE(widget.list->isReadOnly());
    EXPECT_EQ(widget.count(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return !widget.busy(); }));
    EXPECT_FALSE(widget.list->isReadOnly());
    EXPECT_EQ(widget.count(), 30000);
    EXPECT_EQ(widget.text(), many.join(QLatin1Char('\n')));
}

TEST_F(NumberListWidgetTest, ListChangesDuringLongWorkAreNotLost)
{
    test::TempFolder folder;
    widget.setBackgroundThreshold(16);
    QStringList twice;
    for (int i = 0; i < 15000; ++i)
        twice << QString::number(13800000000LL + i % 7500);
    QStringList sorted;
    for (int i = 0; i < 7500; ++i)
        sorted << QString::number(13800000000LL + i);

    // Numbers handed over while the copy is sorted are kept and sorted in.
    widget.setText(twice.join(QLatin1Char('\n')));
    widget.removeDuplicates();
    widget.appendLines({ QStringLiteral("13700000000"), QStringLiteral("13800000001") });
    ASSERT_TRUE(test::waitUntil([&] { return !widget.busy(); }));
    EXPECT_EQ(widget.text(), (QStringList { QStringLiteral("13700000000") } + sorted).join(QLatin1Char('\n')));
    EXPECT_EQ(widget.count(), 7501);

    // A file loaded while the sorted copy goes back in replaces it, and the list is usable after.
    QStringList file;
    for (int i = 0; i < 30000; ++i)
        file << QString::number(13900000000LL + i);
    const QString path = folder.file(QStringLiteral("numbers.txt"));
    test::writeFile(path, file.join(QLatin1Char('\n')).toUtf8());
    QStringList many;
    // 200000 lines with 100000 distinct numbers make putting the sorted copy back slow enough to
    // wait for the read-only phase. The file load then begins while that copy is still going back.
    for (int i = 0; i < 200000; ++i)
        many << QString::number(13500000000LL + i % 100000);
    widget.setText(many.join(QLatin1Char('\n')));
    widget.removeDuplicates();
    ASSERT_TRUE(test::waitUntil([&] { return widget.list->isReadOnly(); }));
    ASSERT_TRUE(widget.loadTextFile(path));
    // Numbers handed over while the file goes in follow its last line.
    widget.appendLines({ QStringLiteral("13600000000") });
    ASSERT_TRUE(test::waitUntil([&] { return !widget.busy(); }));
    EXPECT_EQ(widget.text(), (file + QStringList { QStringLiteral("13600000000") }).join(QLatin1Char('\n')));
    EXPECT_EQ(widget.count(), 30001);
    EXPECT_TRUE(widget.dedupeButton->isEnabled());
    EXPECT_FALSE(widget.list->isReadOnly());
}

TEST(NumberListWidgetConfig, FaxListCountsLinesAndTakesItsKeys)
{
    RecordingDialogs dialogs;
    NumberListConfig fax;
    fax.listName = QStringLiteral("faxno");
    fax.count = NumberListConfig::Count::Lines;
    fax.listKeys = QStringLiteral("0123456789,");
    fax.entryMaxLength = 17;
    fax.entryKeys = QStringLiteral("0123456789,");
    fax.entryFirstCharacters = QStringLiteral("0");
    NumberListWidget widget(dialogs, fax);
    EXPECT_EQ(widget.list->objectName(), QStringLiteral("faxno"));

    // Only digits and comma are list keys, so "a" and the space are dropped and the line reads
    // "0755,12". Later the "x" is dropped as well.
    QTest::keyClicks(widget.list, QStringLiteral("07a55,1 2"));
    QTest::keyClick(widget.list, Qt::Key_Return);
    QTest::keyClicks(widget.list, QStringLiteral("x0123"));
    EXPECT_EQ(widget.text(), QStringLiteral("0755,12\n0123"));
    QTest::keyClick(widget.list, Qt::Key_Return);
    EXPECT_EQ(widget.count(), 2); // a final empty line does not count

    // The entry must start with one of entryFirstCharacters, so a number starting with 1 is
    // refused. "0755,123456789" starts with 0 and fits within 17 characters, so it is added.
    widget.entry->setText(QStringLiteral("13800000001"));
    QTest::keyClick(widget.entry, Qt::Key_Return);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("号码格式有误！"));
    widget.entry->setText(QStringLiteral("0755,123456789"));
    QTest::keyClick(widget.entry, Qt::Key_Return);
    EXPECT_EQ(widget.text(), QStringLiteral("0755,12\n0123\n0755,123456789"));
    EXPECT_EQ(widget.count(), 3);
}
