// The statistics page as the client gets it: from quorvane-stats.so beside the program (this test
// is built as the client is, beside the module), and, where the module is missing, a page that
// says why instead of the program failing.
#include "client/core/appcontext.h"
#include "client/stats/statspagemaker.h"
#include "common/clock.h"
#include "tests/support/fakehandover.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tandrel;
using namespace tandrel::test;

namespace {

struct PageMaking {
    TempFolder folder;
    RecordingDialogs dialogs;
    ManualClock clock;
    FakeHandOver handover;
    AppContext context { folder.path(), dialogs, clock };

    std::unique_ptr<QWidget> make() { return std::unique_ptr<QWidget>(stats::makeStatsPage(context, handover)); }
    ~PageMaking() { context.jobs().shutdown(); }
};

TEST(StatsModule, ThePageComesFromTheModuleBesideTheProgram)
{
    ASSERT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-stats.so")));
    PageMaking making;
    const std::unique_ptr<QWidget> page = making.make();
    ASSERT_TRUE(page);
    EXPECT_STREQ(page->metaObject()->className(), "tandrel::stats::StatsPage");
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("chart")));
    // A second page comes from the module already open.
    EXPECT_STREQ(making.make()->metaObject()->className(), "tandrel::stats::StatsPage");
}

// Run by the case below in a copy of this program that has no module beside it.
TEST(StatsModule, WithoutTheModule)
{
    if (!qEnvironmentVariableIsSet("TANDREL_TEST_NO_STATS_MODULE"))
        GTEST_SKIP() << "run in a copy of the program by MissingModuleGivesAPageThatSaysWhy";
    PageMaking making;
    const std::unique_ptr<QWidget> page = making.make();
    auto* label = qobject_cast<QLabel*>(page.get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->objectName(), QStringLiteral("statsUnavailable"));
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("统计页无法打开：无法加载程序库 统计页模块")));
    EXPECT_TRUE(label->text().contains(QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-stats.so")));
}

TEST(StatsModule, MissingModuleGivesAPageThatSaysWhy)
{
    TempFolder copyFolder;
    const QString copy = copyFolder.path() + QStringLiteral("/test_stats_module");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TANDREL_TEST_NO_STATS_MODULE"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(copy, { QStringLiteral("--gtest_filter=StatsModule.WithoutTheModule") });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}

} // namespace
