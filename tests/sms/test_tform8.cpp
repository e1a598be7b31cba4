/*
 * Tests the sent-records window and the listing helpers behind it, using records that the
 * fixture's addSend writes. The RecordsTest alias calls the records:: functions directly: group
 * listings, day-range searches and the text forms of a record's numbers. TForm8Test builds the
 * window on the fixture's context and hub, shows it, and waits for its model to settle before each
 * test starts. The window tests act as a user would, clicking tree nodes, buttons and checkboxes
 * found by object name. They then wait until the load, delete or hand-over is done before checking
 * labels, the send table, files, the clipboard and the recorded dialogs.
 */
#include "client/numbers/numberlistwidget.h"
#include "client/sms/sendrecords.h"
#include "client/sms/tform3.h"
#include "client/sms/tform8.h"
#include "client/widgets/recordgrid.h"
#include "tests/sms/recordsfixture.h"
#include "tests/support/controls.h"
#include "tests/support/xlsxreader.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace tandrel;

namespace {

using RecordsTest = test::RecordsFixture;

// The constructor leaves a visible window whose first load is finished, so each test starts from
// an empty, settled list.
class TForm8Test : public test::RecordsFixture {
protected:
    TForm8Test()
    {
        // The window is built in the derived constructor, after the base fixture has made the
        // context and hub it takes by reference.
        form = std::make_unique<TForm8>(*context, *hub);
        form->resize(800, 600);
        form->show();
        // Showing may start a load, and waiting for it here keeps it from mixing with what a test
        // does next.
        settled(form->model());
    }

    // Chooses a group by its node, as a click on the tree does, and waits for the list.
    void chooseGroup(int child)
    {
        auto* tv1 = test::child<QTreeWidget>(form.get(), "tv1");
        QTreeWidgetItem* root = tv1->topLevelItem(0);
        // A negative index selects the top node itself, which the tests use for the whole listing;
        // 0 and up select a child group, and the tests' notes mark 1 as the failed group.
        QTreeWidgetItem* item = child < 0 ? root : root->child(child);
        // The click goes to the item's on-screen centre in viewport coordinates, so the tree's own
        // selection handling starts the load, not a direct model call.
        QTest::mouseClick(tv1->viewport(), Qt::LeftButton, {}, tv1->visualItemRect(item).center());
        // This is checked right after the click, because the load finishes later: a click that
        // starts no load fails here rather than passing on stale rows. An ASSERT in a void helper
        // only ends the helper, but the failure is still recorded.
        ASSERT_TRUE(form->model()->loading());
        ASSERT_TRUE(settled(form->model()));
    }

    std::unique_ptr<TForm8> form;
};

} // namespace

// Five records go in, four of them for u1. All lists u1's four newest first, as "4", "3", "2",
// "1". Each other group keeps only the records with its own tag, so Succeeded gets "4" and "1".
// The record of u2 shows up in none of the groups.
TEST_F(RecordsTest, EachGroupListsItsOwnTagsOfTheUserNewestFirst)
{
    addSend("u1", "1", "a", "成功");
    addSend("u1", "2", "b", "失败");
    addSend("u1", "3", "c", "草稿箱");
    addSend("u1", "4", "d", "成功");
    addSend("u2", "5", "e", "成功");
    const struct {
        records::Group group;
        QStringList numbers;
    } cases[] = {
        { records::Group::All, { "4", "3", "2", "1" } },
        { records::Group::Succeeded, { "4", "1" } },
        { records::Group::Failed, { "2" } },
        { records::Group::Pending, { "3" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(list(records::groupListing("u1", c.group), "mobno"), c.numbers)
            << records::groupCaption(c.group).toStdString();
    // With no user id, the starting listing has no rows at all.
    EXPECT_EQ(list(records::initialListing(""), "mobno"), QStringList()) << "nobody logged in yet";
}

// From a day to the same day, both midnight and the last second of that day are found, but not the
// day before or the day after. The expected order, "end", "start", "noon", follows the order the
// rows were added in, not their time stamps.
TEST_F(RecordsTest, SearchOverOneDayIncludesBothBoundsOldestFirst)
{
    addSend("u1", "late-before", "x", "成功", "2026-01-04 23:59:59");
    addSend("u1", "end", "x", "成功", "2026-01-05 23:59:59");
    addSend("u1", "start", "x", "成功", "2026-01-05 00:00:00");
    addSend("u1", "noon", "y", "失败", "2026-01-05 12:00:00");
    addSend("u1", "next", "x", "成功", "2026-01-06 00:00:00");
    addSend("u2", "other", "x", "成功", "2026-01-05 12:00:00");
    const QDate day(2026, 1, 5);
    EXPECT_EQ(list(records::searchListing("u1", day, day, ""), "mobno"), (QStringList { "end", "start", "noon" }));
    // The text keeps matching "x" even with spaces around it, so the spaces are dropped; "noon"
    // falls out because its message is "y".
    EXPECT_EQ(list(records::searchListing("u1", day, day, "  x "), "mobno"), (QStringList { "end", "start" }));
}

// Each special character finds only the message that holds it. The "plain" record has the same
// words without those characters, so a character read as a wildcard or as quoting would pull that
// record in too.
TEST_F(RecordsTest, SearchTextIsTakenLiterally)
{
    addSend("u1", "percent", "100% sure", "成功");
    addSend("u1", "under", "a_b", "成功");
    addSend("u1", "quote", "it's", "成功");
    addSend("u1", "slash", "c:\\dir", "成功");
    addSend("u1", "plain", "100 a b its c:dir", "成功");
    // The records are added without a time, so this day is the one addSend gives by default;
    // otherwise none of them would be found.
    const QDate day(2026, 1, 5);
    const struct {
        const char* text;
        QStringList found;
    } cases[] = { { "%", { "percent" } }, { "_", { "under" } }, { "'", { "quote" } }, { "\\", { "slash" } } };
    for (const auto& c : cases)
        EXPECT_EQ(list(records::searchListing("u1", day, day, c.text), "mobno"), c.found) << c.text;
}

TEST_F(RecordsTest, NumbersAreSavedAndCopiedOneALineWithCrLf)
{
    // ".text" is always added to the end, even when the name already ends in ".text".
    EXPECT_EQ(records::numbersFileName("list.txt"), "list.txt.text");
    EXPECT_EQ(records::numbersFileName("list.text"), "list.text.text");
    // Numbers are split on commas, and each one, the last included, ends with CR LF: "1,2,3" gives
    // three lines.
    EXPECT_EQ(records::numbersText("1,2,3"), "1\r\n2\r\n3\r\n");
    // numberLines flattens several comma lists, in order, into one list of numbers.
    EXPECT_EQ(records::numberLines({ "1,2,3", "4,5" }), (QStringList { "1", "2", "3", "4", "5" }));
}

// The record added after construction is not listed, because no group has been chosen yet.
TEST_F(TForm8Test, StartsEmptyAndShowingResetsTheDateRange)
{
    addSend("u1", "1", "a", "成功");
    EXPECT_EQ(test::child<QLabel>(form.get(), "allmobno")->text(), "0");
    EXPECT_EQ(form->model()->count(), 0);
    // Both date edits start from the fixture's clock, seven days apart.
    EXPECT_EQ(test::child<QDateEdit>(form.get(), "sdate")->date(), QDate(2026, 1, 3));
    EXPECT_EQ(test::child<QDateEdit>(form.get(), "edate")->date(), QDate(2026, 1, 10));
    EXPECT_TRUE(test::child<QTreeWidget>(form.get(), "tv1")->topLevelItem(0)->isExpanded());
    // The start date is changed by hand so the test can see that hiding and showing the window
    // puts it back.
    test::child<QDateEdit>(form.get(), "sdate")->setDate(QDate(2025, 1, 1));
    form->hide();
    form->show();
    EXPECT_EQ(test::child<QDateEdit>(form.get(), "sdate")->date(), QDate(2026, 1, 3));
    EXPECT_EQ(form->model()->count(), 0) << "showing leaves the list as it was";
}

TEST_F(TForm8Test, SearchButtonListsTheRangeWhateverTheGroup)
{
    addSend("u1", "1", "hello", "成功", "2026-01-08 10:00:00");
    addSend("u1", "2", "world", "失败", "2026-01-09 10:00:00");
    addSend("u1", "3", "old", "失败", "2025-12-01 10:00:00");
    // The failed group holds "2" and "3", and "3" lies outside the date range.
    chooseGroup(1); // 发送失败
    EXPECT_EQ(test::child<QLabel>(form.get(), "allmobno")->text(), "2");
    test::child<QPushButton>(form.get(), "btsch")->click();
    ASSERT_TRUE(settled(form->model()));
    // The count is the same but the rows are not: the search ignored the chosen group, took both
    // records in the range (the success among them) and dropped the old failure.
    EXPECT_EQ(test::child<QLabel>(form.get(), "allmobno")->text(), "2");
    EXPECT_EQ(form->model()->value(0, "mobno"), "1");
    // After a search, the memo shows the numbers of the current first record.
    EXPECT_EQ(test::child<QPlainTextEdit>(form.get(), "DBMemo1")->toPlainText(), "1");
}

TEST_F(TForm8Test, ChooseAllCountsAndReleasing)
{
    for (int i = 0; i < 10; ++i)
        addSend("u1", QString::number(i), "m", "成功");
    chooseGroup(-1);
    EXPECT_EQ(test::child<QLabel>(form.get(), "allmobno")->text(), "10");
    // The checkbox chooses every row, and clicking it again releases all of them; selmobno follows
    // each change.
    test::child<QCheckBox>(form.get(), "CheckBox1")->click();
    EXPECT_EQ(test::child<QLabel>(form.get(), "selmobno")->text(), "10");
    test::child<QCheckBox>(form.get(), "CheckBox1")->click();
    EXPECT_EQ(test::child<QLabel>(form.get(), "selmobno")->text(), "0");
    // Choosing one row through the model also updates the label, without the checkbox.
    form->model()->setChosen(2, true);
    EXPECT_EQ(test::child<QLabel>(form.get(), "selmobno")->text(), "1");
}

TEST_F(TForm8Test, DeletesTheChosenRecordsOnly)
{
    addSend("u1", "1", "a", "成功");
    addSend("u1", "2", "b", "成功");
    addSend("u1", "3", "c", "成功");
    chooseGroup(-1);
    // With nothing chosen, deleting only shows a prompt.
    test::child<QPushButton>(form.get(), "btde")->click();
    EXPECT_EQ(dialogs.lastText(), "记录为空.请选择记录！");
    EXPECT_EQ(dialogs.shown.last().caption, "提示");

    // The list is newest first, so row 0 is "3" and row 2 is "1", which leaves "2" as the only
    // record kept.
    form->model()->setChosen(0, true); // "3"
    form->model()->setChosen(2, true); // "1"
    test::child<QPushButton>(form.get(), "btde")->click();
    // The test waits for both the delete and the reload after it before it reads the labels and
    // the table.
    ASSERT_TRUE(test::waitUntil([&] { return !form->deleting() && !form->model()->loading(); }));
    EXPECT_EQ(test::child<QLabel>(form.get(), "selmobno")->text(), "0");
    EXPECT_EQ(test::child<QLabel>(form.get(), "allmobno")->text(), "1");
    EXPECT_EQ(form->model()->value(0, "mobno"), "2");
    // The table itself lost exactly the two chosen rows.
    EXPECT_EQ(sql::fetchAll(db(), "select mobno from send").rows.size(), 1u);
}

TEST_F(TForm8Test, ResendsTheChosenRecordsNumbersInTheOrderChosen)
{
    // The SMS window is built on the same context and hub, so the hub has a list to hand the
    // numbers to.
    TForm3 sms(*context, *hub);
    addSend("u1", "13800000001,13800000002,13800000003", "a", "失败");
    addSend("u1", "13900000001,13900000002", "b", "失败");
    addSend("u1", "13700000001", "c", "成功");
    // Newest first, row 0 is the single "137…" number, row 1 the two "139…" numbers and row 2 the
    // three "138…" numbers.
    chooseGroup(-1);
    test::child<QPushButton>(form.get(), "btsend")->click();
    // Resending with nothing chosen shows a prompt and hands nothing over.
    EXPECT_EQ(dialogs.lastText(), "请选择记录！");

    // The number already in the list stays, and the resent numbers are added after it.
    sms.findChild<NumberListWidget*>()->setText("13600000000");
    // Row 1 is chosen before row 2, so its two numbers come first even though row 2 is older.
    form->model()->setChosen(1, true); // the two numbers first
    form->model()->setChosen(2, true); // then the three
    test::child<QPushButton>(form.get(), "btsend")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !form->handingOver(); }));
    // finishCount is called before count() is read.
    sms.findChild<NumberListWidget*>()->finishCount();
    EXPECT_EQ(sms.findChild<NumberListWidget*>()->text(),
        "13600000000\n13900000001\n13900000002\n13800000001\n13800000002\n13800000003");
    // Six numbers in all: the one already there plus 2 + 3 resent.
    EXPECT_EQ(sms.findChild<NumberListWidget*>()->count(), 6);
}

TEST_F(TForm8Test, MmsTargetGetsTheNumbersAndAMissingOneIsHarmless)
{
    addSend("u1", "1,2", "a", "失败");
    chooseGroup(-1);
    // The record holds the numbers "1,2" in one field, which the hand-over splits into two lines.
    form->model()->chooseAll();
    // With no MMS receiver, the click and its hand-over must end without any error.
    test::child<QPushButton>(form.get(), "LbSpeedButton1")->click(); // no MMS window registered: nothing happens
    ASSERT_TRUE(test::waitUntil([&] { return !form->handingOver(); }));
    QStringList got;
    QObject owner;
    // The receiver is registered for the MMS target, with owner as its context object.
    hub->acceptNumbers(NumberTarget::Mms, &owner, [&](const QStringList& lines) { got = lines; });
    test::child<QPushButton>(form.get(), "LbSpeedButton1")->click();
    // Nothing arrives during the click itself; the lines come only after the hand-over job has
    // run.
    EXPECT_TRUE(got.isEmpty()) << "the numbers are split on a job";
    ASSERT_TRUE(test::waitUntil([&] { return !form->handingOver(); }));
    EXPECT_EQ(got, (QStringList { "1", "2" }));
}

TEST_F(TForm8Test, SavesAndCopiesTheCurrentRecordsNumbers)
{
    addSend("u1", "1,2", "a", "成功");
    addSend("u1", "3,4,5", "b", "成功");
    chooseGroup(-1);
    // Choosing every row changes nothing here: saving and copying use only the current record.
    form->model()->chooseAll(); // the chosen ones do not matter
    test::child<QPushButton>(form.get(), "btnt")->click(); // current: "1,2"
    EXPECT_EQ(test::child<QPlainTextEdit>(form.get(), "DBMemo1")->toPlainText(), "1,2");

    // The queued path answers the save dialog.
    dialogs.files.enqueue(folder.file("list.txt"));
    test::child<QPushButton>(form.get(), "LbSpeedButton2")->click();
    // Saving adds ".text" to the chosen name and writes one number per line with CR LF; the chosen
    // name itself is never created.
    EXPECT_EQ(test::readFile(folder.file("list.txt.text")), QByteArray("1\r\n2\r\n"));
    EXPECT_FALSE(QFile::exists(folder.file("list.txt")));
    EXPECT_EQ(dialogs.lastText(), "成功导出至：" + folder.file("list.txt.text"));

    dialogs.files.enqueue(folder.file("missing/list.txt"));
    test::child<QPushButton>(form.get(), "LbSpeedButton2")->click();
    // When the folder does not exist, the file cannot be written and the success message must not
    // appear.
    EXPECT_NE(dialogs.lastText(), "成功导出至：" + folder.file("missing/list.txt.text"));

    test::child<QPushButton>(form.get(), "btpv")->click(); // current: "3,4,5"
    // Copying puts the current record's numbers on the clipboard in the same line format as
    // saving.
    test::child<QPushButton>(form.get(), "LbSpeedButton5")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "3\r\n4\r\n5\r\n");
    EXPECT_EQ(dialogs.lastText(), "已复制。按Ctrl+V粘贴号码。");
}

TEST_F(TForm8Test, ExportWritesTheCurrentListing)
{
    addSend("u1", "1,2", "hello", "成功", "2026-01-05 09:00:00");
    addSend("u1", "3", "world", "失败", "2026-01-06 09:00:00");
    addSend("u1", "4", "again", "失败", "2026-01-07 09:00:00");
    chooseGroup(1); // 发送失败
    // This record is added after the failed group was loaded, but it still ends up in the sheet.
    addSend("u1", "5", "later", "失败", "2026-01-08 09:00:00"); // written after the listing
    dialogs.files.enqueue(folder.file("records.xlsx"));
    // The export runs the failed-group query again, so the sheet holds a header and three rows,
    // newest first: "5", "4", "3". The success record "1,2" is not in it.
    test::child<QPushButton>(form.get(), "btexou")->click();
    // The export ends later than the click; its success message marks the moment the file is
    // complete.
    ASSERT_TRUE(test::waitUntil([&] { return dialogs.lastText() == "数据导出成功!"; }));
    const test::Sheet sheet = test::readSheet1(folder.file("records.xlsx"));
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(sheet.cells.at("A1").text, "手机号码");
    EXPECT_EQ(sheet.cells.at("D1").text, "短信内容");
    // The columns are number, tag, time and message: A2 is record "5", B3 is the tag of "4", and
    // C4 is the time of "3".
    EXPECT_EQ(sheet.cells.at("A2").text, "5");
    EXPECT_EQ(sheet.cells.at("B3").text, "失败");
    EXPECT_EQ(sheet.cells.at("C4").text, "2026-01-06 09:00:00");
    // The formatted range covers only the header and the three rows.
    EXPECT_EQ(sheet.formattedRange(), "A1:D4");
}
