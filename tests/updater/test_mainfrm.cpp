// The updater's window: its controls and how it shows what the run tells it.
#include "tests/desktop/windowchecks.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testsupport.h"
#include "updater/mainfrm.h"
#include "updater/texts.h"
#include "updater/updaterun.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace tandrel::updater;

// Checks the texts and names of the controls, then feeds one status, one row and one progress
// report through the window's show methods.
TEST(TfrmMain, ControlsAndWhatTheyShow)
{
    TfrmMain w;
    EXPECT_EQ(w.windowTitle(), texts::caption);
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.windowIcon().availableSizes().size(), 8) << "the program's icon in every size";
    EXPECT_EQ(w.stxt1->text(), texts::hint);
    EXPECT_EQ(w.Label2->text(), texts::progressLabel);
    EXPECT_EQ(w.BitBtn1->text(), texts::stopButton);
    ASSERT_EQ(w.ListView1->columnCount(), 5);
    EXPECT_EQ(w.ListView1->headerItem()->text(4), QStringLiteral("状态"));
    for (QWidget* control :
        std::initializer_list<QWidget*> { w.stxt1, w.stxt2, w.ListView1, w.Label2, w.ProgressBar1, w.BitBtn1 })
        EXPECT_FALSE(control->objectName().isEmpty());

    w.showStatus(texts::listMissing, StatusColor::Red);
    EXPECT_EQ(w.stxt2->text(), texts::listMissing);
    EXPECT_TRUE(w.stxt2->styleSheet().contains(QStringLiteral("red")));
    // Row 1 in an empty list gives two rows, so showRow fills in the rows before it.
    w.showRow(1,
        { QStringLiteral("b.txt"), QStringLiteral("10"), QStringLiteral("5"), QStringLiteral("50%"), QString() },
        PictureDownloading);
    ASSERT_EQ(w.ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(w.ListView1->topLevelItem(1)->text(3), QStringLiteral("50%"));
    // The picture's number is stored under Qt::UserRole beside the icon in column 0.
    EXPECT_EQ(w.ListView1->topLevelItem(1)->data(0, Qt::UserRole).toInt(), int(PictureDownloading));
    EXPECT_FALSE(w.ListView1->topLevelItem(1)->icon(0).isNull());
    // A value of 25 past the maximum of 10 is expected to show as 10 of 10.
    w.showProgress(10, 25);
    EXPECT_EQ(w.ProgressBar1->maximum(), 10);
    EXPECT_EQ(w.ProgressBar1->value(), 10);

    // Minimise and close only: no maximise button and a size of its own.
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "not resizable";
}

TEST(TfrmMain, RowsShareTheirPictures)
{
    // A list of many thousand files: each row holds its texts and one of the window's four
    // pictures, never a picture of its own.
    TfrmMain w;
    struct Case {
        int row;
        int picture;
    } cases[] = {
        { 0, PictureWaiting }, { 1, PictureWaiting }, { 2, PictureDownloading }, { 3, PictureDownloading },
        { 4, PictureDone }, { 5, PictureDone }, { 6, PictureFailed }, { 7, PictureFailed },
        { 1, PictureDone }, // shown again with another picture
    };
    // Holds the first icon cache key seen for each picture; emplace keeps it, and every later row
    // with that picture must carry the same key, so the icon data is shared rather than made per
    // row.
    std::map<int, qint64> keys;
    for (const Case& c : cases) {
        w.showRow(c.row, { QStringLiteral("f%1").arg(c.row) }, c.picture);
        const QIcon icon = w.ListView1->topLevelItem(c.row)->icon(0);
        ASSERT_FALSE(icon.isNull()) << c.row;
        EXPECT_EQ(w.ListView1->topLevelItem(c.row)->data(0, Qt::UserRole).toInt(), c.picture) << c.row;
        const auto known = keys.emplace(c.picture, icon.cacheKey());
        EXPECT_EQ(icon.cacheKey(), known.first->second) << "row " << c.row << " has a picture of its own";
    }
    // Four pictures with four different keys: sharing must not merge the states into one picture.
    EXPECT_EQ(keys.size(), 4u);
    std::set<qint64> distinct;
    for (const auto& k : keys)
        distinct.insert(k.second);
    EXPECT_EQ(distinct.size(), 4u) << "each state has its own picture";
}

TEST(TfrmMain, PassesTheWindowChecks)
{
    TfrmMain w;
    w.show();
    // settle lets the shown window lay itself out before the four checks, whose fault lists are
    // joined into one message.
    tandrel::test::settle();
    QStringList faults = tandrel::test::undersizedChildren(&w) + tandrel::test::coveredControls(&w)
        + tandrel::test::walkTabChain(&w) + tandrel::test::unnamedAccessibles(&w);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
}

TEST(PercentCell, RoundedWithNoDigitsForZero)
{
    // Rounds to whole percent and writes no digits for 0, so 0 of 0 also reads as %.
    EXPECT_EQ(percentText(0, 300000), QStringLiteral("%"));
    EXPECT_EQ(percentText(1000, 300000), QStringLiteral("%")); // 0.33 rounds to 0
    EXPECT_EQ(percentText(150000, 300000), QStringLiteral("50%"));
    // 2 of 3 is 66.67 percent, rounded to 67.
    EXPECT_EQ(percentText(2, 3), QStringLiteral("67%"));
    EXPECT_EQ(percentText(300000, 300000), QStringLiteral("100%"));
    EXPECT_EQ(percentText(0, 0), QStringLiteral("%"));
}

// RecordingDialogs keeps every dialog the run asks for, and the check at the end expects none in
// either block.
TEST(TfrmMain, StopButtonAndClosingReachTheRun)
{
    tandrel::test::TempFolder folder;
    tandrel::test::RecordingDialogs dialogs;
    tandrel::ManualClock clock;
    const UpdaterPaths paths = UpdaterPaths::fromCommandLine(folder.file(QStringLiteral("update")), {});
    {
        TfrmMain w;
        UpdateRun run(paths, w, dialogs, clock);
        w.setRun(&run);
        w.show();
        // Starting the run shows the first status at once, before any event is processed.
        run.start();
        EXPECT_EQ(w.stxt2->text(), texts::checkingLocal);
        // A click on the stop button ends the run at once and disables the button; the window then
        // closes on a timer, which waitUntil lets fire.
        w.BitBtn1->click();
        EXPECT_TRUE(run.ended());
        EXPECT_FALSE(w.BitBtn1->isEnabled());
        EXPECT_TRUE(tandrel::test::waitUntil([&] { return !w.isVisible(); })) << "the close timer closes the window";
    }
    {
        TfrmMain w;
        UpdateRun run(paths, w, dialogs, clock);
        w.setRun(&run);
        w.show();
        run.start();
        // Closing the window must stop the run's step timer, so no step reaches a closed window.
        w.close();
        EXPECT_FALSE(run.stepTimer().isActive()) << "no step runs after the window closed";
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}
