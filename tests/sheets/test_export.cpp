/*
 * Checks the spreadsheet export through its public functions. exportNumberList asks the recording
 * dialogs for a save path, taking the next one queued in files, and reports each message in shown;
 * when no path is queued, the export counts as cancelled. It returns an ExportOutcome.
 * exportRange, writeWorkbook and exportedNumbers are called directly. Each written workbook is
 * read back with readSheet1, so titles, cell text, the formatted range and the font are checked as
 * stored in the file.
 */
#include "client/numbers/numberexport.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testsupport.h"
#include "tests/support/xlsxreader.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tandrel;
using test::RecordingDialogs;

namespace {

// Each test gets its own temporary folder and a fresh dialog recorder, so queued paths and
// recorded messages never carry over between tests.
class ExportTest : public ::testing::Test {
protected:
    QString target(const char* name = "out.xlsx") const { return folder.file(QLatin1String(name)); }
    // Lists plain files only. The failure and cancel tests use it to prove that nothing at all was
    // written, not just that no file is at the expected path.
    QStringList filesInFolder() const { return QDir(folder.path()).entryList(QDir::Files); }

    test::TempFolder folder;
    RecordingDialogs dialogs;
};

// The same text is expected both when the file cannot be written and when the table cannot be
// built.
const QString kFailure = QStringLiteral("导入数据出错！请检查文件的格式是否正确！");

} // namespace

TEST_F(ExportTest, NumberListBecomesATitledFormattedColumn)
{
    // The save dialog will return this path; without it the export would end as Cancelled.
    dialogs.files.enqueue(target());
    // Three numbers and a trailing line break give a title row plus four data rows, so the last
    // row is 5.
    const auto outcome = exportNumberList(
        dialogs, QStringLiteral("13800000001\n13800000002\n13800000003\n"), QStringLiteral("手机号码"));
    EXPECT_EQ(outcome, ExportOutcome::Saved);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("数据导出成功!"));
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("导出"));

    const test::Sheet sheet = test::readSheet1(target());
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(sheet.cells.at("A1").text, QStringLiteral("手机号码"));
    EXPECT_EQ(sheet.cells.at("A2").text, QStringLiteral("13800000001"));
    EXPECT_EQ(sheet.cells.at("A4").text, QStringLiteral("13800000003"));
    // The final line break gives one empty row, formatted like the rest.
    EXPECT_EQ(sheet.cells.at("A5").text, QString());
    // One title row, three numbers and one empty row make five rows, hence A1:A5 and five cells in
    // all.
    EXPECT_EQ(sheet.formattedRange(), QStringLiteral("A1:A5"));
    EXPECT_EQ(sheet.cells.size(), 5u);
    // A middle row is checked, so the format covers more than the title and the first value.
    EXPECT_EQ(sheet.cells.at("A3").font, QStringLiteral("宋体"));
    EXPECT_EQ(sheet.cells.at("A3").size, 10);
    EXPECT_TRUE(sheet.cells.at("A3").thinBorders);
}

TEST_F(ExportTest, RecordListsFormatUpToTheirRangeLetter)
{
    ExportTable records;
    records.titles = QStringList { "编号", "数量", "语音文件", "状态", "时间" };
    for (int i = 1; i <= 4; ++i)
        records.rows.push_back({ QString::number(i), QStringLiteral("2"), QStringLiteral("a.wav"),
            QStringLiteral("成功"), QStringLiteral("2026-01-05 09:00:0%1").arg(i) });
    // Five titles fill A to E, so F and G are formatted but empty.
    records.rangeLetter = QLatin1Char('g'); // two columns wider than the data
    // Four records plus the title row give row 5; the letter keeps the lowercase it was given.
    EXPECT_EQ(exportRange(records), QStringLiteral("A1:g5"));
    ASSERT_TRUE(writeWorkbook(records, target()));
    const test::Sheet sheet = test::readSheet1(target());
    // The workbook read back reports the same range with an uppercase G.
    EXPECT_EQ(sheet.formattedRange(), QStringLiteral("A1:G5"));
    EXPECT_EQ(sheet.cells.at("E5").text, QStringLiteral("2026-01-05 09:00:04"));
    // A digit string is stored as text, not turned into a number.
    EXPECT_EQ(sheet.cells.at("A2").text, QStringLiteral("1")); // values stay text
    // G3 exists as an empty cell, because the format reaches past the data.
    EXPECT_EQ(sheet.cells.at("G3").text, QString());

    ExportTable sent;
    sent.titles = QStringList { "手机号码", "状态", "发送时间", "短信内容" };
    sent.rows.assign(4, QStringList { "13800000001", "成功", "2026-01-05 09:00:00", "你好" });
    // No rangeLetter is set here, yet the range still ends at lowercase d for four titles; four
    // rows plus the title give row 5.
    EXPECT_EQ(exportRange(sent), QStringLiteral("A1:d5"));
}

TEST_F(ExportTest, NumberListSourceRules)
{
    // Spaces inside a number are dropped, and both ';' and CRLF end an entry.
    EXPECT_EQ(exportedNumbers(QStringLiteral("138 0000 0001;13800000002\r\n13800000003")),
        (QStringList { "13800000001", "13800000002", "13800000003" }));
    // A blank line stays as an empty entry, so later numbers keep their row.
    EXPECT_EQ(exportedNumbers(QStringLiteral("1\n\n2")), (QStringList { "1", "", "2" }));
}

TEST_F(ExportTest, EmptyListAndCancelDoNothing)
{
    // Empty text returns before the save dialog is ever asked.
    EXPECT_EQ(exportNumberList(dialogs, QString(), QStringLiteral("手机号码")), ExportOutcome::Nothing);
    EXPECT_TRUE(dialogs.fileCaptions.isEmpty());

    // No path is queued, so the dialog gives none back. The save dialog was asked once, but no
    // message is shown and no file is written.
    EXPECT_EQ(
        exportNumberList(dialogs, QStringLiteral("13800000001"), QStringLiteral("手机号码")), ExportOutcome::Cancelled);
    EXPECT_EQ(dialogs.fileCaptions.size(), 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(ExportTest, FailuresAreReportedAndLeaveNoFile)
{
    // The workbook cannot be written where the user pointed.
    dialogs.files.enqueue(folder.file(QStringLiteral("missing/out.xlsx")));
    // The folder "missing" does not exist, so writing fails after the path was chosen.
    EXPECT_EQ(
        exportNumberList(dialogs, QStringLiteral("13800000001"), QStringLiteral("手机号码")), ExportOutcome::Failed);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, kFailure);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("提示信息"));
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("missing/out.xlsx"))));

    // A value no cell can hold fails while building: no dialog, nothing written.
    dialogs.clear();
    dialogs.fileCaptions.clear();
    dialogs.files.enqueue(target());
    EXPECT_EQ(
        exportNumberList(dialogs, QString(40000, QLatin1Char('1')), QStringLiteral("手机号码")), ExportOutcome::Failed);
    EXPECT_EQ(dialogs.lastText(), kFailure);
    EXPECT_TRUE(dialogs.fileCaptions.isEmpty());
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(ExportTest, ChosenNameWithoutSuffixGetsOne)
{
    // A chosen name with no suffix.
    dialogs.files.enqueue(target("numbers"));
    EXPECT_EQ(
        exportNumberList(dialogs, QStringLiteral("13800000001"), QStringLiteral("被叫号码")), ExportOutcome::Saved);
    // ".xlsx" is appended, and only that one file exists.
    EXPECT_EQ(filesInFolder(), QStringList { QStringLiteral("numbers.xlsx") });
    EXPECT_EQ(test::readSheet1(target("numbers.xlsx")).cells.at("A1").text, QStringLiteral("被叫号码"));
}
