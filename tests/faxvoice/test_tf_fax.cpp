#include "client/core/appcontext.h"
#include "client/fax/faxtask.h"
#include "client/fax/tf_fax.h"
#include "client/sms/numberlistwidget.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "client/widgets/taskrecordspage.h"
#include "tests/faxvoice/fakehandover.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/simsupport.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tandrel;
using servicesim::Reply;

namespace {

class TfFaxTest : public ::testing::Test {
protected:
    TfFaxTest()
    {
        EXPECT_TRUE(sim.start());
        servicesim::Account account;
        account.pwd = "p1";
        account.money = 10;
        sim.addAccount("u1", account);
        test::writeServiceSettings(folder.path(), sim);
        context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
        AccountState& a = context->account();
        a.set(AccountState::Uid, QStringLiteral("u1"));
        a.set(AccountState::Pwd, QStringLiteral("p1"));
        a.set(AccountState::Money, QStringLiteral("10"));
        a.set(AccountState::FaxPrice, QStringLiteral("0.3"));
        a.set(AccountState::ServiceHost, QString::fromStdString(sim.hostPort()));
        a.set(AccountState::ServiceUrl, QString::fromStdString(sim.url("/Service.asmx")));
        form = std::make_unique<Tf_fax>(*context, handover);
        form->resize(800, 600);
        form->show();
    }

    servicesim::Simulator sim;
    test::TempFolder folder;
    test::RecordingDialogs dialogs;
    test::FakeHandOver handover;
    ManualClock clock;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<Tf_fax> form;
};

} // namespace

TEST_F(TfFaxTest, ListCountsLinesAndPricesThem)
{
    QTest::keyClicks(form->faxno, QStringLiteral("0755a1234,8"));
    QTest::keyClick(form->faxno, Qt::Key_Return);
    QTest::keyClicks(form->faxno, QStringLiteral("02088886666"));
    QTest::keyClick(form->faxno, Qt::Key_Return);
    QTest::keyClicks(form->faxno, QStringLiteral("02088887777"));
    form->numbers->finishCount();
    EXPECT_EQ(form->faxno->toPlainText(), QStringLiteral("07551234,8\n02088886666\n02088887777"));
    EXPECT_EQ(form->hm->text(), QStringLiteral("3"));
    EXPECT_EQ(form->Edit4->text(), QStringLiteral("0.9"));

    form->inmob->setText(QStringLiteral("13800138000"));
    QTest::keyClick(form->inmob, Qt::Key_Return);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("号码格式有误！"));
    EXPECT_EQ(form->inmob->maxLength(), 17);

    // Duplicates A, B, A leave A, B.
    form->numbers->setText(QStringLiteral("0755\n0756\n0755"));
    form->numbers->removeDuplicates();
    form->numbers->finishCount();
    EXPECT_EQ(form->numbers->text(), QStringLiteral("0755\n0756"));
    EXPECT_EQ(form->hm->text(), QStringLiteral("2"));
}

TEST_F(TfFaxTest, SaveProposesTheDatedNameAndDocumentSetsItsName)
{
    form->numbers->setText(QStringLiteral("0755,12\n02088886666"));
    const QString path = folder.file(QStringLiteral("list.txt"));
    dialogs.files.enqueue(path);
    form->LbSpeedButton4->click();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("已成功保存至：") + path);
    EXPECT_EQ(test::readFile(path), QByteArray("0755,12\r\n02088886666\r\n"));

    const QString doc = folder.file(QStringLiteral("报价单.pdf"));
    dialogs.files.enqueue(doc);
    form->LbSpeedButton1->click();
    EXPECT_EQ(form->select_faxfile->text(), doc);
    EXPECT_EQ(form->filename->text(), QStringLiteral("报价单.pdf"));
    form->select_faxfile->clear();
    QTest::keyClicks(form->select_faxfile, QStringLiteral("a/b1,2"));
    EXPECT_EQ(form->select_faxfile->text(), QStringLiteral("1,2"));
}

TEST_F(TfFaxTest, PagesAndARecordClickOpenTheFaxProgress)
{
    form->showPage(Tf_fax::Page::Receive);
    EXPECT_FALSE(form->Panel1->isVisible());
    FaxRecord record { QStringLiteral("u1"), QStringLiteral("F55"), QStringLiteral("4"), QStringLiteral("0755"),
        QString(), QString(), QStringLiteral("a.pdf") };
    ASSERT_TRUE(storeFaxTask(context->database(), record));
    form->records->sdate->setDate(QDate(2000, 1, 1));
    form->records->edate->setDate(QDate(2100, 1, 1));
    form->showPage(Tf_fax::Page::Records);
    RecordGridModel* model = form->records->model();
    ASSERT_TRUE(test::waitUntil([&] { return !model->loading() && model->count() == 1; }));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("接收传真号"));
    form->records->grid->clicked(model->index(0, 0));
    ASSERT_EQ(handover.opened.size(), 1);
    EXPECT_EQ(handover.opened[0], qMakePair(QStringLiteral("F55"), 4));
    form->showPage(Tf_fax::Page::Send);
    EXPECT_TRUE(form->Panel1->isVisible());
}
