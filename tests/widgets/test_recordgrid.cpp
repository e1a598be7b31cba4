/*
 * Tests RecordGridModel and RecordGrid over a database in a temporary program folder, seeded with
 * six send records. Loads run in the background and report through loaded(bool), so each check
 * waits for that signal. The model keeps the rows chosen in the order they were chosen, plus a
 * current row, and reports counts through countsChanged. The view maps check boxes, Space and
 * Ctrl-click onto that choice. Export runs the listing again and writes a spreadsheet. The last
 * test checks column widths against a plain table measuring the same rows.
 */
#include "client/core/appcontext.h"
#include "client/store/sql.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "common/windowthread.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testsupport.h"
#include "tests/support/xlsxreader.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tandrel;

namespace {

// A program folder with a database of five send records of user "u1" and one of "u2".
class RecordGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records are written through the program's own database connection.
        db = context.database().connection();
        for (int i = 1; i <= 5; ++i)
            addRecord(QStringLiteral("u1"), QStringLiteral("1380000000%1").arg(i), QStringLiteral("text %1").arg(i));
        addRecord(QStringLiteral("u2"), QStringLiteral("13900000000"), QStringLiteral("other"));
        model.setCheckColumn(true);
    }

    void addRecord(const QString& uid, const QString& numbers, const QString& msg)
    {
        // Writes are allowed only while this guard exists, that is, for this one insert.
        const AllowWindowThreadWrites seeding;
        // Every record gets num 1 and the same tag; the column-width test changes the tag
        // afterwards.
        ASSERT_TRUE(
            sql::execute(db, QStringLiteral("insert into send (uid, mobno, num, msg, tag) values (?, ?, 1, ?, ?)"),
                { uid, numbers, msg, QStringLiteral("成功") }));
    }

    bool loadUser(const QString& uid)
    {
        // The spy is made before load, so a quick answer is not missed.
        QSignalSpy done(&model, &RecordGridModel::loaded);
        model.load(
            { QStringLiteral("select sid, mobno, tag, num, msg from send where uid = ? order by sid"), { uid } });
        // This is false on a timeout and when the load reports failure.
        return test::waitUntil([&] { return done.count() == 1; }) && done.at(0).at(0).toBool();
    }

    test::TempFolder folder;
    test::RecordingDialogs dialogs;
    AppContext context { folder.path(), dialogs };
    QSqlDatabase db;
    // Each pair is a title and the database field shown under it.
    RecordGridModel model { context,
        { { QStringLiteral("状态"), QStringLiteral("tag") }, { QStringLiteral("数量"), QStringLiteral("num") },
            { QStringLiteral("短信内容"), QStringLiteral("msg") } } };
};

} // namespace

TEST_F(RecordGridTest, KeepsTheModelContractThroughLoadsChoicesAndSwitches)
{
    // Fatal reporting aborts at the first break of the model contract during any step below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(loadUser(QStringLiteral("u1")));
    model.setChosen(1, true);
    model.chooseAll();
    model.releaseAll();
    model.setCheckColumn(false);
    model.setCheckColumn(true);
    // An empty listing followed by a full one checks that rows are removed and inserted correctly.
    ASSERT_TRUE(loadUser(QStringLiteral("nobody")));
    ASSERT_TRUE(loadUser(QStringLiteral("u1")));
    EXPECT_EQ(model.rowCount(), 5);
}

TEST_F(RecordGridTest, ShowsTheNamedFieldsUnderTheirTitlesAfterTheCheckColumn)
{
    ASSERT_TRUE(loadUser(QStringLiteral("u1")));
    // One check column plus the three named fields.
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("选择"));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("短信内容"));
    // Row 4 is the fifth record, and column 3 is the message.
    EXPECT_EQ(model.data(model.index(4, 3)).toString(), QStringLiteral("text 5"));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
    // A field the listing reads but does not show is still there for the window.
    EXPECT_EQ(model.value(2, QStringLiteral("mobno")), QStringLiteral("13800000003"));
    // A row past the end gives an empty string.
    EXPECT_EQ(model.value(9, QStringLiteral("mobno")), QString());
}

TEST_F(RecordGridTest, RemembersTheChoiceInTheOrderOfChoosing)
{
    ASSERT_TRUE(loadUser(QStringLiteral("u1")));
    QSignalSpy counts(&model, &RecordGridModel::countsChanged);
    model.setChosen(3, true);
    // Checking the box through setData chooses the row like setChosen does.
    model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole);
    model.toggleChosen(2);
    EXPECT_EQ(model.chosenRows(), (QList<int> { 3, 0, 2 }));
    EXPECT_EQ(model.chosenValues(QStringLiteral("mobno")),
        (QStringList { QStringLiteral("13800000004"), QStringLiteral("13800000001"), QStringLiteral("13800000003") }));
    model.setChosen(0, false);
    model.setChosen(0, true); // chosen again: now last
    EXPECT_EQ(model.chosenRows(), (QList<int> { 3, 2, 0 }));
    // countsChanged carries the row count and then the chosen count.
    EXPECT_EQ(counts.last(), (QList<QVariant> { 5, 3 }));

    model.chooseAll(); // the rest follow in list order
    // Rows chosen already keep their places; the rest are appended in list order.
    EXPECT_EQ(model.chosenRows(), (QList<int> { 3, 2, 0, 1, 4 }));
    EXPECT_EQ(counts.last(), (QList<QVariant> { 5, 5 }));
    model.releaseAll();
    EXPECT_EQ(model.chosenCount(), 0);
    EXPECT_EQ(counts.last(), (QList<QVariant> { 5, 0 }));

    model.setChosen(1, true);
    // Reloading the same user still clears the choice.
    ASSERT_TRUE(loadUser(QStringLiteral("u1"))); // a new listing releases the choice
    EXPECT_EQ(model.chosenCount(), 0);
    EXPECT_EQ(counts.last(), (QList<QVariant> { 5, 0 }));
}

TEST_F(RecordGridTest, CurrentRowStartsOnTheFirstAndStaysInsideTheList)
{
    QSignalSpy current(&model, &RecordGridModel::currentChanged);
    ASSERT_TRUE(loadUser(QStringLiteral("u1")));
    EXPECT_EQ(model.currentRow(), 0);
    // previous() at the first row returns false and stays there.
    EXPECT_FALSE(model.previous());
    model.setCurrentRow(4);
    EXPECT_FALSE(model.next());
    EXPECT_TRUE(model.previous());
    EXPECT_EQ(model.currentValue(QStringLiteral("msg")), QStringLiteral("text 4"));
    // currentChanged reports the new row, which is 3.
    EXPECT_EQ(current.last().at(0).toInt(), 3);
    ASSERT_TRUE(loadUser(QStringLiteral("nobody")));
    // An empty listing has no current row, and next() cannot move.
    EXPECT_EQ(model.currentRow(), -1);
    EXPECT_FALSE(model.next());
    EXPECT_EQ(model.currentValue(QStringLiteral("msg")), QString());
}

TEST_F(RecordGridTest, FailedListingEmptiesTheList)
{
    ASSERT_TRUE(loadUser(QStringLiteral("u1")));
    QSignalSpy done(&model, &RecordGridModel::loaded);
    model.load({ QStringLiteral("select * from nosuchtable"), {} });
    ASSERT_TRUE(test::waitUntil([&] { return done.count() == 1; }));
    // loaded(false) reports the failure, and the earlier rows are gone.
    EXPECT_FALSE(done.at(0).at(0).toBool());
    EXPECT_EQ(model.count(), 0);
}

TEST_F(RecordGridTest, ANewerLoadWinsOverOneStillRunning)
{
    QSignalSpy done(&model, &RecordGridModel::loaded);
    model.load({ QStringLiteral("select * from send where uid = ?"), { QStringLiteral("u2") } });
    // The second load starts before the first has answered.
    model.load({ QStringLiteral("select * from send where uid = ?"), { QStringLiteral("u1") } });
    // The first load may or may not report, so the wait is for at least one signal and no load
    // still running.
    ASSERT_TRUE(test::waitUntil([&] { return done.count() >= 1 && !model.loading(); }));
    // Five rows are u1's; u2's single record never stays.
    EXPECT_EQ(model.count(), 5);
}

TEST_F(RecordGridTest, ExportRunsTheListingAgainAndWritesTheChosenFields)
{
    ASSERT_TRUE(loadUser(QStringLiteral("u1")));
    // This record is added after the listing was read, so only a new query can put it in the file.
    addRecord(QStringLiteral("u1"), QStringLiteral("13800000006"), QStringLiteral("text 6")); // after the listing
    // The queued file name answers the save dialog.
    dialogs.files.enqueue(folder.file(QStringLiteral("records.xlsx")));
    std::optional<ExportOutcome> outcome;
    model.exportListing({ { QStringLiteral("手机号码"), QStringLiteral("短信内容") },
                            { QStringLiteral("mobno"), QStringLiteral("msg") }, QLatin1Char('d') },
        [&](ExportOutcome o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, ExportOutcome::Saved);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("数据导出成功!"));
    const test::Sheet sheet = test::readSheet1(folder.file(QStringLiteral("records.xlsx")));
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(sheet.cells.at("A1").text, QStringLiteral("手机号码"));
    EXPECT_EQ(sheet.cells.at("B2").text, QStringLiteral("text 1"));
    // Row 7 is the header plus six records, the last being the one added after the listing.
    EXPECT_EQ(sheet.cells.at("A7").text, QStringLiteral("13800000006"));
    EXPECT_EQ(sheet.formattedRange(), QStringLiteral("A1:D7"));
}

TEST_F(RecordGridTest, ViewChoosesByCheckBoxSpaceAndCtrlClickAndFollowsTheCurrentRow)
{
    ASSERT_TRUE(loadUser(QStringLiteral("u1")));
    RecordGrid grid;
    grid.resize(600, 300);
    grid.setGridModel(&model);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    model.setCurrentRow(2);
    // Setting the model's current row moves the view's current index.
    EXPECT_EQ(grid.currentIndex().row(), 2);
    // Key moves in the view go back to the model.
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(model.currentRow(), 3);
    // Space chooses the current row.
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(model.chosenRows(), (QList<int> { 3 }));

    const QRect row1 = grid.visualRect(model.index(1, 2));
    // Ctrl-click chooses row 1 and also makes it current.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, row1.center());
    EXPECT_EQ(model.chosenRows(), (QList<int> { 3, 1 }));
    EXPECT_EQ(model.currentRow(), 1);

    // A plain click on the check box of row 0 chooses it too.
    const QRect box = grid.visualRect(model.index(0, 0));
    QStyleOptionViewItem option;
    option.rect = box;
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    // The indicator's rect comes from the style, so the click lands on the box whatever style is
    // in use.
    const QRect indicator = grid.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &grid);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, indicator.center());
    EXPECT_EQ(model.chosenRows(), (QList<int> { 3, 1, 0 }));
}

TEST_F(RecordGridTest, WithoutCheckColumnTheSelectionIsTheChoice)
{
    model.setCheckColumn(false);
    ASSERT_TRUE(loadUser(QStringLiteral("u1")));
    RecordGrid grid;
    grid.resize(600, 300);
    grid.setGridModel(&model);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Without the check column, selecting rows is what chooses them.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(model.index(4, 0)).center());
    QTest::mouseClick(
        grid.viewport(), Qt::LeftButton, Qt::ControlModifier, grid.visualRect(model.index(1, 0)).center());
    EXPECT_EQ(model.chosenRows(), (QList<int> { 4, 1 }));
    EXPECT_EQ(model.currentRow(), 1);
    // A second Ctrl-click deselects row 4, and row 4 leaves the choice.
    QTest::mouseClick(
        grid.viewport(), Qt::LeftButton, Qt::ControlModifier, grid.visualRect(model.index(4, 0)).center());
    EXPECT_EQ(model.chosenRows(), (QList<int> { 1 }));
}

TEST_F(RecordGridTest, ColumnsFitAsWideAsTheStandardDelegateMeasuresThem)
{
    // Texts that differ only in digits, in their count, in letters that kern, in script.
    const QStringList numbers = { "13800000001", "19999999999", "1380000000", "+8613800000001", "11111111111",
        "2026-03-01 10:07:00", "2026-12-31 23:59:59" };
    const QStringList tags = { "iiiiiiiiiiii", "成功", "失败", "AVAV Ty.", "WAVE", "ii", "iiii 1", "联系人12",
        "联系人1234", "mmmm 0", "WWWWWWWWWWWW" };
    // The numbers cycle through 7 entries and the messages through 11 tags. Because 7 and 11 share
    // no factor, every tag appears across the 300 rows.
    for (int i = 0; i < 300; ++i)
        addRecord(QStringLiteral("u3"), numbers.at(i % numbers.size()), tags.at((i * 7) % tags.size()));
    {
        const AllowWindowThreadWrites seeding;
        // Each tag is copied from the message, so the tag column holds the varied tags rather than
        // the single fixed one.
        ASSERT_TRUE(sql::execute(db, QStringLiteral("update send set tag = msg where uid = 'u3'")));
    }
    RecordGridModel listing(context,
        { { QStringLiteral("号码"), QStringLiteral("mobno") }, { QStringLiteral("状态"), QStringLiteral("tag") },
            { QStringLiteral("内容"), QStringLiteral("msg") } });
    RecordGrid grid;
    grid.resize(900, 300);
    grid.setGridModel(&listing);
    grid.show();
    QSignalSpy done(&listing, &RecordGridModel::loaded);
    listing.load(
        { QStringLiteral("select mobno, tag, msg from send where uid = ? order by sid"), { QStringLiteral("u3") } });
    ASSERT_TRUE(test::waitUntil([&] { return done.count() == 1; }));
    ASSERT_EQ(listing.count(), 300);
    // The same rows in a plain table with the standard delegate, measured by the view itself.
    struct PlainTable : QTableView {
        using QTableView::sizeHintForColumn;
    } plain;
    // No wrapping and the grid's row height make the plain table measure rows the same way.
    plain.setWordWrap(false);
    plain.resize(grid.size());
    plain.setModel(&listing);
    plain.verticalHeader()->setDefaultSectionSize(grid.verticalHeader()->defaultSectionSize());
    plain.show();
    // The cap is half the visible width, but never below 200.
    const int bound = qMax(200, grid.viewport()->width() / 2);
    for (int column : { 0, 1 }) {
        SCOPED_TRACE(column);
        // The wanted width is the wider of the header's hint and the content's hint, then kept
        // within 40 and the cap.
        const int wanted = qMax(plain.horizontalHeader()->sectionSizeHint(column), plain.sizeHintForColumn(column));
        EXPECT_EQ(grid.horizontalHeader()->sectionSize(column), qBound(40, wanted, bound));
    }
}
