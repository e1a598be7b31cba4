// Every window of the client at the sizes users run it: the restored main window (800x600) and full
// screens of 1366x768 and 1920x1080. Each is laid out offscreen and checked for squeezed controls,
// walked with Tab and Shift+Tab, and walked as assistive technology sees it.
#include "client/contacts/tform10.h"
#include "client/shell/launcher.h"
#include "client/shell/settingswindow.h"
#include "client/shell/tform1.h"
#include "client/shell/tform2.h"
#include "client/shell/windowhub.h"
#include "client/sms/tform3.h"
#include "common/qtdialogs.h"
#include "tests/desktop/windowchecks.h"
#include "tests/shell/shellfixture.h"
#include "tests/support/controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

using namespace tandrel;
using namespace tandrel::test;

namespace {

// The sizes the layout checks run at: the restored main window and two full screens.
const QList<QSize> ScreenSizes = { QSize(800, 600), QSize(1366, 768), QSize(1920, 1080) };

// Fixture for the window checks. Each test starts the client, logs in as guest and waits for the
// main window; the helpers then show one window at a time, sized for a given screen.
class Windows : public ShellFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, because startClient and hub come from it.
        ShellFixture::SetUp();
        startClient();
        // The guest login opens the main window without the network.
        child<QCheckBox>(hub->form1, "CheckBox2")->setChecked(true);
        hub->form1->login();
        // If the main window never shows, the test stops here.
        ASSERT_TRUE(waitUntil([this] { return hub->form2->isVisible(); }));
    }

    // Every registered window, the shell's and each feature's, by its id.
    QStringList allWindows() const
    {
        // The ids in the order the registry keeps them, which is the order the checks visit the
        // windows.
        QStringList ids;
        for (const FeatureWindow& w : hub->registry().windows())
            ids << w.id;
        return ids;
    }

    // Shortcut by feature. The registry must know the feature, because the result of find is
    // dereferenced without a check.
    QWidget* present(Feature feature, QSize screen) { return present(hub->registry().find(feature)->id, screen); }

    // Shows a window as the program does and lays it out for a screen of the given size: the main
    // window fills it, a window of its own keeps its size within it. Returns the top-level window.
    QWidget* present(const QString& id, QSize screen)
    {
        // Every other visible top-level window except the main window is hidden first, so the
        // checks see only the window being presented.
        for (QWidget* w : hub->windows()) {
            if (w->isWindow() && w != hub->form2 && w->isVisible())
                w->hide();
        }
        const FeatureWindow* registration = hub->registry().find(id);
        QWidget* shown = hub->window(id);
        // A page no other window sends the user to is shown as its button does.
        if (registration->feature)
            hub->showFeature(*registration->feature);
        else
            hub->showFeature(shown);
        // A page that lives inside the main window has the main window as its top.
        QWidget* top = shown->window();
        if (top == hub->form2) {
            // The main window takes the whole screen, anchored at the origin.
            hub->form2->setGeometry(QRect(QPoint(0, 0), screen));
        } else if (top->minimumSize() != top->maximumSize()) {
            // It grows to at least its minimum size hint, then is cut to the screen. For example,
            // a 400x300 window with a hint of 450x280 becomes 450x300 at 800x600, and a hint of
            // 900x700 gives 800x600.
            top->resize(top->size().expandedTo(top->minimumSizeHint()).boundedTo(screen));
        }
        settle();
        return top;
    }

    // The checks of every window and page, as the tests below run them with each look.
    void checkNothingSqueezed(const QList<QSize>& screens);
    void checkInSight(QSize screen);
    void checkTabChains(QSize screen);
    void checkAccessibleNames(QSize screen);
    void checkContrast(QSize screen);

    // Runs `check` on a feature's window as it is shown, then on each page its page tree ("tv1" of
    // the maintenance, voice, MMS and fax windows) switches to.
    void eachPage(const QString& id, QSize screen, const std::function<void(QWidget*, const QString&)>& check)
    {
        // where names the window and the screen in every failure message.
        QWidget* top = present(id, screen);
        const QString where = QStringLiteral("window %1 at %2x%3").arg(id).arg(screen.width()).arg(screen.height());
        check(top, where);
        // Only a tv1 directly under the window counts; a nested tree of that name is ignored.
        auto* tree = hub->window(id)->findChild<QTreeWidget*>(QStringLiteral("tv1"), Qt::FindDirectChildrenOnly);
        if (!tree)
            return;
        // The iterator visits every item depth-first. Items with children are skipped, so only
        // leaves are switched to.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->childCount() > 0)
                continue; // a heading, not a page
            tree->setCurrentItem(*it);
            settle();
            check(top, where + QStringLiteral(", page ") + (*it)->text(0));
        }
        // Switches back to the first page: the first child of the first top-level item if it has
        // children, else that item itself. The next check then starts from the usual page.
        tree->setCurrentItem(
            tree->topLevelItem(0)->childCount() ? tree->topLevelItem(0)->child(0) : tree->topLevelItem(0));
    }
};

// The feature appears as its number, because Feature is an enum with no text form here.
QString name(Feature f, QSize s)
{
    return QStringLiteral("feature %1 at %2x%3").arg(int(f)).arg(s.width()).arg(s.height());
}

} // namespace

namespace {

// The desktop's font one step larger (qt6ct's default step), set before any window is made: every
// layout check runs again with it.
class LargeFontWindows : public Windows {
protected:
    // The font is raised before the base SetUp, so every window is built with the larger font. For
    // example, 9 pt becomes 11.25 pt.
    void SetUp() override
    {
        m_saved = QApplication::font();
        QFont larger = m_saved;
        larger.setPointSizeF(m_saved.pointSizeF() * 1.25);
        QApplication::setFont(larger);
        Windows::SetUp();
    }
    void TearDown() override
    {
        // The font is restored only after the base teardown, the reverse of SetUp, so the next
        // test starts with the desktop's font.
        Windows::TearDown();
        QApplication::setFont(m_saved);
    }

private:
    QFont m_saved;
};

} // namespace

namespace {

// The settings window ("系统设置", opened over the main window as from the maintenance window) laid
// out for a screen: what the window checks find in it. `readableOnly`: the contrast check alone.
QStringList settingsWindowFaults(WindowHub& hub, QSize screen, bool readableOnly)
{
    // Opened with the main window as owner. If it fails to open, that one fault is the whole
    // result.
    SettingsWindow* window = hub.form1->openSettings(hub.form2);
    if (!window)
        return { QStringLiteral("the settings window did not open") };
    // The same sizing rule that present applies to a window of its own.
    window->resize(window->size().expandedTo(window->minimumSizeHint()).boundedTo(screen));
    settle();
    // The contrast check always runs; the layout, Tab and naming checks run only when readableOnly
    // is false.
    QStringList faults = lowContrastText(window);
    if (!readableOnly) {
        if (window->width() > screen.width() || window->height() > screen.height())
            faults << QStringLiteral("larger than the screen");
        faults += undersizedChildren(window) + coveredControls(window) + controlsOutOfSight(window);
        QList<QWidget*> stops;
        // walkTabChain fills stops, and those stops are what the focus check then looks at.
        faults += walkTabChain(window, &stops);
        faults += stopsWithoutVisibleFocus(window, stops);
        faults += unnamedAccessibles(window);
    }
    // Closed so that the next test does not find the settings window still open.
    window->close();
    settle();
    return faults;
}

} // namespace

TEST_F(Windows, TheSettingsWindowPassesTheWindowChecksAt800x600)
{
    const QStringList faults = settingsWindowFaults(*hub, QSize(800, 600), false);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
}

TEST_F(LargeFontWindows, TheSettingsWindowPassesTheWindowChecksAt1366x768)
{
    const QStringList faults = settingsWindowFaults(*hub, QSize(1366, 768), false);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
}

void Windows::checkNothingSqueezed(const QList<QSize>& screens)
{
    // For each screen, each registered window and each of its pages: the window fits the screen
    // and no control is squeezed or covered.
    for (const QSize& screen : screens) {
        for (const QString& f : allWindows()) {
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

void Windows::checkInSight(QSize screen)
{
    for (const QString& f : allWindows()) {
        eachPage(f, screen, [&](QWidget* top, const QString& where) {
            const QStringList faults = controlsOutOfSight(top);
            EXPECT_TRUE(faults.isEmpty()) << qPrintable(where) << "\n" << qPrintable(faults.join(QLatin1Char('\n')));
        });
    }
}

void Windows::checkTabChains(QSize screen)
{
    for (const QString& f : allWindows()) {
        eachPage(f, screen, [&](QWidget* top, const QString& where) {
            QList<QWidget*> stops;
            QStringList faults = walkTabChain(top, &stops);
            // A page with no Tab stop at all fails, even if the walk reported nothing.
            EXPECT_FALSE(stops.isEmpty()) << qPrintable(where);
            faults += stopsWithoutVisibleFocus(top, stops);
            EXPECT_TRUE(faults.isEmpty()) << qPrintable(where) << "\n" << qPrintable(faults.join(QLatin1Char('\n')));
        });
    }
}

void Windows::checkAccessibleNames(QSize screen)
{
    for (const QString& f : allWindows()) {
        eachPage(f, screen, [&](QWidget* top, const QString& where) {
            int checked = 0;
            const QStringList faults = unnamedAccessibles(top, &checked);
            // checked must reach the number of interactive controls, so the naming check cannot
            // pass by skipping controls.
            EXPECT_GE(checked, interactiveControls(top).size()) << qPrintable(where);
            EXPECT_TRUE(faults.isEmpty()) << qPrintable(where) << "\n" << qPrintable(faults.join(QLatin1Char('\n')));
        });
    }
}

void Windows::checkContrast(QSize screen)
{
    for (const QString& f : allWindows()) {
        eachPage(f, screen, [&](QWidget* top, const QString& where) {
            const QStringList faults = lowContrastText(top);
            EXPECT_TRUE(faults.isEmpty()) << qPrintable(where) << "\n" << qPrintable(faults.join(QLatin1Char('\n')));
        });
    }
}

TEST_F(Windows, NoControlIsSqueezedBelowItsMinimumAtAnyScreenSize)
{
    checkNothingSqueezed(ScreenSizes);
}

TEST_F(LargeFontWindows, NoControlIsSqueezedBelowItsMinimumAtTheUsualScreens)
{
    // With the larger font, only the two full screens are checked, not 800x600.
    checkNothingSqueezed({ QSize(1366, 768), QSize(1920, 1080) });
}

TEST_F(Windows, EveryPagesControlsAreInSightWithoutSidewaysScrollingAt800x600)
{
    checkInSight(QSize(800, 600));
}

TEST_F(LargeFontWindows, EveryPagesControlsAreInSightWithoutSidewaysScrollingAt1366x768)
{
    checkInSight(QSize(1366, 768));
}

TEST_F(Windows, TabAndShiftTabReachEveryControlInReadingOrderAndEachStopShowsFocus)
{
    checkTabChains(QSize(800, 600));
}

TEST_F(LargeFontWindows, TabAndShiftTabReachEveryControlInReadingOrderAndEachStopShowsFocus)
{
    checkTabChains(QSize(1366, 768));
}

TEST_F(Windows, EveryControlHasAnAccessibleNameAndItsControlName)
{
    // Accessible names do not depend on the window size, so one screen is enough here.
    checkAccessibleNames(QSize(1366, 768));
}

TEST_F(LargeFontWindows, EveryControlHasAnAccessibleNameAndItsControlName)
{
    checkAccessibleNames(QSize(1366, 768));
}

TEST_F(Windows, MnemonicsStandAfterTheirCaptions)
{
    // As Chinese desktop programs show them: "发送短信(G)", never "(G)发送短信" nor "G发送短信".
    static const QRegularExpression after(QStringLiteral("^[^&]+\\(&[A-Z0-9]\\)$"));
    QStringList faults;
    // A caption without '&' passes. One with '&' must end in "(&X)", with X an upper-case letter
    // or a digit, and have no other '&'. "发送短信(&G)" passes, while "&G发送短信" is reported.
    auto check = [&](const QString& caption, const QString& where) {
        if (caption.contains(QLatin1Char('&')) && !after.match(caption.trimmed()).hasMatch())
            faults << where + QStringLiteral(": \"") + caption + QLatin1Char('"');
    };
    // Every window the hub holds, whether shown or not, including buttons and actions.
    for (QWidget* w : hub->windows()) {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            check(b->text(), describe(b));
        for (QAction* a : w->findChildren<QAction*>())
            check(a->text(), a->objectName() + QStringLiteral(" in ") + w->objectName());
    }
    // The SMS send button is pinned to its exact caption as well.
    EXPECT_EQ(child<QPushButton>(hub->find<TForm3>(), "btsend")->text(), QStringLiteral("发送短信(&G)"));
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
}

TEST_F(Windows, SendButtonAndTheOpenLogStayInSightWithoutSqueezing)
{
    // What part of `w` shows on the main window, through every parent (a scrolled page included).
    auto shownOnScreen = [this](QWidget* w) {
        // The control's rectangle in main-window coordinates is cut down by each parent's
        // rectangle, so any parent that clips it makes the result smaller than the whole control.
        QRect r(w->mapTo(hub->form2, QPoint(0, 0)), w->size());
        for (QWidget* p = w->parentWidget(); p && p != hub->form2; p = p->parentWidget())
            r &= QRect(p->mapTo(hub->form2, QPoint(0, 0)), p->size());
        return r;
    };
    auto* logPanel = test::child<QFrame>(hub->find<TForm3>(), "Panel2");
    auto* exportButton = test::child<QPushButton>(hub->find<TForm3>(), "LbSpeedButton8");
    for (const QSize& screen : { QSize(800, 600), QSize(1366, 768) }) {
        QWidget* top = present(Feature::Sms, screen);
        // The log panel is shown to test the fullest layout, and hidden again at the end of each
        // round so the next screen starts without it.
        logPanel->show();
        settle();
        const QStringList faults = undersizedChildren(top);
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(name(Feature::Sms, screen)) << "\n"
                                      << qPrintable(faults.join(QLatin1Char('\n')));
        // The seven buttons of "操作" keep a readable height.
        EXPECT_GE(exportButton->height(), exportButton->sizeHint().height());
        // Each of these three must match its full rectangle after every parent's clipping.
        for (const char* control : { "btsend", "sendstatus", "sendlog" }) {
            QWidget* w = test::child<QWidget>(hub->find<TForm3>(), control);
            EXPECT_EQ(shownOnScreen(w), QRect(w->mapTo(hub->form2, QPoint(0, 0)), w->size())) << qPrintable(
                name(Feature::Sms, screen)) << " " << qPrintable(describe(w)) << " is not wholly in sight";
        }
        logPanel->hide();
    }

    // On a lower window the page scrolls; a control Tab moves to scrolls into view.
    QWidget* top = present(Feature::Sms, QSize(800, 480));
    // 480 pixels is lower than any screen in ScreenSizes, so the page has to scroll.
    logPanel->show();
    settle();
    EXPECT_TRUE(undersizedChildren(top).isEmpty()) << qPrintable(undersizedChildren(top).join(QLatin1Char('\n')));
    auto* scroll = hub->find<TForm3>()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // A visible scroll bar shows that the page is actually taller than its viewport.
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    test::child<QPlainTextEdit>(hub->find<TForm3>(), "txt")->setFocus(Qt::TabFocusReason);
    auto* excelButton = test::child<QPushButton>(hub->find<TForm3>(), "LbSpeedButton3");
    // Tab from the Excel button moves to the export button, which sits lower on the page.
    excelButton->setFocus(Qt::TabFocusReason);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(excelButton, &tab);
    ASSERT_EQ(hub->form2->focusWidget(), exportButton);
    // In viewport coordinates, the export button must lie wholly inside the viewport, so the
    // scroll area has scrolled it into view.
    const QRect shown(exportButton->mapTo(scroll->viewport(), QPoint(0, 0)), exportButton->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
    logPanel->hide();
}

TEST_F(Windows, EverySendPagesMainActionIsInSightWithoutScrolling)
{
    // The main button of each send page, by control name.
    const struct {
        Feature feature;
        const char* button;
    } pages[] = { { Feature::Sms, "btsend" }, { Feature::Mms, "LbSpeedButton3" }, { Feature::Fax, "LbSpeedButton3" },
        { Feature::Voice, "LbSpeedButton2" } };
    for (const QSize& screen : { QSize(800, 600), QSize(1366, 768) }) {
        for (const auto& p : pages) {
            present(p.feature, screen);
            auto* button = hub->window(p.feature)->findChild<QPushButton*>(QLatin1String(p.button));
            ASSERT_TRUE(button) << p.button;
            ASSERT_TRUE(button->isVisible()) << p.button;
            QRect r(button->mapTo(hub->form2, QPoint(0, 0)), button->size());
            // The button must lie inside the main window and inside every parent up to it. The
            // loop expects the main window to be one of the button's ancestors.
            EXPECT_TRUE(hub->form2->rect().contains(r)) << qPrintable(name(p.feature, screen));
            for (QWidget* parent = button->parentWidget(); parent != hub->form2; parent = parent->parentWidget())
                EXPECT_TRUE(QRect(parent->mapTo(hub->form2, QPoint(0, 0)), parent->size()).contains(r)) << qPrintable(
                    name(p.feature, screen)) << " " << p.button << " cut by " << qPrintable(describe(parent));
        }
    }
}

TEST_F(Windows, TabLeavesTheMessageTextAndTheNumberList)
{
    present(Feature::Sms, QSize(1366, 768));
    hub->find<TForm3>()->setMessageText(QStringLiteral("你好"));
    for (const char* control : { "txt", "mob" }) {
        QWidget* box = test::child<QWidget>(hub->find<TForm3>(), control);
        box->setFocus(Qt::TabFocusReason);
        // The key event carries "\t" as its text, so a box that accepted the Tab would insert it.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QApplication::sendEvent(box, &tab);
        EXPECT_NE(hub->form2->focusWidget(), box) << qPrintable(box->objectName());
    }
    // Neither box took a tab character: the message text is unchanged and the number list is still
    // empty.
    EXPECT_EQ(hub->find<TForm3>()->messageText(), QStringLiteral("你好"));
    EXPECT_TRUE(test::child<QPlainTextEdit>(hub->find<TForm3>(), "mob")->toPlainText().isEmpty());
}

TEST_F(Windows, CtrlTabPutsNoTabIntoAnyTextBox)
{
    for (const QString& f : allWindows()) {
        eachPage(f, QSize(1366, 768), [&](QWidget* top, const QString& where) {
            for (auto* box : top->findChildren<QPlainTextEdit*>()) {
                // Hidden and read-only boxes are skipped, because they take no typing.
                if (!box->isVisibleTo(top) || box->isReadOnly())
                    continue;
                // Tab must move the focus, and Ctrl+Tab must not put a tab character into the text
                // either.
                EXPECT_TRUE(box->tabChangesFocus()) << qPrintable(where) << " " << qPrintable(describe(box));
                const QString before = box->toPlainText();
                box->setFocus(Qt::TabFocusReason);
                QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier, QStringLiteral("\t"));
                QApplication::sendEvent(box, &ctrlTab);
                EXPECT_FALSE(box->toPlainText().contains(QLatin1Char('\t')))
                    << qPrintable(where) << " " << qPrintable(describe(box));
                // The text is put back, so a failure does not carry a tab character into later
                // pages.
                box->setPlainText(before);
            }
        });
    }
}

TEST_F(Windows, FeatureButtonsShowWhereTheFocusIs)
{
    present(Feature::Sms, QSize(1366, 768));
    QToolButton* button = test::child<QToolButton>(hub->form2, "Image5");
    // Another button takes the focus first, so the first picture shows Image5 without focus.
    test::child<QToolButton>(hub->form2, "Image30")->setFocus(Qt::TabFocusReason);
    const QImage without = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    const QImage with = button->grab().toImage();
    EXPECT_NE(with, without) << "a focused picture button looks different";
    // Frame buttons such as Image7 take no focus at all.
    EXPECT_EQ(child<QToolButton>(hub->form2, "Image7")->focusPolicy(), Qt::NoFocus)
        << "the frame's buttons are not tab stops";
}

TEST_F(Windows, RegistrationClosesOnEscapeAndRegistersOnEnter)
{
    present(Feature::Registration, QSize(800, 600));
    QWidget* form = hub->window(Feature::Registration);
    ASSERT_TRUE(form->isVisible());
    auto* uidField = form->findChild<QLineEdit*>(QStringLiteral("auid"));
    uidField->setFocus();
    // Enter on the empty form tries to register and draws a message.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(uidField, &enter);
    EXPECT_FALSE(dialogs.shown.isEmpty()) << "Enter registers: the empty form is refused with a message";
    QTest::keyClick(uidField, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Windows, DialogsCloseOnEscapeAndPressTheFocusedButtonOnEnter)
{
    // Each dialog-like window with the name of its close button.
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
        // Escape goes to the focused control, or to the window itself when nothing in it has
        // focus.
        QWidget* from = top->focusWidget() ? top->focusWidget() : top;
        QTest::keyClick(from, Qt::Key_Escape);
        EXPECT_FALSE(top->isVisible()) << "Escape closes feature " << int(d.feature);

        // Shown again because Escape hid it. top is reused, so the same widget must come back.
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
    // The saver records the text and answers Yes at once, so nothing reaches a store.
    hub->find<TForm10>()->setSaver([&](const QString& text, std::function<void(TForm10::Saved)> answer) {
        saved << text;
        answer(TForm10::Saved::Yes);
    });
    QWidget* top = present(Feature::AddPhrase, QSize(1366, 768));
    auto* memo = test::child<QPlainTextEdit>(hub->find<TForm10>(), "DBMemo1");
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("a"));
    // A plain Return inserts a line break and saves nothing.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("b"));
    EXPECT_TRUE(saved.isEmpty());
    // Ctrl+Return saves both lines as one text.
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(saved, QStringList { QStringLiteral("a\nb") });
    EXPECT_TRUE(top->isVisible()) << "the window stays for the next phrase";
}

namespace {

// Records every document it is asked to open and reports success; it never starts a program.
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
    // A temporary working folder is made the current directory, and the help.chm written into it
    // is what the second click opens.
    TempFolder working;
    const QString before = QDir::currentPath();
    QDir::setCurrent(working.path());
    QDir(folder.path()).mkpath("help");
    writeFile(folder.file("help/index.html"), "<html></html>"); // the guide as installed
    child<QToolButton>(hub->form2, "Image23")->click();
    writeFile(working.file("help.chm"), "ITSF");
    child<QToolButton>(hub->form2, "Image23")->click();
    // The directory is restored before the checks, so a failure does not leave it changed.
    QDir::setCurrent(before);
    // Without a help.chm, the installed guide opens; once the file exists, it opens by absolute
    // path.
    EXPECT_EQ(launcher.documents,
        (QStringList { folder.file("help/index.html"), QDir(working.path()).absoluteFilePath("help.chm") }));
}

TEST_F(Windows, FocusGoesToEachPagesFirstInputAfterLoginAndEverySwitch)
{
    // Right after login, the focus is on the SMS message text.
    EXPECT_EQ(hub->form2->focusWidget(), test::child<QPlainTextEdit>(hub->find<TForm3>(), "txt"))
        << "after the login: the message text";
    // Each bar button with the feature it opens. Ending on Image30 returns to the SMS page for the
    // last check.
    const struct {
        QToolButton* button;
        Feature feature;
    } switches[] = { { test::child<QToolButton>(hub->form2, "Image24"), Feature::Maintenance },
        { test::child<QToolButton>(hub->form2, "Image5"), Feature::Mms },
        { test::child<QToolButton>(hub->form2, "Image29"), Feature::Fax },
        { test::child<QToolButton>(hub->form2, "Image59"), Feature::Voice },
        { test::child<QToolButton>(hub->form2, "Image30"), Feature::Sms } };
    for (const auto& s : switches) {
        s.button->click();
        QWidget* focus = hub->form2->focusWidget();
        ASSERT_TRUE(focus) << int(s.feature);
        // The focus must be inside the page just opened, and in a box that takes typing.
        EXPECT_TRUE(hub->window(s.feature)->isAncestorOf(focus))
            << int(s.feature) << " " << qPrintable(describe(focus));
        const bool typed = qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
        EXPECT_TRUE(typed) << int(s.feature) << " " << qPrintable(describe(focus));
    }
    EXPECT_EQ(hub->form2->focusWidget(), test::child<QPlainTextEdit>(hub->find<TForm3>(), "txt"));
}

TEST_F(Windows, FeatureBarIsOneTabStopWithArrowKeysInside)
{
    present(Feature::Sms, QSize(1366, 768));
    TForm2* main = hub->form2;
    QList<QToolButton*> bar;
    for (const QString& name : main->shownButtonNames())
        bar << main->findChild<QToolButton*>(name);
    int stops = 0;
    // Exactly one bar button may take Tab focus, so the bar is a single Tab stop.
    for (QToolButton* b : bar)
        stops += (b->focusPolicy() & Qt::TabFocus) ? 1 : 0;
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(test::child<QToolButton>(main, "Image30")->focusPolicy() & Qt::TabFocus)
        << "the stop is the button of the page shown";

    test::child<QToolButton>(main, "Image30")->setFocus(Qt::TabFocusReason);
    // Right goes from Image30 to Image5. Two presses of Left then go back to Image30 and wrap
    // round to the last button.
    QTest::keyClick(test::child<QToolButton>(main, "Image30"), Qt::Key_Right);
    EXPECT_EQ(main->focusWidget(), test::child<QToolButton>(main, "Image5"));
    QTest::keyClick(test::child<QToolButton>(main, "Image5"), Qt::Key_Left);
    QTest::keyClick(test::child<QToolButton>(main, "Image30"), Qt::Key_Left);
    EXPECT_EQ(main->focusWidget(), bar.last()) << "the arrows go round";
    // Home returns to Image30, since the Right presses that follow start from it and reach Image5
    // and then Image29.
    QTest::keyClick(bar.last(), Qt::Key_Home);
    QTest::keyClick(test::child<QToolButton>(main, "Image30"), Qt::Key_Right);
    QTest::keyClick(test::child<QToolButton>(main, "Image5"), Qt::Key_Right);
    EXPECT_EQ(main->focusWidget(), test::child<QToolButton>(main, "Image29"));
    // Tab leaves the bar for the page; Shift+Tab comes back to the button last moved to.
    QTest::keyClick(test::child<QToolButton>(main, "Image29"), Qt::Key_Tab);
    // After Tab, the focus has left the bar.
    EXPECT_FALSE(bar.contains(qobject_cast<QToolButton*>(main->focusWidget())));
    QTest::keyClick(main->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(main->focusWidget(), test::child<QToolButton>(main, "Image29"));
    // Enter opens it, and the page's first field takes the focus.
    QTest::keyClick(test::child<QToolButton>(main, "Image29"), Qt::Key_Return);
    EXPECT_EQ(main->currentFeature(), hub->window(Feature::Fax));
    EXPECT_TRUE(hub->window(Feature::Fax)->isAncestorOf(main->focusWidget()));

    // Read-only counters are not Tab stops.
    for (const char* control : { "zf", "sendno", "hm" })
        EXPECT_FALSE(test::child<QLineEdit>(hub->find<TForm3>(), control)->focusPolicy() & Qt::TabFocus) << control;
}

TEST_F(Windows, KeysForTheFeaturesTheHelpAndLeaving)
{
    HelpLauncher launcher;
    TForm2* main = hub->form2;
    main->setLauncher(launcher);
    present(Feature::Sms, QSize(1366, 768));
    // The main window is made active so its shortcuts receive the key presses.
    main->activateWindow();
    QApplication::setActiveWindow(main);
    settle();
    // Ctrl+1 to Ctrl+9 in order. The loop runs from Ctrl+9 down so that every press changes the
    // page; Ctrl+1 alone would keep the SMS page already shown.
    const QList<Feature> order = { Feature::Sms, Feature::Mms, Feature::Fax, Feature::Voice, Feature::AddressBook,
        Feature::Records, Feature::Phrases, Feature::Replies, Feature::Maintenance };
    for (int i = order.size() - 1; i >= 0; --i) {
        QTest::keyClick(main->focusWidget(), Qt::Key(Qt::Key_1 + i), Qt::ControlModifier);
        EXPECT_EQ(main->currentFeature(), hub->window(order[i])) << "Ctrl+" << i + 1;
    }
    // The guide is installed so that F1 has a document to open.
    QDir(folder.path()).mkpath("help");
    writeFile(folder.file("help/index.html"), "<html></html>"); // the guide as installed
    QTest::keyClick(main->focusWidget(), Qt::Key_F1);
    EXPECT_EQ(launcher.documents.size(), 1) << "F1 opens the help";
    // Cancel is queued as the answer, so the quit question is refused and the window stays.
    dialogs.answers.enqueue(Dialogs::Answer::Cancel);
    QTest::keyClick(main->focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("真的要退出吗？")) << "Ctrl+Q leaves, after the question";
    EXPECT_TRUE(main->isVisible());
}

TEST_F(Windows, EachWindowsNumberFormatBoxLooksAsItsOtherBoxes)
{
    // The caption and icon each window's number-format message is expected to carry.
    const struct {
        Feature feature;
        QString caption;
        Dialogs::Icon icon;
    } windows[] = {
        { Feature::Sms, QGuiApplication::applicationDisplayName(), Dialogs::Icon::None },
        { Feature::Voice, QGuiApplication::applicationDisplayName(), Dialogs::Icon::Information },
        { Feature::Fax, QStringLiteral("提示"), Dialogs::Icon::Information },
    };
    for (const auto& w : windows) {
        present(w.feature, QSize(1366, 768));
        auto* entry = hub->window(w.feature)->findChild<QLineEdit*>(QStringLiteral("inmob"));
        ASSERT_TRUE(entry) << int(w.feature);
        entry->setText(QStringLiteral("123"));
        // Three digits are refused with the format message.
        QTest::keyClick(entry, Qt::Key_Return);
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("号码格式有误！"));
        EXPECT_EQ(dialogs.shown.last().caption, w.caption) << int(w.feature);
        EXPECT_EQ(dialogs.shown.last().icon, w.icon) << int(w.feature);
        // Cleared so the next window's check reads its own message.
        dialogs.shown.clear();
    }
}

TEST_F(Windows, SecondaryWindowsOpenCentredOverTheWindowTheyBelongTo)
{
    TForm2* main = hub->form2;
    main->restore();
    const QRect work = main->screen()->availableGeometry();
    // A known 680x520 placement inside the work area, so the secondary windows have a definite
    // centre to match.
    main->setGeometry(work.left() + 40, work.top() + 30, 680, 520);
    // Centred means the two frame centres differ by at most 4 pixels in Manhattan distance. A
    // difference of (3, 1) gives 4 and passes.
    auto centredOver = [](QWidget* window, QWidget* owner) {
        const QPoint d = window->frameGeometry().center() - owner->frameGeometry().center();
        return d.manhattanLength() <= 4;
    };
    // The import target is set before the import window is shown.
    hub->setImportTarget(ImportTarget::Sms);
    hub->showFeature(Feature::Import);
    EXPECT_TRUE(centredOver(hub->window(Feature::Import), main)) << "导入号码";
    hub->window(Feature::Import)->hide();
    hub->openProgress(ProgressKind::Fax, QStringLiteral("F1"), 1);
    EXPECT_TRUE(centredOver(hub->window(Feature::FaxProgress), main)) << "传真进度";
    hub->window(Feature::FaxProgress)->hide();
    hub->openProgress(ProgressKind::Voice, QStringLiteral("V1"), 1);
    EXPECT_TRUE(centredOver(hub->window(Feature::CallProgress), main)) << "呼叫进度";
    hub->window(Feature::CallProgress)->hide();

    // The login window is moved away from the main window, so the registration window has to
    // centre on the login window, not on the main window.
    hub->form1->show();
    hub->form1->move(work.left() + 200, work.top() + 150);
    child<QPushButton>(hub->form1, "LbSpeedButton1")->click();
    EXPECT_TRUE(centredOver(hub->window(Feature::Registration), hub->form1)) << "注册账号 over the login window";
}

namespace {

// The dark palette of a desktop theme (as qt6ct's "darker"), set before any window is made.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2f, 0x2f, 0x2f), base(0x3c, 0x3b, 0x37), button(0x42, 0x42, 0x45), text(Qt::white);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x48, 0x48, 0x48));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, text);
    p.setColor(QPalette::Light, QColor(0x97, 0x97, 0x97));
    p.setColor(QPalette::Midlight, QColor(0x5e, 0x5c, 0x64));
    p.setColor(QPalette::Mid, QColor(0x4a, 0x49, 0x49));
    p.setColor(QPalette::Dark, QColor(0x30, 0x2f, 0x2e));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x12, 0x60, 0x8a));
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xee));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    // Disabled text in the three text roles is a mid grey.
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

// The same pattern as LargeFontWindows: the palette is set before the base SetUp and restored
// after its teardown.
class DarkWindows : public Windows {
protected:
    void SetUp() override
    {
        m_saved = QApplication::palette();
        QApplication::setPalette(darkPalette());
        Windows::SetUp();
    }
    void TearDown() override
    {
        Windows::TearDown();
        QApplication::setPalette(m_saved);
    }

private:
    QPalette m_saved;
};

} // namespace

TEST_F(Windows, TextIsReadableUnderALightPalette)
{
    checkContrast(QSize(1366, 768));
}

TEST_F(LargeFontWindows, TextIsReadableUnderALightPalette)
{
    checkContrast(QSize(1366, 768));
}

TEST_F(DarkWindows, TextIsReadableUnderADarkPalette)
{
    checkContrast(QSize(1366, 768));
    // The frame follows the palette: no light strip above a dark body.
    const QImage frame = hub->form2->grab().toImage();
    for (QWidget* strip :
        { child<QWidget>(hub->form2, "Image3"), test::child<QToolButton>(hub->form2, "Image30")->parentWidget() }) {
        // The point sampled is 3 pixels in from the strip's right edge at half its height, in
        // main-window coordinates.
        const QPoint at = strip->mapTo(hub->form2, QPoint(strip->width() - 3, strip->height() / 2));
        EXPECT_LT(QColor(frame.pixel(at)).lightnessF(), 0.5) << qPrintable(strip->objectName());
    }
}

TEST_F(DarkWindows, TheSettingsWindowIsReadableUnderADarkPalette)
{
    const QStringList faults = settingsWindowFaults(*hub, QSize(1366, 768), true);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
}

TEST_F(DarkWindows, TextOverALightLoginPictureStaysReadable)
{
    // A light picture is saved and set as the login background with the client stopped, so the
    // login window is built with it when the client starts again.
    QImage light(360, 225, QImage::Format_RGB32);
    light.fill(QColor(0xf4, 0xf7, 0xfb));
    ASSERT_TRUE(light.save(folder.file("light.png")));
    stopClient();
    setSetting("ui", "loginbg", folder.file("light.png"));
    startClient();
    settle();
    const QStringList faults = lowContrastText(hub->form1);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
}

// A fixture without the guest login of Windows; its test logs in as alice itself.
class SendInSight : public ShellFixture { };

TEST_F(SendInSight, AnSmsSentAt1366x768ShowsSubmittedWithoutScrolling)
{
    startClient();
    login("alice", "secret99");
    ASSERT_TRUE(hub->form2->isVisible());
    hub->form2->setGeometry(QRect(0, 0, 1366, 768));
    settle();
    TForm3* sms = hub->find<TForm3>();
    sms->setMessageText(QStringLiteral("明天上午九点开会"));
    auto* inmob = test::child<QLineEdit>(sms, "inmob");
    QTest::keyClicks(inmob, QStringLiteral("13800138000"));
    QTest::keyClick(inmob, Qt::Key_Return);
    bool finished = false;
    // Connected before the click so the signal cannot be missed.
    QObject::connect(sms, &TForm3::sendFinished, [&] { finished = true; });
    test::child<QPushButton>(sms, "btsend")->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    settle();

    auto* sendlog = test::child<QPlainTextEdit>(sms, "sendlog");
    QTextBlock submitted;
    // The last line containing "提交成功" is kept.
    for (QTextBlock b = sendlog->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().contains(QStringLiteral("提交成功")))
            submitted = b;
    }
    ASSERT_TRUE(submitted.isValid()) << qPrintable(sendlog->toPlainText());
    // The log is wholly on the window, and the line is within the log's view.
    QRect logOnWindow(sendlog->mapTo(hub->form2, QPoint(0, 0)), sendlog->size());
    // Every parent of the log must contain it whole, the main window must contain it, and the
    // line's cursor rectangle must lie inside the log's viewport.
    for (QWidget* p = sendlog->parentWidget(); p != hub->form2; p = p->parentWidget())
        EXPECT_TRUE(QRect(p->mapTo(hub->form2, QPoint(0, 0)), p->size()).contains(logOnWindow))
            << qPrintable(describe(p));
    EXPECT_TRUE(hub->form2->rect().contains(logOnWindow));
    EXPECT_TRUE(sendlog->viewport()->rect().contains(sendlog->cursorRect(QTextCursor(submitted))));
    EXPECT_EQ(test::child<QLabel>(sms, "sendstatus")->text(), QStringLiteral("任务完成。"));
}

class RememberedLogin : public ShellFixture { };

TEST_F(RememberedLogin, PasswordBoxTakesTheFocusWhenTheUserIdIsRemembered)
{
    // With a remembered uid the password box takes the focus; with an empty one the uid box does.
    // The client is stopped between the two starts so the setting is read again.
    setSetting("login", "uid", "alice");
    startClient();
    EXPECT_EQ(hub->form1->focusWidget(), child<QLineEdit>(hub->form1, "pwd"));
    stopClient();
    setSetting("login", "uid", "");
    startClient();
    EXPECT_EQ(hub->form1->focusWidget(), child<QLineEdit>(hub->form1, "uid"));
}

TEST(MessageBoxes, CarryTheProgramsTitleIconAndAReadableWidth)
{
    // The display name and icon are saved and restored before the checks, so a failure does not
    // change them for later tests.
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
        // The zero-delay timer fires inside the modal loop of message(): it records the box on
        // screen and accepts it, which lets message() return. A failing ASSERT here leaves only
        // this lambda.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            seen.append({ box->windowTitle(), box->width(), !box->windowIcon().isNull() });
            box->accept();
        });
        // An empty caption falls back to the display name for the title, and "提示" is used as
        // given.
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
    // One fault of each kind: a long caption in a 20x10 button, and two buttons overlapping at x
    // 150–180, y 10–30. The plain text box keeps Tab, since tabChangesFocus is off by default, and
    // the line edit has no label or name for assistive technology.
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
    // 80x30 is enough for the one character of "under", so only "squeezed" is reported.
    EXPECT_FALSE(sizes.contains(QLatin1String("under"))) << qPrintable(sizes);
    const QString covered = coveredControls(&window).join(QLatin1Char('\n'));
    EXPECT_TRUE(covered.contains(QLatin1String("under")) && covered.contains(QLatin1String("over")))
        << qPrintable(covered);
    // The line edit overlaps nothing.
    EXPECT_FALSE(covered.contains(QLatin1String("last"))) << qPrintable(covered);
    const QString tabs = walkTabChain(&window).join(QLatin1Char('\n'));
    EXPECT_TRUE(tabs.contains(QLatin1String("stuck at QPlainTextEdit takesTabs"))) << qPrintable(tabs);
    const QString names = unnamedAccessibles(&window).join(QLatin1Char('\n'));
    EXPECT_TRUE(names.contains(QLatin1String("QLineEdit last"))) << qPrintable(names);
}

TEST(WindowChecks, FindTextTooFaintForItsBackground)
{
    QWidget window;
    window.setObjectName(QStringLiteral("faint"));
    window.resize(400, 200);
    // A light picture behind a label drawn in white: only the pixels tell.
    auto* picture = new QLabel(&window);
    QPixmap light(400, 60);
    light.fill(QColor(0xf4, 0xf7, 0xfb));
    picture->setPixmap(light);
    picture->setGeometry(0, 0, 400, 60);
    // The palette of the check box reports white text while the pixels behind it are light, so
    // only sampling the drawing can find it.
    auto* onPicture = new QCheckBox(QStringLiteral("记住密码"), &window);
    onPicture->setObjectName(QStringLiteral("onPicture"));
    QPalette white = onPicture->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    onPicture->setPalette(white);
    onPicture->setGeometry(10, 10, 120, 24);
    // A style sheet colour close to the window's.
    auto* grey = new QGroupBox(QStringLiteral("组别(右击操作)"), &window);
    grey->setObjectName(QStringLiteral("grey"));
    grey->setStyleSheet(QStringLiteral("QGroupBox{color:#c8c8c8;background:#d8d8d8;}"));
    grey->setGeometry(10, 70, 200, 60);
    // A label with default colours, which must not be reported.
    auto* readable = new QLabel(QStringLiteral("全选"), &window);
    readable->setObjectName(QStringLiteral("readable"));
    readable->setGeometry(220, 80, 80, 24);
    // A field whose palette puts grey text on a grey base.
    auto* field = new QLineEdit(QStringLiteral("12"), &window);
    field->setObjectName(QStringLiteral("field"));
    QPalette dull = field->palette();
    dull.setColor(QPalette::Text, QColor(0x70, 0x70, 0x70));
    dull.setColor(QPalette::Base, QColor(0x50, 0x50, 0x50));
    field->setPalette(dull);
    field->setGeometry(220, 140, 80, 24);
    window.show();
    settle();

    const QString faults = lowContrastText(&window).join(QLatin1Char('\n'));
    EXPECT_TRUE(faults.contains(QLatin1String("onPicture"))) << qPrintable(faults);
    EXPECT_TRUE(faults.contains(QLatin1String("grey"))) << qPrintable(faults);
    EXPECT_TRUE(faults.contains(QLatin1String("field"))) << qPrintable(faults);
    EXPECT_FALSE(faults.contains(QLatin1String("readable"))) << qPrintable(faults);
    // contrastRatio is checked against two known pairs: black on white gives 21, and a 0x76 grey
    // on white gives about 4.54.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}
