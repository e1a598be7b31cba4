// Every window of the client at the sizes users run it: the restored main window (800x600) and full
// screens of 1366x768 and 1920x1080. Each is laid out offscreen and checked for squeezed controls,
// walked with Tab and Shift+Tab, and walked as assistive technology sees it.
#include "client/contacts/tform10.h"
#include "client/shell/launcher.h"
#include "client/shell/tform1.h"
#include "client/shell/tform2.h"
#include "client/shell/windowhub.h"
#include "client/sms/tform3.h"
#include "common/qtdialogs.h"
#include "tests/desktop/windowchecks.h"
#include "tests/shell/shellfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

using namespace tandrel;
using namespace tandrel::test;

namespace {

const QList<Feature> AllFeatures = { Feature::Login, Feature::Main, Feature::Sms, Feature::AddressBook,
    Feature::Phrases, Feature::Replies, Feature::Maintenance, Feature::Records, Feature::Import, Feature::AddPhrase,
    Feature::Registration, Feature::Voice, Feature::CallProgress, Feature::Mms, Feature::Fax, Feature::FaxProgress };

const QList<QSize> ScreenSizes = { QSize(800, 600), QSize(1366, 768), QSize(1920, 1080) };

class Windows : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        startClient();
        // The guest login opens the main window without the network.
        hub->form1->CheckBox2->setChecked(true);
        hub->form1->login();
        ASSERT_TRUE(waitUntil([this] { return hub->form2->isVisible(); }));
    }

    // Shows a feature as the program does and lays it out for a screen of the given size: the main
    // window fills it, a window of its own keeps its size within it. Returns the top-level window.
    QWidget* present(Feature feature, QSize screen)
    {
        for (QWidget* w : hub->windows()) {
            if (w->isWindow() && w != hub->form2 && w->isVisible())
                w->hide();
        }
        hub->showFeature(feature);
        QWidget* shown = hub->window(feature);
        QWidget* top = shown->window();
        if (top == hub->form2) {
            hub->form2->setGeometry(QRect(QPoint(0, 0), screen));
        } else if (top->minimumSize() != top->maximumSize()) {
            top->resize(top->size().expandedTo(top->minimumSizeHint()).boundedTo(screen));
        }
        settle();
        return top;
    }

    // Runs `check` on a feature's window as it is shown, then on each page its page tree ("tv1" of
    // the maintenance, voice, MMS and fax windows) switches to.
    void eachPage(Feature feature, QSize screen, const std::function<void(QWidget*, const QString&)>& check)
    {
        QWidget* top = present(feature, screen);
        const QString where
            = QStringLiteral("feature %1 at %2x%3").arg(int(feature)).arg(screen.width()).arg(screen.height());
        check(top, where);
        auto* tree = hub->window(feature)->findChild<QTreeWidget*>(QStringLiteral("tv1"), Qt::FindDirectChildrenOnly);
        if (!tree)
            return;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->childCount() > 0)
                continue; // a heading, not a page
            tree->setCurrentItem(*it);
            settle();
            check(top, where + QStringLiteral(", page ") + (*it)->text(0));
        }
        tree->setCurrentItem(
            tree->topLevelItem(0)->childCount() ? tree->topLevelItem(0)->child(0) : tree->topLevelItem(0));
    }
};

QString name(Feature f, QSize s)
{
    return QStringLiteral("feature %1 at %2x%3").arg(int(f)).arg(s.width()).arg(s.height());
}

} // namespace

TEST_F(Windows, NoControlIsSqueezedBelowItsMinimumAtAnyScreenSize)
{
    for (const QSize& screen : ScreenSizes) {
        for (Feature f : AllFeatures) {
            eachPage(f, screen, [&](QWidget* top, const QString& where) {
                EXPECT_LE(top->width(), screen.width()) << qPrintable(where);
                EXPECT_LE(top->height(), screen.height()) << qPrintable(where);
                const QStringList faults = undersizedChildren(top) + coveredControls(top);
                EXPECT_TRUE(faults.isEmpty()) << qPrintable(where) << "\n"
                                              << qPrintable(faults.join(QLatin1Char('\n')));
            });
        }
    }
}

TEST_F(Windows, TabAndShiftTabReachEveryControlInReadingOrder)
{
    for (Feature f : AllFeatures) {
        eachPage(f, QSize(800, 600), [&](QWidget* top, const QString& where) {
            QList<QWidget*> stops;
            const QStringList faults = walkTabChain(top, &stops);
            EXPECT_FALSE(stops.isEmpty()) << qPrintable(where);
            EXPECT_TRUE(faults.isEmpty()) << qPrintable(where) << "\n" << qPrintable(faults.join(QLatin1Char('\n')));
        });
    }
}

TEST_F(Windows, EveryControlHasAnAccessibleNameAndItsControlName)
{
    for (Feature f : AllFeatures) {
        eachPage(f, QSize(1366, 768), [&](QWidget* top, const QString& where) {
            int checked = 0;
            const QStringList faults = unnamedAccessibles(top, &checked);
            EXPECT_GE(checked, interactiveControls(top).size()) << qPrintable(where);
            EXPECT_TRUE(faults.isEmpty()) << qPrintable(where) << "\n" << qPrintable(faults.join(QLatin1Char('\n')));
        });
    }
}

TEST_F(Windows, SendWindowWithItsLogOpenScrollsRatherThanSqueezes)
{
    for (const QSize& screen : { QSize(800, 600), QSize(1366, 768) }) {
        QWidget* top = present(Feature::Sms, screen);
        hub->form3->Panel2->show();
        settle();
        const QStringList faults = undersizedChildren(top);
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(name(Feature::Sms, screen)) << "\n"
                                      << qPrintable(faults.join(QLatin1Char('\n')));
        // The seven buttons of "操作" keep a readable height.
        EXPECT_GE(hub->form3->LbSpeedButton8->height(), hub->form3->LbSpeedButton8->sizeHint().height());
        hub->form3->Panel2->hide();
    }
    present(Feature::Sms, QSize(800, 600));
    hub->form3->Panel2->show();
    settle();
    auto* scroll = hub->form3->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "800x600 with the log does not fit: the page scrolls";
    // Focus moving to a control out of sight scrolls it into view.
    hub->form3->btsend->setFocus(Qt::TabFocusReason);
    hub->form2->activateWindow();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    hub->form3->LbSpeedButton8->setFocus(Qt::TabFocusReason);
    QApplication::sendEvent(hub->form3->LbSpeedButton8, &tab);
    EXPECT_EQ(hub->form2->focusWidget(), hub->form3->btsend);
    const QRect shown(hub->form3->btsend->mapTo(scroll->viewport(), QPoint(0, 0)), hub->form3->btsend->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
}

TEST_F(Windows, TabLeavesTheMessageTextAndTheNumberList)
{
    present(Feature::Sms, QSize(1366, 768));
    hub->form3->setMessageText(QStringLiteral("你好"));
    for (QWidget* box : { static_cast<QWidget*>(hub->form3->txt), static_cast<QWidget*>(hub->form3->mob) }) {
        box->setFocus(Qt::TabFocusReason);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QApplication::sendEvent(box, &tab);
        EXPECT_NE(hub->form2->focusWidget(), box) << qPrintable(box->objectName());
    }
    EXPECT_EQ(hub->form3->messageText(), QStringLiteral("你好"));
    EXPECT_TRUE(hub->form3->mob->toPlainText().isEmpty());
}

TEST_F(Windows, CtrlTabPutsNoTabIntoAnyTextBox)
{
    for (Feature f : AllFeatures) {
        eachPage(f, QSize(1366, 768), [&](QWidget* top, const QString& where) {
            for (auto* box : top->findChildren<QPlainTextEdit*>()) {
                if (!box->isVisibleTo(top) || box->isReadOnly())
                    continue;
                EXPECT_TRUE(box->tabChangesFocus()) << qPrintable(where) << " " << qPrintable(describe(box));
                const QString before = box->toPlainText();
                box->setFocus(Qt::TabFocusReason);
                QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier, QStringLiteral("\t"));
                QApplication::sendEvent(box, &ctrlTab);
                EXPECT_FALSE(box->toPlainText().contains(QLatin1Char('\t')))
                    << qPrintable(where) << " " << qPrintable(describe(box));
                box->setPlainText(before);
            }
        });
    }
}

TEST_F(Windows, FeatureButtonsShowWhereTheFocusIs)
{
    present(Feature::Sms, QSize(1366, 768));
    QToolButton* button = hub->form2->Image5;
    hub->form2->Image30->setFocus(Qt::TabFocusReason);
    const QImage without = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    const QImage with = button->grab().toImage();
    EXPECT_NE(with, without) << "a focused picture button looks different";
    EXPECT_EQ(hub->form2->Image7->focusPolicy(), Qt::NoFocus) << "the frame's buttons are not tab stops";
}

TEST_F(Windows, RegistrationClosesOnEscapeAndRegistersOnEnter)
{
    present(Feature::Registration, QSize(800, 600));
    QWidget* form = hub->window(Feature::Registration);
    ASSERT_TRUE(form->isVisible());
    auto* uidField = form->findChild<QLineEdit*>(QStringLiteral("auid"));
    uidField->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(uidField, &enter);
    EXPECT_FALSE(dialogs.shown.isEmpty()) << "Enter registers: the empty form is refused with a message";
    QTest::keyClick(uidField, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Windows, DialogsCloseOnEscapeAndPressTheFocusedButtonOnEnter)
{
    const struct {
        Feature feature;
        const char* closeButton;
    } dialogWindows[] = {
        { Feature::Import, "LbSpeedButton3" },
        { Feature::AddPhrase, "LbSpeedButton1" },
        { Feature::Registration, "LbSpeedButton2" },
        { Feature::CallProgress, "btclose" },
        { Feature::FaxProgress, "btclose" },
    };
    for (const auto& d : dialogWindows) {
        QWidget* top = present(d.feature, QSize(1366, 768));
        ASSERT_TRUE(top->isVisible()) << int(d.feature);
        QWidget* from = top->focusWidget() ? top->focusWidget() : top;
        QTest::keyClick(from, Qt::Key_Escape);
        EXPECT_FALSE(top->isVisible()) << "Escape closes feature " << int(d.feature);

        present(d.feature, QSize(1366, 768));
        auto* button = top->findChild<QPushButton*>(QLatin1String(d.closeButton));
        ASSERT_TRUE(button) << d.closeButton;
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_FALSE(top->isVisible()) << "Enter presses the focused " << d.closeButton;
    }
}

TEST_F(Windows, AddPhraseSavesOnCtrlEnterAndKeepsEnterForLineBreaks)
{
    QStringList saved;
    hub->form10->setSaver([&](const QString& text) {
        saved << text;
        return TForm10::Saved::Yes;
    });
    QWidget* top = present(Feature::AddPhrase, QSize(1366, 768));
    hub->form10->DBMemo1->setFocus();
    QTest::keyClicks(hub->form10->DBMemo1, QStringLiteral("a"));
    QTest::keyClick(hub->form10->DBMemo1, Qt::Key_Return);
    QTest::keyClicks(hub->form10->DBMemo1, QStringLiteral("b"));
    EXPECT_TRUE(saved.isEmpty());
    QTest::keyClick(hub->form10->DBMemo1, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(saved, QStringList { QStringLiteral("a\nb") });
    EXPECT_TRUE(top->isVisible()) << "the window stays for the next phrase";
}

namespace {

class HelpLauncher : public Launcher {
public:
    bool openDocument(const QString& path) override
    {
        documents << path;
        return true;
    }
    bool startProgram(const QString&, const QStringList&, const QString&) override { return false; }
    QStringList documents;
};

} // namespace

TEST_F(Windows, HelpOpensTheChmWhenPresentOtherwiseTheGuide)
{
    HelpLauncher launcher;
    hub->form2->setLauncher(launcher);
    TempFolder working;
    const QString before = QDir::currentPath();
    QDir::setCurrent(working.path());
    hub->form2->Image23->click();
    writeFile(working.file("help.chm"), "ITSF");
    hub->form2->Image23->click();
    QDir::setCurrent(before);
    EXPECT_EQ(launcher.documents,
        (QStringList { folder.file("help/index.html"), QDir(working.path()).absoluteFilePath("help.chm") }));
}

class RememberedLogin : public ShellFixture { };

TEST_F(RememberedLogin, PasswordBoxTakesTheFocusWhenTheUserIdIsRemembered)
{
    setSetting("login", "uid", "alice");
    startClient();
    EXPECT_EQ(hub->form1->focusWidget(), hub->form1->pwd);
    stopClient();
    setSetting("login", "uid", "");
    startClient();
    EXPECT_EQ(hub->form1->focusWidget(), hub->form1->uid);
}

TEST(MessageBoxes, CarryTheProgramsTitleIconAndAReadableWidth)
{
    const QString displayName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tandrel"));
    QPixmap pm(32, 32);
    pm.fill(Qt::blue);
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(pm));
    QtDialogs dialogs;
    struct Seen {
        QString title;
        int width = 0;
        bool icon = false;
    };
    QList<Seen> seen;
    for (const QString& caption : { QString(), QStringLiteral("提示") }) {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            seen.append({ box->windowTitle(), box->width(), !box->windowIcon().isNull() });
            box->accept();
        });
        dialogs.message(QStringLiteral("好"), caption, Dialogs::Icon::None, Dialogs::Buttons::Ok);
    }
    QGuiApplication::setApplicationDisplayName(displayName);
    QApplication::setWindowIcon(before);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].title, QStringLiteral("Tandrel"));
    EXPECT_EQ(seen[1].title, QStringLiteral("提示"));
    for (const Seen& s : seen) {
        EXPECT_GE(s.width, 300);
        EXPECT_TRUE(s.icon);
    }
}

// The checks themselves, on a window built with one fault of each kind.
TEST(WindowChecks, FindTheFaultsTheyAreFor)
{
    QWidget window;
    window.setObjectName(QStringLiteral("faulty"));
    auto* squeezed = new QPushButton(QStringLiteral("一个很长的按钮标题"), &window);
    squeezed->setObjectName(QStringLiteral("squeezed"));
    squeezed->setGeometry(0, 0, 20, 10);
    auto* under = new QPushButton(QStringLiteral("下"), &window);
    under->setObjectName(QStringLiteral("under"));
    under->setGeometry(100, 0, 80, 30);
    auto* over = new QPushButton(QStringLiteral("上"), &window);
    over->setObjectName(QStringLiteral("over"));
    over->setGeometry(150, 10, 80, 30);
    auto* takesTabs = new QPlainTextEdit(&window);
    takesTabs->setObjectName(QStringLiteral("takesTabs"));
    takesTabs->setGeometry(0, 50, 200, 80);
    auto* last = new QLineEdit(&window);
    last->setObjectName(QStringLiteral("last"));
    last->setGeometry(0, 140, 200, 24);
    window.resize(300, 200);
    window.show();
    settle();

    const QString sizes = undersizedChildren(&window).join(QLatin1Char('\n'));
    EXPECT_TRUE(sizes.contains(QLatin1String("squeezed"))) << qPrintable(sizes);
    EXPECT_FALSE(sizes.contains(QLatin1String("under"))) << qPrintable(sizes);
    const QString covered = coveredControls(&window).join(QLatin1Char('\n'));
    EXPECT_TRUE(covered.contains(QLatin1String("under")) && covered.contains(QLatin1String("over")))
        << qPrintable(covered);
    EXPECT_FALSE(covered.contains(QLatin1String("last"))) << qPrintable(covered);
    const QString tabs = walkTabChain(&window).join(QLatin1Char('\n'));
    EXPECT_TRUE(tabs.contains(QLatin1String("stuck at QPlainTextEdit takesTabs"))) << qPrintable(tabs);
    const QString names = unnamedAccessibles(&window).join(QLatin1Char('\n'));
    EXPECT_TRUE(names.contains(QLatin1String("QLineEdit last"))) << qPrintable(names);
}
