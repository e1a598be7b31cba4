// The phrase library: the listings, shared phrases, adding through "添加短语", the hand-over of a
// phrase and deleting a group.
#include "client/contacts/tform10.h"
#include "client/contacts/tform5.h"
#include "client/core/storewriter.h"
#include "client/widgets/categorytreeview.h"
#include "client/widgets/recordgridmodel.h"
#include "tests/contacts/contactsfixture.h"
#include "tests/support/controls.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace tandrel;

namespace {

// Fixture for the phrase window: the helpers below write phrases straight into the store, open the
// window over the fixture's context and hand-over, and wait until its loading is done.
class TForm5Test : public test::ContactsFixture {
protected:
    // Writes one row of mbsms. The default uid "alice" is the one that phrases added through the
    // window are counted under below.
    void phrase(const QString& msg, int tid, const QString& uid = "alice")
    {
        exec("insert into mbsms (uid, tid, msg) values (?, ?, ?)", { uid, tid, msg });
    }
    void open()
    {
        // The window gets the fixture's hand-over, whose texts list later records each phrase sent
        // on, as a (target, text) pair.
        form = std::make_unique<TForm5>(*context, handover);
        form->resize(800, 600);
        form->show();
        // Every test calls open before reading the listing, so the first load has finished before
        // any check.
        settle();
    }
    void settle()
    {
        // A failing ASSERT here ends only this helper, not the calling test, so a later check in
        // that test fails as well.
        ASSERT_TRUE(test::waitUntil([&] { return !form->busy(); }));
    }
    QStringList listed()
    {
        QStringList out;
        // Reads the msg column row by row, so comparing with a list checks the order as well as
        // the contents.
        for (int r = 0; r < form->phrases()->count(); ++r)
            out << form->phrases()->value(r, "msg");
        return out;
    }

    std::unique_ptr<TForm5> form;
};

} // namespace

TEST_F(TForm5Test, StartShowsTheNewestHundredAndTheRootShowsAll)
{
    // One transaction around the 121 inserts keeps the setup to a single commit.
    db().transaction();
    for (int i = 1; i <= 120; ++i)
        phrase(QString("p%1").arg(i), i % 2, i % 3 ? "alice" : "guest");
    phrase("bob's", 0, "bob");
    db().commit();
    open();
    // The first listing is capped at 100 rows, newest first: p120 down to p21. Selecting the root
    // then shows all 120 of alice's and guest's rows, and bob's row is never among them.
    ASSERT_EQ(form->phrases()->count(), 100);
    EXPECT_EQ(listed().first(), "p120");
    EXPECT_EQ(listed().last(), "p21");
    selectGroup(form->tree(), 0);
    settle();
    EXPECT_EQ(form->phrases()->count(), 120);
}

TEST_F(TForm5Test, SharedPhrasesShowForEveryUserAndInSearches)
{
    phrase(QString::fromUtf8("节日快乐 100%"), 0, "guest");
    phrase("mine", 0, "alice");
    // Switched to bob before the window opens, so the first load already runs as bob: guest's
    // phrase shows, alice's "mine" does not.
    context->account().set(AccountState::Uid, "bob");
    open();
    EXPECT_EQ(listed(), QStringList({ QString::fromUtf8("节日快乐 100%") }));
    // The search text holds a '%', which appears literally in the guest phrase.
    test::child<QLineEdit>(form.get(), "keystr")->setText("0%");
    test::child<QPushButton>(form.get(), "btschsfw34234")->click();
    settle();
    EXPECT_EQ(listed().size(), 1);
    test::child<QLineEdit>(form.get(), "keystr")->setText("mine");
    test::child<QPushButton>(form.get(), "btschsfw34234")->click();
    settle();
    // A search never brings up another user's own phrase.
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(TForm5Test, AddingStaysOpenForTheNextPhraseInTheSameGroup)
{
    // One group, ID 1 under the root, so the added phrases go to tid 1.
    group("mb", 1, 0, "G");
    open();
    selectGroup(form->tree(), 1);
    settle();
    test::child<QPushButton>(form.get(), "btadd")->click();
    TForm10* add = form->findChild<TForm10*>();
    ASSERT_TRUE(add->isVisible());
    test::child<QPushButton>(add, "btadd")->click();
    // An empty text is refused, and the add window stays open.
    EXPECT_EQ(dialogs.lastText(), "内容不能为空！字数在 200个字符以内！");
    EXPECT_TRUE(add->isVisible());
    // 201 characters, one over the 200 limit, which draws the shorter message.
    test::child<QPlainTextEdit>(add, "DBMemo1")->setPlainText(QString(201, 'x'));
    test::child<QPushButton>(add, "btadd")->click();
    EXPECT_EQ(dialogs.lastText(), "字数在 200个字符以内！");
    // Quote, percent, underscore, backslash and an emoji: the store must keep the text exactly as
    // typed.
    const QString odd = QString::fromUtf8("It's \"50%\" _off_ \\ 😀");
    for (const QString& text : { odd, QString("second") }) {
        test::child<QPlainTextEdit>(add, "DBMemo1")->setPlainText(text);
        test::child<QPushButton>(add, "btadd")->click();
        settle();
        // After each save the box is emptied and the window stays, ready for the next phrase.
        EXPECT_TRUE(test::child<QPlainTextEdit>(add, "DBMemo1")->toPlainText().isEmpty());
        EXPECT_TRUE(add->isVisible());
    }
    // Newest first: "second" is above the odd text.
    EXPECT_EQ(listed(), QStringList({ "second", odd }));
    EXPECT_EQ(count("select count(*) from mbsms where uid = 'alice' and tid = 1"), 2);
    // This button closes the add window.
    test::child<QPushButton>(add, "LbSpeedButton1")->click();
    EXPECT_FALSE(add->isVisible());
}

TEST_F(TForm5Test, PhraseGoesToTheChosenWindowsText)
{
    phrase("hello", 0);
    open();
    // btsend hands the current phrase to the SMS window, and sendTo picks the target explicitly.
    test::child<QPushButton>(form.get(), "btsend")->click();
    form->sendTo(TextTarget::Voice);
    ASSERT_EQ(handover.texts.size(), 2);
    EXPECT_EQ(handover.texts[0], qMakePair(TextTarget::Sms, QString("hello")));
    EXPECT_EQ(handover.texts[1].first, TextTarget::Voice);
    // btde deletes the current phrase, which is the only one.
    test::child<QPushButton>(form.get(), "btde")->click();
    settle();
    EXPECT_TRUE(listed().isEmpty());
    test::child<QPushButton>(form.get(), "btde")->click(); // an empty list: nothing happens
    EXPECT_EQ(count("select count(*) from mbsms"), 0);
}

TEST_F(TForm5Test, DeletingAGroupKeepsItsSharedPhrases)
{
    group("mb", 1, 0, "G");
    group("mb", 2, 1, "Sub");
    phrase("own in G", 1);
    phrase("shared in G", 1, "guest");
    phrase("own in Sub", 2);
    open();
    selectGroup(form->tree(), 1);
    settle();
    // Deleting G removes alice's own phrase in G and both rows of mb (G and Sub), but the guest's
    // phrase stays with its tid of 1.
    form->deleteGroup();
    settle();
    EXPECT_EQ(count("select count(*) from mbsms where msg = 'own in G'"), 0);
    EXPECT_EQ(count("select count(*) from mbsms where msg = 'shared in G' and tid = 1"), 1);
    EXPECT_EQ(listed(), QStringList({ "own in Sub" }));
    EXPECT_EQ(count("select count(*) from mb"), 0);
}

TEST_F(TForm5Test, TreeMenuAddsGroupsAndInPlaceEditsRenameThem)
{
    // A guest-owned group with ID 12, so new groups get 13 and then 14.
    group("mb", 12, 0, "shared", "guest");
    open();
    auto* view = test::child<CategoryTreeView>(form.get(), "TreeView1");
    EXPECT_EQ(test::child<QAction>(view, "N1")->text(), "添加分类");
    EXPECT_EQ(test::child<QAction>(view, "N3")->text(), "删除分类");
    test::child<QAction>(view, "N1")->trigger(); // nothing selected: under the root
    settle();
    EXPECT_EQ(
        count("select count(*) from mb where ID = 13 and PID = 0 and Caption = '未命名分类' and uid = 'alice'"), 1);
    selectGroup(form->tree(), 13);
    // N2 adds a child under the selected group 13, which becomes ID 14.
    test::child<QAction>(view, "N2")->trigger();
    settle();
    EXPECT_EQ(count("select count(*) from mb where ID = 14 and PID = 13"), 1);
    const QModelIndex node = form->tree()->tree().findId(14);
    view->edit(node);
    QLineEdit* editor = nullptr;
    // The in-place editor is the visible line edit in the view's viewport.
    for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    ASSERT_TRUE(editor);
    // Quotes and Chinese in a caption must reach the store unchanged.
    editor->setText(QString::fromUtf8("问候 \"语\""));
    QTest::keyClick(editor, Qt::Key_Return);
    // Processing events lets the editor commit its text to the model before the check.
    QCoreApplication::processEvents();
    settle();
    EXPECT_EQ(count("select count(*) from mb where ID = 14 and Caption = ?", { QString::fromUtf8("问候 \"语\"") }), 1);
    EXPECT_EQ(form->tree()->tree().nodeData(node).Caption, QString::fromUtf8("问候 \"语\""));
}

TEST_F(TForm5Test, AChangeTheStoreRefusesIsToldInTheWindowAndChangesNothing)
{
    phrase("kept", 0);
    open();
    // The store refuses every change of the phrase table; listings still work.
    exec("create trigger refuse_delete before delete on mbsms begin select raise(abort, 'refused'); end");
    // Both triggers abort the statement, so the delete and the insert fail while reads keep
    // working.
    exec("create trigger refuse_insert before insert on mbsms begin select raise(abort, 'refused'); end");

    test::child<QPushButton>(form.get(), "btde")->click();
    settle();
    EXPECT_EQ(dialogs.lastText(), StoreWriter::failureMessage());
    EXPECT_EQ(listed(), QStringList({ "kept" }));

    // Cleared so that the next lastText comes from the add alone.
    dialogs.clear();
    test::child<QPushButton>(form.get(), "btadd")->click();
    TForm10* add = form->findChild<TForm10*>();
    test::child<QPlainTextEdit>(add, "DBMemo1")->setPlainText("new");
    test::child<QPushButton>(add, "btadd")->click();
    settle();
    EXPECT_EQ(dialogs.lastText(), StoreWriter::failureMessage());
    EXPECT_EQ(test::child<QPlainTextEdit>(add, "DBMemo1")->toPlainText(), "new") << "the text stays for another try";
    // The refused insert left only "kept" in the store.
    EXPECT_EQ(count("select count(*) from mbsms"), 1);
}
