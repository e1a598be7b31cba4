/*
 * Checks the fax window's number list, file choice, page tree, record grid and send flow against
 * the service simulator. The fixture gives the account a balance of 10 and a fax price of 0.3,
 * then builds and shows the window on a fake handover. The send tests first fill three numbers and
 * a document. They then check the cost summary, the start notice, the web service call, the
 * charge, and the stored record. They also cover refusals, faults, an unreadable document, a
 * record that cannot be stored, and a cancelled large upload.
 */
#include "client/core/appcontext.h"
#include "client/fax/faxtask.h"
#include "client/fax/tf_fax.h"
#include "client/numbers/numberlistwidget.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "client/widgets/taskrecordspage.h"
#include "tests/support/controls.h"
#include "tests/support/fakehandover.h"
#include "tests/support/simclient.h"
#include "tools/servicesim/webservicepages.h"

#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tandrel;
using servicesim::Reply;

namespace {

class TfFaxTest : public test::SimClientTest {
protected:
    TfFaxTest()
        : SimClientTest("p1", 10)
    {
        // The balance and price set here give the 0.9 cost and 9.1 balance the tests expect for
        // three numbers.
        AccountState& a = logIn();
        a.set(AccountState::Money, QStringLiteral("10"));
        a.set(AccountState::FaxPrice, QStringLiteral("0.3"));
        serveFromSimulator();
        form = std::make_unique<Tf_fax>(*context, handover);
        // An 800 by 600 window is the size at which the records grid's column widths are checked.
        form->resize(800, 600);
        form->show();
    }

    // The window's control of that name (the test fails when there is none).
    template <typename T> T* control(const char* name) { return test::child<T>(form.get(), name); }
    // The window's number list.
    NumberListWidget* numbers() { return form->findChild<NumberListWidget*>(); }

    test::FakeHandOver handover;
    std::unique_ptr<Tf_fax> form;
};

} // namespace

TEST_F(TfFaxTest, ListCountsLinesAndPricesThem)
{
    // Letters typed into a number are dropped and the comma before an extension stays, so
    // 0755a1234,8 becomes 07551234,8.
    QTest::keyClicks(control<QPlainTextEdit>("faxno"), QStringLiteral("0755a1234,8"));
    QTest::keyClick(control<QPlainTextEdit>("faxno"), Qt::Key_Return);
    QTest::keyClicks(control<QPlainTextEdit>("faxno"), QStringLiteral("02088886666"));
    QTest::keyClick(control<QPlainTextEdit>("faxno"), Qt::Key_Return);
    QTest::keyClicks(control<QPlainTextEdit>("faxno"), QStringLiteral("02088887777"));
    // The count and price fields are refreshed only when the count is finished.
    numbers()->finishCount();
    EXPECT_EQ(control<QPlainTextEdit>("faxno")->toPlainText(), QStringLiteral("07551234,8\n02088886666\n02088887777"));
    // Three lines count as 3 numbers, and 3 × 0.3 gives 0.9 in Edit4.
    EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("3"));
    EXPECT_EQ(control<QLineEdit>("Edit4")->text(), QStringLiteral("0.9"));

    // A mobile number typed into the fax input box is refused with the format message, and the box
    // takes at most 17 characters.
    control<QLineEdit>("inmob")->setText(QStringLiteral("13800138000"));
    QTest::keyClick(control<QLineEdit>("inmob"), Qt::Key_Return);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("号码格式有误！"));
    EXPECT_EQ(control<QLineEdit>("inmob")->maxLength(), 17);

    // Duplicates A, B, A leave A, B.
    numbers()->setText(QStringLiteral("0755\n0756\n0755"));
    numbers()->removeDuplicates();
    // After removing duplicates, the count is finished again so hm shows the 2 numbers left.
    numbers()->finishCount();
    EXPECT_EQ(numbers()->text(), QStringLiteral("0755\n0756"));
    EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("2"));
}

TEST_F(TfFaxTest, SaveProposesTheDatedNameAndDocumentSetsItsName)
{
    numbers()->setText(QStringLiteral("0755,12\n02088886666"));
    const QString path = folder.file(QStringLiteral("list.txt"));
    dialogs.files.enqueue(path);
    // The save button writes the list to the path the dialog stub returns.
    control<QPushButton>("LbSpeedButton4")->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("已成功保存至：") + path);
    // Each number is followed by CRLF, including the last.
    EXPECT_EQ(test::readFile(path), QByteArray("0755,12\r\n02088886666\r\n"));

    const QString doc = folder.file(QStringLiteral("报价单.pdf"));
    dialogs.files.enqueue(doc);
    control<QPushButton>("LbSpeedButton1")->click();
    // Choosing a document puts its full path in select_faxfile and only the file name in filename.
    EXPECT_EQ(control<QLineEdit>("select_faxfile")->text(), doc);
    EXPECT_EQ(control<QLineEdit>("filename")->text(), QStringLiteral("报价单.pdf"));
    control<QLineEdit>("select_faxfile")->clear();
    // Typing into the document field keeps only digits and commas here, so a/b1,2 becomes 1,2.
    QTest::keyClicks(control<QLineEdit>("select_faxfile"), QStringLiteral("a/b1,2"));
    EXPECT_EQ(control<QLineEdit>("select_faxfile")->text(), QStringLiteral("1,2"));
}

TEST_F(TfFaxTest, PagesAndARecordClickOpenTheFaxProgress)
{
    // The tree's items choose the pages in their order; its root chooses none.
    QTreeWidgetItem* root = control<QTreeWidget>("tv1")->topLevelItem(0);
    for (Tf_fax::Page page : { Tf_fax::Page::Receive, Tf_fax::Page::Records, Tf_fax::Page::Send }) {
        // Each page is chosen by the tree child whose index is that page's enum value.
        control<QTreeWidget>("tv1")->setCurrentItem(root->child(int(page)));
        EXPECT_EQ(form->currentPage(), page) << root->child(int(page))->text(0).toStdString();
    }
    control<QTreeWidget>("tv1")->setCurrentItem(root->child(2));
    // Selecting the root after child 2 leaves the page child 2 chose.
    control<QTreeWidget>("tv1")->setCurrentItem(root);
    EXPECT_EQ(form->currentPage(), Tf_fax::Page::Receive);
    EXPECT_EQ(root->child(2)->text(0), QStringLiteral("接收传真"));

    form->showPage(Tf_fax::Page::Receive);
    EXPECT_FALSE(control<QWidget>("Panel1")->isVisible());
    // The record's task number F55 and count 4 are what a click on its grid row must hand to the
    // progress window.
    FaxRecord record { QStringLiteral("u1"), QStringLiteral("F55"), QStringLiteral("4"),
        QStringLiteral("02088886666,02088887777"), QString(), QString(), QStringLiteral("a.pdf") };
    ASSERT_TRUE(test::seeding([&] { return storeFaxTask(context->database(), record); }));
    // The date range is widened so the record shows whatever day it was stamped.
    control<QDateEdit>("sdate")->setDate(QDate(2000, 1, 1));
    control<QDateEdit>("edate")->setDate(QDate(2100, 1, 1));
    form->showPage(Tf_fax::Page::Records);
    RecordGridModel* model = form->recordsModel();
    ASSERT_TRUE(test::waitUntil([&] { return !model->loading() && model->count() == 1; }));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("接收传真号"));
    // At 800 wide the numbers and their title show whole, and every column stays in sight.
    RecordGrid* grid = control<RecordGrid>("DBGrid1");
    // Column 2 is at least as wide as both its contents and its title.
    EXPECT_GE(grid->columnWidth(2), static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(2));
    EXPECT_GE(grid->columnWidth(2), grid->horizontalHeader()->sectionSizeHint(2));
    const int last = model->columnCount() - 1;
    EXPECT_LE(grid->columnViewportPosition(last), grid->viewport()->width()) << "the last column starts in sight";
    // The clicked signal is emitted directly rather than by a mouse click.
    control<RecordGrid>("DBGrid1")->clicked(model->index(0, 0));
    ASSERT_EQ(handover.opened.size(), 1);
    // The click opens the fax progress for the record's task number and count.
    EXPECT_EQ(handover.opened[0], qMakePair(QStringLiteral("F55"), 4));
    form->showPage(Tf_fax::Page::Send);
    // Panel1 shows only on the send page.
    EXPECT_TRUE(control<QWidget>("Panel1")->isVisible());
}

namespace {

// The send page filled for three numbers and a document.
class TfFaxSendTest : public TfFaxTest {
protected:
    TfFaxSendTest()
    {
        // The document holds a few known bytes, so the upload's Bytes parameter can be compared
        // exactly.
        document = folder.file(QStringLiteral("报价单.pdf"));
        test::writeFile(document, QByteArray("%PDF-1.4 quote"));
        // Three lines make three numbers; the second line carries the extension ,12.
        numbers()->setText(QStringLiteral("02088886666\n02088887777,12\n075512345678"));
        numbers()->finishCount();
        // The dialog stub answers the document button's prompt with the written file.
        dialogs.files.enqueue(document);
        control<QPushButton>("LbSpeedButton1")->click();
        control<QLineEdit>("men")->setText(QStringLiteral("张经理"));
        control<QLineEdit>("subjects")->setText(QStringLiteral("报价"));
    }

    // Clicks the send button and waits for the flow to finish, whatever its outcome.
    bool send() { return clickAndWait(control<QPushButton>("LbSpeedButton3")); }

    sql::Rows faxRows()
    {
        return fetch(QStringLiteral("select uid, snum, fcount, faxno, linkman, subject, faxfile, tag from faxlist"));
    }

    QString document;
};

} // namespace

TEST_F(TfFaxSendTest, AcceptedFaxIsRecordedChargedAndClearsTheList)
{
    // 3 numbers at 0.3 each give 0.9.
    EXPECT_EQ(control<QLineEdit>("Edit4")->text(), QStringLiteral("0.9"));
    ASSERT_TRUE(send());
    EXPECT_EQ(dialogs.texts(),
        QStringList({ QStringLiteral("点[确定]开始发送。发送过程中请勿退出。"),
            QStringLiteral("传真发送成功！详细请查看 [传真记录]") }));
    // 10 − 0.9 leaves 9.1.
    EXPECT_EQ(context->account().value(AccountState::Money), QStringLiteral("9.1"));
    EXPECT_EQ(control<QPlainTextEdit>("faxno")->toPlainText(), QString());
    EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("0"));
    // A successful send clears only the number list; the contact, subject and document stay for
    // the next fax.
    EXPECT_EQ(control<QLineEdit>("men")->text(), QStringLiteral("张经理")); // document, name and title stay
    EXPECT_EQ(control<QLineEdit>("select_faxfile")->text(), document);

    const auto calls = sim.webService().calls();
    ASSERT_EQ(calls.size(), 1u);
    // The numbers are joined with commas, and the extension keeps its own comma after its number.
    EXPECT_EQ(calls[0].param("faxno"), "02088886666,02088887777,12,075512345678");
    EXPECT_EQ(calls[0].param("men"), "张经理");
    EXPECT_EQ(calls[0].param("FileName"), "报价单.pdf");
    EXPECT_EQ(calls[0].param("Bytes"), "%PDF-1.4 quote");

    const sql::Rows rows = faxRows();
    ASSERT_EQ(rows.rows.size(), 1u);
    // The stored task number starts with F.
    EXPECT_TRUE(rows.rows[0][1].startsWith(QLatin1Char('F')));
    EXPECT_EQ(rows.rows[0][2], QStringLiteral("3"));
    // The stored faxno is the comma-joined list cut to its first 50 characters; this list is 39
    // characters, so it is stored whole.
    EXPECT_EQ(rows.rows[0][3], QStringLiteral("02088886666,02088887777,12,075512345678").left(50));
    // The remaining stored fields are the contact, the subject, the document name without its
    // folder, and the success tag.
    EXPECT_EQ(rows.rows[0].mid(4), QStringList({ "张经理", "报价", "报价单.pdf", "成功" }));
}

TEST_F(TfFaxSendTest, TheCostIsSummarisedFirstAndCancelSendsNothing)
{
    // The one-time confirmation is answered with Cancel.
    dialogs.onceAnswers.enqueue({ Dialogs::Answer::Cancel, false });
    ASSERT_TRUE(send());
    ASSERT_EQ(dialogs.shownOnce.size(), 1);
    // The summary shows 3 numbers charged 3 times, 3 × 0.3 = 0.9, and 10 − 0.9 = 9.1.
    EXPECT_EQ(dialogs.shownOnce[0].text.toStdString(),
        QStringLiteral("即将发送传真：\n号码：3 个\n计费：3 条\n费用：0.9 元（单价 0.3 元）\n当前余额：10 元\n"
                       "发送后余额：9.1 元\n\n确定发送吗？")
            .toStdString());
    // Cancelling at the summary skips the start notice and the web service call, and keeps the
    // list and the balance.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "no start notice";
    EXPECT_TRUE(sim.webService().calls().empty());
    EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("3"));
    EXPECT_EQ(context->account().value(AccountState::Money), QStringLiteral("10"));
}

TEST_F(TfFaxSendTest, RefusalsAndFailuresKeepTheListAndGiveTheButtonBack)
{
    const struct {
        // An empty result makes the simulator answer with a SOAP fault.
        const char* result; // empty: a SOAP fault
        // An empty message means only the start notice is expected.
        const char* message; // after the start notice; empty: none
    } cases[] = {
        { "-04", "" },
        { "-02", "很抱歉！您尚未开通传真服务，如需开通请与我们联系！祝您工作愉快！" },
        { "", "未知错误！" },
    };
    for (const auto& c : cases) {
        dialogs.clear();
        // Scripts the web service to answer the next call with this result code, or with a fault
        // when the code is empty.
        scriptWebService(c.result);
        ASSERT_TRUE(send());
        QStringList expected { QStringLiteral("点[确定]开始发送。发送过程中请勿退出。") };
        if (*c.message)
            expected << QString::fromUtf8(c.message);
        EXPECT_EQ(dialogs.texts(), expected) << c.result;
        // A refusal keeps all three numbers and charges nothing.
        EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("3"));
        EXPECT_EQ(context->account().value(AccountState::Money), QStringLiteral("10"));
    }
    // No refusal or fault stores a record.
    EXPECT_TRUE(faxRows().rows.empty());
}

TEST_F(TfFaxSendTest, UnreadableDocumentAndUnstoredRecordAreReported)
{
    control<QLineEdit>("select_faxfile")->setText(folder.file(QStringLiteral("gone.pdf")));
    ASSERT_TRUE(send());
    // The message begins with the missing file's name, and nothing is sent.
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("无法读取文件：gone.pdf")));
    EXPECT_TRUE(sim.webService().calls().empty());

    // The service accepts the task but the record cannot be stored: the user gets the task number.
    control<QLineEdit>("select_faxfile")->setText(document);
    ASSERT_TRUE(test::seeding(
        [&] { return sql::execute(context->database().connection(), QStringLiteral("drop table Faxlist")); }));
    // A folder where the spool belongs stops the record from being kept for later.
    ASSERT_TRUE(QDir().mkdir(Spool::besideDatabase(context->database().file()))); // nor the spool
    sim.webService().scriptResult("F4242");
    ASSERT_TRUE(send());
    // The user is shown the task number the service returned, since no record holds it.
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("F4242")));
    EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("3")); // the list stays for a look
    // The service accepted the task, so the 0.9 charge still applies.
    EXPECT_EQ(context->account().value(AccountState::Money), QStringLiteral("9.1"));
}

TEST_F(TfFaxSendTest, LargeUploadShowsProgressAndCancelsWithoutARecord)
{
    // A 20 MiB document makes the upload take long enough for its progress bar to be watched.
    QByteArray big(20 * 1024 * 1024, 'x');
    test::writeFile(document, big);
    servicesim::Reply slow = servicesim::WebService::fault("late");
    // The reply is a fault delayed by 60 s, so the task is still pending when the test cancels it.
    slow.delayMs = 60000; // the service sits on the task
    sim.webService().scriptReply(slow);
    control<QPushButton>("LbSpeedButton3")->click();
    // The send button is disabled from the click until the flow ends, so a second send cannot
    // start.
    EXPECT_FALSE(control<QPushButton>("LbSpeedButton3")->isEnabled());
    // The upload starts once the cost summary has counted the listed numbers and been answered.
    ASSERT_TRUE(test::waitUntil([&] { return control<QPushButton>("btcancel")->isVisible(); }));
    EXPECT_FALSE(control<QPushButton>("LbSpeedButton3")->isEnabled());
    // Both waits allow up to 60 s for the 20 MiB upload to move and then to reach 100.
    ASSERT_TRUE(test::waitUntil([&] { return control<QProgressBar>("upload")->value() > 0; }, 60000));
    ASSERT_TRUE(test::waitUntil([&] { return control<QProgressBar>("upload")->value() == 100; }, 60000));
    // Cancelling gives the send button back and hides the progress bar at once; the request then
    // winds down.
    control<QPushButton>("btcancel")->click();
    EXPECT_TRUE(control<QPushButton>("LbSpeedButton3")->isEnabled());
    EXPECT_FALSE(control<QProgressBar>("upload")->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return !form->sending(); }));
    // A cancelled send stores no record, keeps the list, and shows only the start notice.
    EXPECT_TRUE(faxRows().rows.empty());
    EXPECT_EQ(control<QLineEdit>("hm")->text(), QStringLiteral("3"));
    EXPECT_EQ(dialogs.texts(), QStringList({ QStringLiteral("点[确定]开始发送。发送过程中请勿退出。") }));
}
