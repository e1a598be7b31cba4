// The number import window: messages, the three targets, cancel, and one hand-over per import.
#include "client/core/appcontext.h"
#include "client/numbers/numberimport.h"
#include "client/sheets/sheetcolumns.h"
#include "client/sms/tform9.h"
#include "tests/support/controls.h"
#include "tests/support/fakehandover.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/sheetfixtures.h"
#include "tests/support/testsupport.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tandrel;

namespace {

// Every window test runs on its own temporary folder, recording dialogs, manual clock and fake
// hand-over. Members are destroyed in reverse order of declaration, so these outlive the context
// and window that refer to them.
class TForm9Test : public ::testing::Test {
protected:
    TForm9Test()
    {
        context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
        // The window reports its results through the fake hand-over, which records each append and
        // each sheet so the tests can inspect them.
        form = std::make_unique<TForm9>(*context, handover);
    }
    ~TForm9Test() override
    {
        // The window goes first; after it, the context's job pool is shut down while the context
        // still exists.
        form.reset();
        context->jobs().shutdown();
    }
    QPushButton* visibleButton()
    {
        // Showing the window first makes isVisible on its buttons meaningful.
        form->show();
        QPushButton* found = nullptr;
        for (const char* name : { "LbSpeedButton2", "LbSpeedButton4", "LbSpeedButton1" }) {
            QPushButton* b = control<QPushButton>(name);
            if (b->isVisible()) {
                // A second visible button fails the test, but the loop goes on and returns the
                // last one found.
                EXPECT_EQ(found, nullptr);
                found = b;
            }
        }
        return found;
    }
    // Returns false when no import button is visible, or when the wait times out. A reported error
    // still counts as a finished import.
    bool importFile(const QString& path)
    {
        control<QLineEdit>("Edit1")->setText(path);
        QPushButton* button = visibleButton();
        if (!button)
            return false;
        button->click();
        // The test waits for the button to be enabled again as well, because the button is
        // disabled while an import runs.
        return test::waitUntil([&] { return !form->importing() && button->isEnabled(); });
    }

    // The window's control of that name (the test fails when there is none).
    template <typename T> T* control(const char* name) { return test::child<T>(form.get(), name); }

    test::TempFolder folder;
    test::RecordingDialogs dialogs;
    ManualClock clock;
    test::FakeHandOver handover;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<TForm9> form;
};

// The lines of a hand-over, whose items may each hold several lines.
QStringList lines(const QStringList& items)
{
    // The items are joined and split again, so items that hold several lines are counted line by
    // line: {"a\nb", "c"} gives three lines.
    return items.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
}

test::SheetRows sample()
{
    // After a title row come a nine-digit text, an eleven-digit number stored as a double, an
    // empty cell and an eleven-digit text. The voice target takes three lines from this, and the
    // SMS and address-book targets take two.
    return { { QStringLiteral("号码") }, { QStringLiteral("123456789"), QStringLiteral("a") },
        { 13800138000.0, QStringLiteral("b") }, { test::Cell {} }, { QStringLiteral("13900139000") } };
}

} // namespace

TEST_F(TForm9Test, EachTargetShowsItsButtonAndFeedsItsList)
{
    ASSERT_TRUE(test::writeXls(folder.file("in.xls"), sample()));
    const struct {
        ImportTarget target;
        const char* button;
        NumberTarget into;
        int lines;
    } cases[] = {
        { ImportTarget::Sms, "LbSpeedButton2", NumberTarget::Sms, 2 },
        { ImportTarget::Voice, "LbSpeedButton4", NumberTarget::Voice, 3 },
        { ImportTarget::AddressBook, "LbSpeedButton1", NumberTarget::AddressBook, 2 },
    };
    for (const auto& c : cases) {
        // The target is set on the fake hand-over, and the window's target field shows its name.
        handover.setImportTarget(c.target);
        EXPECT_EQ(control<QLineEdit>("actionpg")->text(), importTargetName(c.target));
        EXPECT_EQ(visibleButton(), control<QPushButton>(c.button));
        // The records of the previous case are cleared, so each case checks only its own import.
        handover.appended.clear();
        dialogs.clear();
        ASSERT_TRUE(importFile(folder.file("in.xls")));
        // The whole file reaches the list in a single append, not one append per number.
        ASSERT_EQ(handover.appended.size(), 1); // one change of the list
        EXPECT_EQ(handover.appended[0].first, c.into);
        EXPECT_EQ(lines(handover.appended[0].second).size(), c.lines);
        EXPECT_EQ(dialogs.lastText(), "数据导入成功!");
        EXPECT_EQ(dialogs.shown.last().caption, "导入提示");
        // The window closes after a success; the next case shows it again through visibleButton.
        EXPECT_FALSE(form->isVisible()); // closes itself after a success
    }
    // the path and the target stay between openings
    EXPECT_EQ(control<QLineEdit>("Edit1")->text(), folder.file("in.xls"));
    // The file filter begins with the .xls pattern.
    EXPECT_TRUE(form->fileFilter().startsWith("Excel(*.xls)"));
}

TEST_F(TForm9Test, EmptyPathAndBrokenFileAreReported)
{
    handover.setImportTarget(ImportTarget::Sms);
    // A path of spaces only counts as empty. importFile still returns true, because the import
    // ends once the warning is shown.
    ASSERT_TRUE(importFile("   "));
    EXPECT_EQ(dialogs.lastText(), "请正确选择相关路径！");
    EXPECT_EQ(dialogs.shown.last().caption, "警告");
    // A text file named as .xlsx cannot be read as a workbook.
    test::writeFile(folder.file("renamed.xlsx"), "13800138000\n");
    ASSERT_TRUE(importFile(folder.file("renamed.xlsx")));
    EXPECT_EQ(dialogs.lastText(), "导入数据出错！请检查文件的格式是否正确！");
    EXPECT_EQ(dialogs.shown.last().caption, "提示信息");
    // After an error the window stays open and nothing is handed over.
    EXPECT_TRUE(form->isVisible()); // stays for another attempt
    EXPECT_TRUE(handover.appended.isEmpty());
}

TEST_F(TForm9Test, BrowseOffersTheTargetsFilter)
{
    handover.setImportTarget(ImportTarget::Voice);
    // The queued path answers the browse dialog; on the second click the queue is empty, which
    // acts as a cancel.
    dialogs.files.enqueue(folder.file("x.xlsx"));
    control<QPushButton>("btsch")->click();
    // The dialog caption is recorded, so the test can check which prompt the browse used.
    EXPECT_EQ(dialogs.fileCaptions.last(), "请选择相应的Excel文件");
    EXPECT_EQ(control<QLineEdit>("Edit1")->text(), folder.file("x.xlsx"));
    control<QPushButton>("btsch")->click(); // cancelled: the path stays
    EXPECT_EQ(control<QLineEdit>("Edit1")->text(), folder.file("x.xlsx"));
}

TEST_F(TForm9Test, CancelHandsOverWhatWasRead)
{
    test::SheetRows rows { { QStringLiteral("t") } };
    // With 200,000 rows, the import is most likely still running when the cancel arrives.
    for (int i = 0; i < 200000; ++i)
        rows.push_back({ QString::number(13800000000LL + i) });
    ASSERT_TRUE(test::writeCsv(folder.file("many.csv"), rows));
    handover.setImportTarget(ImportTarget::Sms);
    control<QLineEdit>("Edit1")->setText(folder.file("many.csv"));
    visibleButton()->click();
    // While the import runs, cancel is shown and the import button is disabled.
    EXPECT_TRUE(control<QPushButton>("btcancel")->isVisible());
    EXPECT_FALSE(control<QPushButton>("LbSpeedButton2")->isEnabled());
    control<QPushButton>("btcancel")->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return !form->importing() && control<QPushButton>("LbSpeedButton2")->isEnabled(); }));
    // A cancel shows no dialog and keeps the window open.
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(form->isVisible());
    // The rows read before the cancel may still be handed over, but in at most one append,
    // starting with the first number.
    if (!handover.appended.isEmpty()) { // the file may have been read before the cancel came
        ASSERT_EQ(handover.appended.size(), 1);
        EXPECT_EQ(lines(handover.appended[0].second).first(), "13800000000");
    }
}

TEST_F(TForm9Test, AnSmsImportHandsTheTitledColumnsOverBeforeTheNumbers)
{
    const test::SheetRows rows { { QStringLiteral("号码"), QStringLiteral("姓名") },
        { QStringLiteral("13800138000"), QStringLiteral("张三") } };
    ASSERT_TRUE(test::writeXlsx(folder.file("in.xlsx"), rows));
    handover.setImportTarget(ImportTarget::Sms);
    // An SMS import hands over a sheet of the titled columns and appends the numbers, one of each.
    ASSERT_TRUE(importFile(folder.file("in.xlsx")));
    ASSERT_EQ(handover.sheets.size(), 1);
    EXPECT_EQ(handover.sheets[0].first, NumberTarget::Sms);
    ASSERT_TRUE(handover.sheets[0].second);
    // The sheet is looked up by number and column index, and column 0 is the first column after
    // the number.
    EXPECT_EQ(handover.sheets[0].second->value(u"13800138000", 0), QStringLiteral("张三"));
    ASSERT_EQ(handover.appended.size(), 1);

    // The voice list takes numbers only.
    handover.sheets.clear();
    handover.setImportTarget(ImportTarget::Voice);
    ASSERT_TRUE(importFile(folder.file("in.xlsx")));
    // A voice import of the same file hands over no sheet at all.
    EXPECT_TRUE(handover.sheets.isEmpty());
}
