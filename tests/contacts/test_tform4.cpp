// The address book window over a real database: saving under the number rule, counts, hand-over
// of chosen numbers, groups, drops, search and import.
#include "client/contacts/addressbook.h"
#include "client/contacts/contactgrid.h"
#include "client/contacts/contactgridmodel.h"
#include "client/contacts/tform4.h"
#include "client/numbers/numberimport.h"
#include "client/store/sql.h"
#include "common/windowthread.h"
#include "tests/contacts/contactsfixture.h"
#include "tests/support/controls.h"
#include "tests/support/databaselock.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

using namespace tandrel;

namespace {

// Fixture for the address book window: it seeds telbook rows directly, opens the form and reads
// back what its contact list shows.
class TForm4Test : public test::ContactsFixture {
protected:
    // tid names the group a row belongs to, and the tests use 0 for rows in no seeded group; uid
    // defaults to the fixture's user.
    void contact(const QString& mobno, const QString& name, int tid, const QString& uid = "alice")
    {
        exec("insert into telbook (uid, tid, mobno, tname) values (?, ?, ?, ?)", { uid, tid, mobno, name });
    }
    // Replaces any open form and waits until its first listing finishes, so each test starts from
    // a settled window.
    void open()
    {
        form = std::make_unique<TForm4>(*context, handover);
        form->resize(800, 600);
        form->show();
        settle();
    }
    // Fails the test if the form is still busy when waitUntil gives up; window actions are
    // followed by this before anything is checked.
    void settle()
    {
        ASSERT_TRUE(test::waitUntil([&] { return !form->busy(); }));
    }
    // Values of one telbook column for every listed row, in display order.
    QStringList listed(const QString& field = "mobno")
    {
        QStringList out;
        for (int r = 0; r < form->contacts()->count(); ++r)
            out << form->contacts()->value(r, field);
        return out;
    }
    // The open editor (closed ones linger until they are deleted, hidden).
    QLineEdit* editor()
    {
        // Searches the grid viewport's line edits and returns the visible one.
        for (QLineEdit* e : test::child<ContactGrid>(form.get(), "wwDBGrid1")->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    // Types a number into the new row's editor and presses Enter there.
    void enterNewRow(const QString& mobno)
    {
        // btadd appends the pending new row and opens its editor. Enter is pressed even with no
        // number typed, so the empty-input path is taken.
        test::child<QPushButton>(form.get(), "btadd")->click();
        QLineEdit* e = editor();
        ASSERT_TRUE(e);
        if (!mobno.isEmpty())
            QTest::keyClicks(e, mobno);
        QTest::keyClick(e, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor commits on the next turn
        settle();
    }

    std::unique_ptr<TForm4> form;
};

} // namespace

// Valid numbers are digits with at most one dot between digits. A leading, trailing or second dot,
// a letter, a space or a plus sign is refused.
TEST(AddressBook, NumberRule)
{
    const struct {
        const char* number;
        bool valid;
    } cases[] = { { "13800138000", true }, { "12.5", true }, { "1380013800a", false }, { ".123", false },
        { "123.", false }, { "1.2.3", false }, { "138 0013", false }, { "+8613800138000", false } };
    for (const auto& c : cases)
        EXPECT_EQ(addressbook::isValidNumber(c.number), c.valid) << c.number;
}

TEST_F(TForm4Test, EnterSavesANewRowUnderTheNumberRule)
{
    group("tel", 1, 0, "G");
    open();
    selectGroup(form->tree(), 1);
    settle();
    enterNewRow("13800138000");
    EXPECT_EQ(listed(), QStringList({ "13800138000" }));
    EXPECT_EQ(count("select count(*) from telbook where uid = 'alice' and tid = 1 and mobno = '13800138000'"), 1);
    // allmobno shows how many contacts are listed.
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "allmobno")->text(), "1");

    // A number containing a letter is refused with one message, and an empty number with another.
    enterNewRow("1380a");
    EXPECT_EQ(dialogs.lastText(), "手机号码请输入数字");
    enterNewRow("");
    EXPECT_EQ(dialogs.lastText(), "输入有误!");
    EXPECT_FALSE(form->contacts()->hasPending()); // the row is dropped
    EXPECT_EQ(count("select count(*) from telbook"), 1);

    // an edit of a listed row is saved by Enter in its editor
    const QModelIndex name = form->contacts()->index(0, 2);
    test::child<ContactGrid>(form.get(), "wwDBGrid1")->setCurrentIndex(name);
    test::child<ContactGrid>(form.get(), "wwDBGrid1")->edit(name);
    ASSERT_TRUE(editor());
    editor()->setText(QString::fromUtf8("O'Neil \"%_\\ 😀"));
    QTest::keyClick(editor(), Qt::Key_Return);
    QCoreApplication::processEvents();
    settle(); // the save is a job of its own
    EXPECT_EQ(count("select count(*) from telbook where tname = ?", { QString::fromUtf8("O'Neil \"%_\\ 😀") }), 1);
}

TEST_F(TForm4Test, ContactListKeepsTheModelContractThroughEditsThePendingRowAndListings)
{
    contact("13800000001", "a", 0);
    contact("13800000002", "b", 0);
    open();
    ContactGridModel* model = form->contacts();
    // The tester checks every index and change signal the model emits, and Fatal stops the test at
    // the first breach.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The pending row sits after the two listed contacts, at row 2.
    model->appendPendingRow();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_TRUE(model->setData(model->index(2, 1), "13800000003"));
    EXPECT_FALSE(model->setData(model->index(2, 0), Qt::Checked, Qt::CheckStateRole)) << "the new row is not chosen";
    // Editing a listed row marks it as edited in the model without saving it.
    EXPECT_TRUE(model->setData(model->index(0, 2), "renamed"));
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), "renamed");
    EXPECT_TRUE(model->hasEdits(0));

    // Row 1 is chosen before row 0, so both the drag data and the chosen numbers list the second
    // contact first.
    model->setChosen(1, true);
    model->setChosen(0, true);
    const std::unique_ptr<QMimeData> mime(model->mimeData({ model->index(0, 1) }));
    EXPECT_EQ(mime->data(ContactGridModel::mimeType()), "2,1") << "in the order chosen";
    EXPECT_EQ(model->chosenNumbers(), QStringList({ "13800000002", "13800000001" }));

    // cancelRow undoes the edits on a listed row, but removes the pending row outright.
    model->cancelRow(0);
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), "a");
    model->cancelRow(2);
    EXPECT_EQ(model->rowCount(), 2);
    model->appendPendingRow();
    model->setData(model->index(2, 1), "13800000004");
    // A new listing taken while an unsaved pending row exists must drop that row, not keep it.
    model->reload();
    settle();
    EXPECT_FALSE(model->hasPending()) << "a listing drops the unsaved new row";
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(TForm4Test, DownOnTheNewRowDropsIt)
{
    contact("13800000001", "a", 0);
    open();
    test::child<QPushButton>(form.get(), "btadd")->click();
    ASSERT_TRUE(form->contacts()->hasPending());
    // Escape closes the editor but leaves the pending row; Down in the grid then removes it.
    QTest::keyClick(editor(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QTest::keyClick(test::child<ContactGrid>(form.get(), "wwDBGrid1"), Qt::Key_Down);
    EXPECT_FALSE(form->contacts()->hasPending());
    EXPECT_EQ(form->contacts()->rowCount(), 1);
}

TEST_F(TForm4Test, CountsFollowTheChoiceAndSendGoesInChoiceOrder)
{
    contact("13800000001", "a", 0);
    contact("13800000002", "b", 0);
    contact("13800000003", "c", 0);
    // bob's row belongs to another user, so it is never listed or counted here.
    contact("13800000009", "bob's", 0, "bob");
    open();
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "allmobno")->text(), "3");
    // Sending with nothing chosen warns the user and hands nothing over.
    test::child<QPushButton>(form.get(), "btsend")->click();
    EXPECT_EQ(dialogs.lastText(), "请选择记录！");
    EXPECT_TRUE(handover.appended.isEmpty());
    QStringList shown;
    // Choosing rows 2, 0 and 1 raises selmobno one at a time: 1, 2, 3.
    for (int row : { 2, 0, 1 }) {
        form->contacts()->setChosen(row, true);
        shown << test::child<QLineEdit>(form.get(), "selmobno")->text();
    }
    EXPECT_EQ(shown, QStringList({ "1", "2", "3" }));
    form->contacts()->setChosen(1, false);
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "selmobno")->text(), "2");
    // After row 1 is unchosen, the hand-over gets the remaining numbers in the order they were
    // chosen: row 2's, then row 0's.
    test::child<QPushButton>(form.get(), "btsend")->click();
    ASSERT_EQ(handover.appended.size(), 1);
    EXPECT_EQ(handover.appended[0].first, NumberTarget::Sms);
    EXPECT_EQ(handover.appended[0].second, QStringList({ "13800000003", "13800000001" }));
    // LbSpeedButton1 hands the same choice to the MMS target.
    test::child<QPushButton>(form.get(), "LbSpeedButton1")->click();
    EXPECT_EQ(handover.appended.last().first, NumberTarget::Mms);

    // CheckBox1 chooses every listed row, so btde deletes all three of alice's contacts and
    // selmobno falls to 0.
    test::child<QCheckBox>(form.get(), "CheckBox1")->click();
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "selmobno")->text(), "3");
    test::child<QPushButton>(form.get(), "btde")->click();
    settle();
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "selmobno")->text(), "0");
    EXPECT_EQ(count("select count(*) from telbook"), 1); // bob's
}

TEST_F(TForm4Test, DeletingAGroupKeepsItsSubGroupsContacts)
{
    group("tel", 1, 0, "G");
    group("tel", 2, 1, "Sub");
    contact("13800000001", "in G", 1);
    contact("13800000002", "in Sub", 2);
    contact("13800000003", "root", 0);
    open();
    // Selecting group 1 lists only its own contacts, not those of its sub-group.
    selectGroup(form->tree(), 1);
    settle();
    EXPECT_EQ(listed("tname"), QStringList({ "in G" }));
    // The queued Yes answers the delete confirmation, whose text ends with the group's quoted
    // caption.
    dialogs.answers.enqueue(Dialogs::Answer::Yes);
    form->deleteGroup();
    settle();
    EXPECT_TRUE(dialogs.lastText().endsWith("\"G\"吗?"));
    // After the delete, the list no longer shows G's contact, both group rows are gone from tel,
    // and sub-group 2 is gone from the tree.
    EXPECT_EQ(listed("tname"), QStringList({ "in Sub", "root" }));
    EXPECT_EQ(count("select count(*) from tel"), 0);
    EXPECT_FALSE(form->tree()->tree().findId(2).isValid());
}

TEST_F(TForm4Test, DroppingChosenContactsOnAGroupMovesThem)
{
    group("tel", 1, 0, "G");
    contact("13800000001", "a", 0);
    contact("13800000002", "b", 0);
    contact("13800000003", "c", 0);
    open();
    form->contacts()->setChosen(0, true);
    form->contacts()->setChosen(2, true);
    // An empty index list still yields drag data for the chosen rows 0 and 2.
    std::unique_ptr<QMimeData> mime(form->contacts()->mimeData({}));
    // The first drop is answered No and moves nothing; the second has no answer queued and goes
    // ahead.
    dialogs.answers.enqueue(Dialogs::Answer::No);
    form->dropOnGroup(form->tree()->tree().findId(1), mime.get(), false);
    EXPECT_EQ(dialogs.lastText(), "您确认要移动到目录吗？");
    EXPECT_EQ(count("select count(*) from telbook where tid = 1"), 0);
    form->dropOnGroup(form->tree()->tree().findId(1), mime.get(), false);
    settle();
    EXPECT_EQ(count("select count(*) from telbook where tid = 1 and tname in ('a', 'c')"), 2);
    // The listing is read again and still shows all three contacts, while the choice is cleared.
    EXPECT_EQ(listed("tname"), QStringList({ "a", "b", "c" })); // the same listing, read again
    EXPECT_EQ(test::child<QLineEdit>(form.get(), "selmobno")->text(), "0");
}

TEST_F(TForm4Test, SearchCoversEveryGroupAndTakesKeywordsLiterally)
{
    group("tel", 1, 0, "G");
    contact("13800000001", "50% off", 1);
    contact("13900000002", "5_x", 0);
    contact("13700800003", "c", 0);
    contact("13800800009", "bob's", 0, "bob");
    open();
    selectGroup(form->tree(), 1);
    settle();
    // Index 1 searches numbers. The keyword is trimmed to 800, and the search ignores the selected
    // group, so the group-1 row and the group-0 row containing 800 match while bob's row does not.
    test::child<QComboBox>(form.get(), "ComboBox1")->setCurrentIndex(1);
    test::child<QLineEdit>(form.get(), "keystr")->setText(" 800 ");
    test::child<QPushButton>(form.get(), "btsch")->click();
    settle();
    EXPECT_EQ(listed(), QStringList({ "13800000001", "13700800003" }));
    test::child<QComboBox>(form.get(), "ComboBox1")->setCurrentIndex(0);
    // Index 0 searches names. The % is matched as a plain character, so only the name containing
    // it comes back.
    test::child<QLineEdit>(form.get(), "keystr")->setText("%");
    test::child<QPushButton>(form.get(), "btsch")->click();
    settle();
    EXPECT_EQ(listed("tname"), QStringList({ "50% off" }));
}

TEST_F(TForm4Test, ImportedRowsGoIntoTheCurrentGroup)
{
    group("tel", 1, 0, "G");
    open();
    selectGroup(form->tree(), 1);
    settle();
    // btexin points imports at the address book and asks for the import feature. The rows then
    // arrive through appendNumbers, which the recording hand-over passes on to the form's
    // receiver.
    test::child<QPushButton>(form.get(), "btexin")->click();
    EXPECT_EQ(handover.importTargets, QList<ImportTarget>({ ImportTarget::AddressBook }));
    EXPECT_EQ(handover.shown, QList<Feature>({ Feature::Import }));
    handover.appendNumbers(NumberTarget::AddressBook,
        { packContactRow({ "13800000001", "a", "qq", "m" }), packContactRow({ "13800000002", "b", "", "" }) });
    settle();
    EXPECT_EQ(listed("tname"), QStringList({ "a", "b" }));
    // The third packed field lands in othertel, and the rows go to group 1 under alice.
    EXPECT_EQ(count("select count(*) from telbook where uid = 'alice' and tid = 1 and othertel = 'qq'"), 1);
}

// An import the database cannot take (another program holds it, or the disk is full) adds nothing
// and says why, with the database's own words and how many rows went in.
TEST(AddressBook, ChosenContactsAreDeletedOrMovedAllOrNone)
{
    // The operations themselves, on the test's thread: no window is involved.
    const AllowWindowThreadWrites onTheTestThread;
    test::TempFolder folder;
    Database database(folder.file(QStringLiteral("db.db")));
    QSqlDatabase db = database.connection();
    // Three rows with IDs 1 to 3, all in group 0.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(sql::execute(db, "insert into telbook (id, uid, tid, mobno) values (?, 'u', 0, ?)",
            { i, QStringLiteral("1380000000%1").arg(i) }));
    // The store refuses the change of the last row chosen: the rows before it stay as they were.
    ASSERT_TRUE(QSqlQuery(db).exec(
        "create trigger keep3 before delete on telbook when old.id = 3 begin select raise(abort, 'refused'); end"));
    // This trigger does for updates what the one above does for deletes, so moving row 3 fails
    // too.
    ASSERT_TRUE(QSqlQuery(db).exec("create trigger stay3 before update on telbook when old.id = 3 begin select "
                                   "raise(abort, 'refused'); end"));
    // Both calls include row 3 and fail, and rows 1 and 2 stay as they were, so the work on them
    // was undone as well.
    EXPECT_FALSE(addressbook::remove(db, { 1, 2, 3 }));
    EXPECT_FALSE(addressbook::move(db, { 1, 2, 3 }, 7));
    EXPECT_EQ(sql::fetchAll(db, "select id, tid from telbook order by id").rows,
        std::vector<QStringList>({ { "1", "0" }, { "2", "0" }, { "3", "0" } }));
    // Without row 3 both calls succeed: move sets tid to 7 on rows 1 and 2, and remove drops row
    // 2.
    EXPECT_TRUE(addressbook::move(db, { 1, 2 }, 7));
    EXPECT_TRUE(addressbook::remove(db, { 2 }));
    EXPECT_EQ(sql::fetchAll(db, "select id, tid from telbook order by id").rows,
        std::vector<QStringList>({ { "1", "7" }, { "3", "0" } }));
    // The local handle is dropped first, so no copy of the connection is left when the database
    // closes it.
    db = QSqlDatabase();
    database.closeThreadConnection();
}

TEST(AddressBook, AnImportTheDatabaseRefusesSaysWhy)
{
    // The operations themselves, on the test's thread: no window is involved.
    const AllowWindowThreadWrites onTheTestThread;
    test::TempFolder folder;
    Database database(folder.file(QStringLiteral("db.db")));
    // The connection is opened once before the busy time is shortened and the connection is
    // closed.
    database.connection();
    database.setBusyTimeoutMs(10);
    database.closeThreadConnection();
    QStringList rows;
    // 1000 packed rows with distinct numbers from 13800000000 upward, and empty third and fourth
    // fields.
    for (int i = 0; i < 1000; ++i)
        rows << packContactRow({ QString::number(13800000000 + i), QStringLiteral("名%1").arg(i), "", "" });
    const struct {
        const char* name;
        std::function<std::function<void()>()> block; // returns the release
        const char* reason;
    } cases[] = {
        { "a writer holds the file",
            [&] {
                // A shared pointer keeps the lock alive inside the release lambda, since
                // std::function needs a copyable callable.
                auto lock = std::make_shared<test::DatabaseLock>(database.file());
                EXPECT_TRUE(lock->held());
                return [lock] { lock->release(); };
            },
            "locked" },
        { "an exclusive lock",
            [&] {
                auto lock = std::make_shared<test::DatabaseLock>(database.file(), QStringLiteral("BEGIN EXCLUSIVE"));
                EXPECT_TRUE(lock->held());
                return [lock] { lock->release(); };
            },
            "locked" },
        { "a full disk",
            [&] {
                // VACUUM shrinks the file to its used pages. Capping max_page_count at that count
                // then makes any insert that needs a new page fail as full.
                QSqlQuery q(database.connection());
                EXPECT_TRUE(q.exec(QStringLiteral("VACUUM")));
                q.exec(QStringLiteral("PRAGMA page_count"));
                q.next();
                const int pages = q.value(0).toInt();
                q.finish();
                EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
                return [&] {
                    // Lifts the cap again, so later cases and the cleanup can write.
                    QSqlQuery(database.connection()).exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
                };
            },
            "full" },
    };
    for (const auto& c : cases) {
        database.closeThreadConnection(); // a worker's fresh connection, as the window's import has
        const std::function<void()> release = c.block();
        QString error;
        const int added = addressbook::addImported(database.connection(), "alice", 0, rows, &error);
        // The block is released before counting, since an exclusive lock would also block the
        // read.
        release();
        EXPECT_LT(added, 1000) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("Parameter count mismatch"))) << c.name;
        const int stored
            = sql::fetchAll(database.connection(), "select count(*) from telbook").rows.at(0).at(0).toInt();
        // added may be negative, so the stored count is compared with it floored at 0.
        EXPECT_EQ(stored, qMax(0, added)) << c.name;
        // The message gives the rows stored out of 1000 and ends with the store's own error text.
        EXPECT_EQ(addressbook::importFailedMessage(added, 1000, error),
            QStringLiteral("导入数据出错！1000 条中已存入 %1 条，其余未能存入数据库：").arg(stored) + error);
        // Emptying the table keeps each case's count independent of the one before.
        sql::execute(database.connection(), "delete from telbook");
    }
}

// The import window has said "数据导入成功!" by the time the rows reach the database: rows the
// database refuses are told in the address book, with how many went in.
TEST_F(TForm4Test, AnImportTheDatabaseRefusesIsTold)
{
    context->database().setBusyTimeoutMs(10);
    context->database().closeThreadConnection();
    open();
    QStringList rows;
    for (int i = 0; i < 1000; ++i)
        rows << packContactRow({ QString::number(13800000000 + i), QStringLiteral("名%1").arg(i), "", "" });
    const struct {
        const char* name;
        const char* begin;
    } cases[] = { { "a writer holds the file", "BEGIN IMMEDIATE" }, { "an exclusive lock", "BEGIN EXCLUSIVE" } };
    // Each case locks the file and feeds the rows through the form's registered receiver. It then
    // expects exactly one dialog, reporting 0 of 1000 stored and giving the store's locked reason.
    for (const auto& c : cases) {
        dialogs.clear();
        test::DatabaseLock lock(context->database().file(), QLatin1String(c.begin));
        ASSERT_TRUE(lock.held()) << c.name;
        handover.appendNumbers(NumberTarget::AddressBook, rows);
        settle();
        lock.release();
        ASSERT_EQ(dialogs.shown.size(), 1) << c.name;
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("提示信息"));
        EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("导入数据出错！1000 条中已存入 0 条")))
            << dialogs.lastText().toStdString();
        EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("locked"))) << dialogs.lastText().toStdString();
    }
    // Without the lock the same rows go in, and nothing more is said.
    dialogs.clear();
    // With no lock, the same rows are all stored and no dialog appears.
    handover.appendNumbers(NumberTarget::AddressBook, rows);
    settle();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(count("select count(*) from telbook where uid = 'alice'"), 1000);
}
