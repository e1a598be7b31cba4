// The window "退订名单" against a store of user "u1": adding typed numbers, searching, taking chosen
// numbers off (which the send then reaches again), importing a sheet, exporting the list, the
// words kept in pelto.ini, and opt-out replies that arrive while another program holds the store.
#include "client/core/settings.h"
#include "client/numbers/optoutlist.h"
#include "client/optout/optoutedits.h"
#include "client/optout/optoutpage.h"
#include "client/sms/replies.h"
#include "client/sms/tform6.h"
#include "client/store/spool.h"
#include "common/text.h"
#include "tests/sms/recordsfixture.h"
#include "tests/support/controls.h"
#include "tests/support/databaselock.h"
#include "tests/support/xlsxreader.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tandrel;

namespace {

class OptOutPageTest : public test::RecordsFixture {
protected:
    OptOutPageTest()
    {
        page = std::make_unique<optout::OptOutPage>(*context, *hub);
        page->resize(800, 600);
    }

    void list(const QString& uid, const QStringList& numbers, const QString& reason = QStringLiteral("TD"))
    {
        const AllowWindowThreadWrites seeding;
        ASSERT_EQ(optout::add(db(), uid, numbers, reason, "2026-01-05 09:00:00"), numbers.size());
    }
    // The user's list as the store holds it: number, reason and time, newest first.
    std::vector<QStringList> stored(const QString& uid = QStringLiteral("u1"))
    {
        const sql::Rows r = sql::fetchAll(
            db(), QStringLiteral("select mobno, reason, intime from optout where uid = ? order by id desc"), { uid });
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.rows;
    }
    QStringList shown()
    {
        QStringList out;
        for (int row = 0; row < page->model()->count(); ++row)
            out << page->model()->value(row, QStringLiteral("mobno"));
        return out;
    }
    template <typename T> T* control(const char* name) { return test::child<T>(page.get(), name); }
    void click(const char* name)
    {
        control<QPushButton>(name)->click();
        ASSERT_TRUE(settled(page->model()));
    }

    std::unique_ptr<optout::OptOutPage> page;
};

TEST(OptOutEdits, TypedNumbersAreCheckedAsATypedNumberIs)
{
    const struct {
        const char* text;
        QStringList numbers;
        QStringList refused;
    } cases[] = {
        { "13800000001", { "13800000001" }, {} },
        { "13800000001,0755123456\n13900000002", { "13800000001", "0755123456", "13900000002" }, {} },
        { " 138 0000 0001 ,", { "13800000001" }, {} }, // spaces go, as in a number list
        { "13800000001,123", { "13800000001" }, { "123" } }, // too short
        { "1380000000x", {}, { "1380000000x" } },
        { "23800000001", {}, { "23800000001" } }, // not 0 or 1 first
        { "0755123456789", {}, { "0755123456789" } }, // longer than the entry field takes
        { "", {}, {} },
    };
    for (const auto& c : cases) {
        const optout::TypedNumbers typed = optout::typedNumbers(QString::fromUtf8(c.text));
        EXPECT_EQ(typed.numbers, c.numbers) << c.text;
        EXPECT_EQ(typed.refused, c.refused) << c.text;
    }
}

TEST_F(OptOutPageTest, AddsTypedNumbersAndRefusesAnEntryWithAMalformedOne)
{
    list("u1", { "13800000001" });
    page->show();
    ASSERT_TRUE(settled(page->model()));
    EXPECT_EQ(shown(), QStringList { "13800000001" });

    control<QLineEdit>("addmob")->setText("13800000002，13800000003, 1380000000x"); // one malformed
    click("btadd");
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("号码格式有误！\n13800000002，13800000003，1380000000x"))
        << "a full-width comma does not separate: the whole entry is one malformed number";
    control<QLineEdit>("addmob")->setText("13800000002,13800000003,1380000000x");
    click("btadd");
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("号码格式有误！\n1380000000x"));
    EXPECT_EQ(stored().size(), 1u) << "nothing of a refused entry is added";
    EXPECT_EQ(control<QLineEdit>("addmob")->text(), "13800000002,13800000003,1380000000x") << "kept for correction";

    dialogs.clear();
    control<QLineEdit>("addmob")->setText("13800000002,13800000001\n13800000003");
    QTest::keyClick(control<QLineEdit>("addmob"), Qt::Key_Return);
    ASSERT_TRUE(settled(page->model()));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(control<QLineEdit>("addmob")->text().isEmpty());
    EXPECT_EQ(stored(),
        std::vector<QStringList>({ { "13800000003", "手动添加", "2026-01-10 12:00:00" },
            { "13800000002", "手动添加", "2026-01-10 12:00:00" }, { "13800000001", "TD", "2026-01-05 09:00:00" } }))
        << "a number listed already stays as it was";
    EXPECT_EQ(shown(), QStringList({ "13800000003", "13800000002", "13800000001" }));
    EXPECT_EQ(control<QLabel>("allmobno")->text(), "3");
}

// Searching by part of a number keeps the search through a removal; the chosen numbers go off the
// list and the next send reaches them again; another user's list stays.
TEST_F(OptOutPageTest, SearchesAndTakesChosenNumbersOffSoTheyAreSentToAgain)
{
    list("u1", { "13800000001", "13800000002", "13900000003" });
    list("u2", { "13800000001" });
    page->show();
    ASSERT_TRUE(settled(page->model()));
    ASSERT_EQ(shown().size(), 3);

    control<QLineEdit>("keystr")->setText("138");
    click("btsch");
    EXPECT_EQ(shown(), QStringList({ "13800000002", "13800000001" }));

    dialogs.clear();
    click("btde");
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("请选择记录！"));

    control<QCheckBox>("CheckBox1")->click(); // 全选: both found
    click("btde");
    EXPECT_TRUE(shown().isEmpty()) << "the search stays";
    EXPECT_EQ(stored(), std::vector<QStringList>({ { "13900000003", "TD", "2026-01-05 09:00:00" } }));
    EXPECT_EQ(stored("u2").size(), 1u);

    const optout::LeftOut left = optout::leaveOutListed(db(), "u1", "13800000001,13800000002,13900000003");
    EXPECT_EQ(left.numbers, "13800000001,13800000002");
    EXPECT_EQ(left.left, 1);
}

TEST_F(OptOutPageTest, AWriteTheStoreRefusesIsToldAndChangesNothing)
{
    context->database().setBusyTimeoutMs(10);
    context->database().closeThreadConnection();
    list("u1", { "13800000001" });
    page->show();
    ASSERT_TRUE(settled(page->model()));
    test::DatabaseLock lock(context->database().file());
    ASSERT_TRUE(lock.held());

    control<QLineEdit>("addmob")->setText("13800000002");
    click("btadd");
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("添加失败："))) << dialogs.lastText().toStdString();
    page->model()->setChosen(0, true);
    click("btde");
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("删除失败："))) << dialogs.lastText().toStdString();
    lock.release();
    EXPECT_EQ(stored(), std::vector<QStringList>({ { "13800000001", "TD", "2026-01-05 09:00:00" } }));
}

// A sheet's first column is read as the number import reads it for an SMS list (row 1 the titles,
// numbers of at least 10 characters); the export writes what the listing shows.
TEST_F(OptOutPageTest, ImportsASheetAndExportsTheList)
{
    list("u1", { "13800000001" });
    QFile csv(folder.file("numbers.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("号码,姓名\r\n13800000002,a\r\n13800000001,b\r\n12345,c\r\n 13900000003 ,d\r\n");
    csv.close();
    page->show();
    ASSERT_TRUE(settled(page->model()));

    dialogs.files.enqueue(QString()); // the file dialog cancelled: nothing happens
    control<QPushButton>("btimp")->click();
    EXPECT_FALSE(page->importing());
    EXPECT_TRUE(dialogs.shown.isEmpty());

    dialogs.files.enqueue(folder.file("numbers.csv"));
    control<QPushButton>("btimp")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !page->importing() && !page->model()->loading(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs.shown.isEmpty(); }));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("已将 2 个号码加入退订名单。"));
    EXPECT_EQ(stored(),
        std::vector<QStringList>({ { "13900000003", "导入", "2026-01-10 12:00:00" },
            { "13800000002", "导入", "2026-01-10 12:00:00" }, { "13800000001", "TD", "2026-01-05 09:00:00" } }));
    EXPECT_TRUE(control<QPushButton>("btimp")->isEnabled());

    dialogs.files.enqueue(folder.file("broken.xlsx"));
    QFile broken(folder.file("broken.xlsx"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a workbook");
    broken.close();
    control<QPushButton>("btimp")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !page->importing(); }));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("导入数据出错！请检查文件的格式是否正确！"));
    EXPECT_EQ(stored().size(), 3u);

    control<QLineEdit>("keystr")->setText("0000");
    click("btsch");
    dialogs.files.enqueue(folder.file("optout.xlsx"));
    control<QPushButton>("btexou")->click();
    ASSERT_TRUE(test::waitUntil([&] { return dialogs.lastText() == "数据导出成功!"; }));
    const test::Sheet sheet = test::readSheet1(folder.file("optout.xlsx"));
    ASSERT_TRUE(sheet.ok);
    EXPECT_EQ(sheet.cells.at("A1").text, "手机号码");
    EXPECT_EQ(sheet.cells.at("A2").text, "13900000003");
    EXPECT_EQ(sheet.cells.at("B3").text, "导入");
    EXPECT_EQ(sheet.cells.at("A4").text, "13800000001");
    EXPECT_EQ(sheet.cells.at("C4").text, "2026-01-05 09:00:00");
    EXPECT_EQ(sheet.formattedRange(), "A1:C4");
}

// The words show as the settings hold them (the defaults at first) and are written back to
// pelto.ini in GBK, keeping the file's other keys; a reply then opts out by the new words only.
TEST_F(OptOutPageTest, WordsAreEditedAndKeptInTheSettingsFile)
{
    page->show();
    EXPECT_EQ(control<QLineEdit>("words")->text(), QStringLiteral("T,TD,退订,N"));
    const QString service = context->settings().read("service", "host");
    ASSERT_FALSE(service.isEmpty());

    control<QLineEdit>("words")->setText(QStringLiteral(" 取消，STOP, ,T"));
    QTest::keyClick(control<QLineEdit>("words"), Qt::Key_Return);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("退订关键词已保存。"));
    EXPECT_EQ(control<QLineEdit>("words")->text(), QStringLiteral("取消,STOP,T"));
    const QStringList words = optout::words(context->settings());
    EXPECT_EQ(words, QStringList({ QStringLiteral("取消"), "STOP", "T" }));
    EXPECT_EQ(context->settings().read("service", "host"), service);
    QFile ini(context->settings().path());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains(toGbk(QStringLiteral("words=取消,STOP,T"))));

    EXPECT_TRUE(optout::isOptOutReply(QStringLiteral("ｓｔｏｐ"), words));
    EXPECT_FALSE(optout::isOptOutReply(QStringLiteral("TD"), words));
}

// An opt-out reply fetched while another program holds the store is not lost: it waits in the
// spool with the replies, and the move that takes them puts its sender on the list, once.
TEST_F(OptOutPageTest, AnOptOutFetchedWhileTheStoreIsLockedIsListedWhenItIsFree)
{
    const AllowWindowThreadWrites onTheTestThread;
    context->database().setBusyTimeoutMs(10);
    context->database().closeThreadConnection();
    list("u1", { "13900000009" });
    sim.withState([&](servicesim::ServiceState& s) {
        s.accounts["u1"].replies = { "13800000001|TD|106900|2026-01-05 09:00:00",
            "13800000002|好的|106900|2026-01-05 09:01:00", "13900000009|退订|106900|2026-01-05 09:02:00" };
        return 0;
    });
    auto lock = std::make_unique<test::DatabaseLock>(context->database().file());
    ASSERT_TRUE(lock->held());
    const replies::FetchOutcome outcome = replies::fetchReplies(context->database(), context->account().serviceHost(),
        "u1", "p1", QDateTime(QDate(2026, 1, 10), QTime(12, 0)), HttpOptions { 2, 5 }, optout::defaultWords());
    EXPECT_EQ(outcome.waiting, 3);
    EXPECT_EQ(outcome.optedOut, 0);
    lock.reset();

    const Spool::Moved moved = Spool::moveIn(context->database());
    ASSERT_TRUE(moved.ok) << moved.error.toStdString();
    EXPECT_EQ(fetch("select bid from backsms").rows.size(), 3u);
    EXPECT_EQ(stored(),
        std::vector<QStringList>(
            { { "13800000001", "TD", "2026-01-05 09:00:00" }, { "13900000009", "TD", "2026-01-05 09:00:00" } }))
        << "a number listed already stays as it was";
    EXPECT_TRUE(Spool(context->database()).pending().empty());
}

// The list is opened from the replies, where its numbers come from.
TEST_F(OptOutPageTest, TheRepliesOpenTheList)
{
    TForm6 replies(*context, *hub);
    test::child<QPushButton>(&replies, "btoptout")->click();
    EXPECT_EQ(hub->shown, QList<Feature> { Feature::OptOut });
}

} // namespace
