/*
 * Builds the frameless main window shown after the login: a title strip with its own frame
 * buttons, a row of feature buttons from the hub's registry followed by help, exit and chat, a
 * panel that holds one feature window at a time, and a red line shown while the store server
 * cannot be reached. showFeature moves feature windows into Panel1, hides the previous one, puts
 * the marker under the matching button and focuses the first input. The window draws its own
 * frame: edge presses start a system resize, the title strip drags and toggles maximising on a
 * double click, and m_normal and m_maximised track the restored frame that loadFrame reads and
 * rememberFrame writes. Every close goes through requestExit's question.
 */
#include "client/shell/tform2.h"

#include "client/core/appcontext.h"
#include "client/core/spoolmover.h"
#include "client/shell/artwork.h"
#include "client/shell/launcher.h"
#include "client/shell/login.h"
#include "client/shell/mainframe.h"
#include "client/shell/tform1.h"
#include "client/shell/tform7.h"
#include "client/shell/trayicon.h"
#include "client/shell/windowhub.h"
#include "client/widgets/framedrag.h"
#include "client/widgets/named.h"
#include "client/widgets/readable.h"
#include "common/logging.h"

#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <optional>

namespace tandrel {
namespace {

// Pixels of the left, right and bottom margins that act as resize edges in edgesAt.
const int EdgeWidth = 4;

QIcon titleIcon(const QWidget* window, FrameButton which)
{
    // Drawn in the selection text colour so the icons read on the title strip.
    return frameButtonIcon(which, 18, window->palette().color(QPalette::HighlightedText));
}

QToolButton* frameButton(QWidget* parent, const char* name, FrameButton which, const QString& tip)
{
    // The frame's own buttons are for the mouse, as a title bar's are: Tab passes them by.
    auto* b = named(new QToolButton(parent), name, tip);
    b->setFocusPolicy(Qt::NoFocus);
    b->setProperty("frameButton", true);
    b->setIcon(titleIcon(parent, which));
    b->setIconSize(QSize(18, 18));
    b->setAutoRaise(true);
    b->setToolTip(tip);
    // Fixed at 30 by 26; btAbout lifts the maximum width afterwards to fit its text.
    b->setFixedSize(30, 26);
    return b;
}

} // namespace

TForm2::TForm2(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
    , m_launcher(&Launcher::system())
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("Tandrel"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    setMouseTracking(true);
    // The window can never be resized below 640 by 480.
    setMinimumSize(640, 480);
    resize(800, 600);
    // The frame buttons do not exist yet, so this first call only sets the style sheet.
    applyColours();

    auto* layout = new QVBoxLayout(this);
    // No top margin: the title strip touches the top edge, and only the other three sides resize.
    layout->setContentsMargins(EdgeWidth, 0, EdgeWidth, EdgeWidth);
    layout->setSpacing(0);

    // Title strip.
    Image3 = new QWidget(this);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setAttribute(Qt::WA_StyledBackground);
    Image3->setFixedHeight(34);
    auto* title = new QHBoxLayout(Image3);
    title->setContentsMargins(8, 0, 4, 0);
    title->setSpacing(6);
    Image4 = new QLabel(Image3);
    Image4->setObjectName(QStringLiteral("Image4"));
    Image4->setPixmap(featureIcon(Artwork::Bubble, 22).pixmap(22, 22));
    softname = new QLabel(Settings::defaultBanner(), Image3);
    softname->setObjectName(QStringLiteral("softname"));
    Image11 = new QWidget(Image3);
    Image11->setObjectName(QStringLiteral("Image11"));
    // The About box from the title strip, a frame button with the program's mark.
    btAbout = frameButton(Image3, "btAbout", FrameButton::Minimise, QStringLiteral("关于"));
    btAbout->setIcon(QIcon());
    btAbout->setText(QStringLiteral("关于"));
    btAbout->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The About button shows its text alone, as wide as the text plus 16 pixels.
    btAbout->setMinimumWidth(btAbout->fontMetrics().horizontalAdvance(btAbout->text()) + 16);
    btAbout->setMaximumWidth(QWIDGETSIZE_MAX);
    Image9 = frameButton(Image3, "Image9", FrameButton::Minimise, QStringLiteral("最小化"));
    Image10 = frameButton(Image3, "Image10", FrameButton::Maximise, QStringLiteral("最大化/还原"));
    Image7 = frameButton(Image3, "Image7", FrameButton::Close, QStringLiteral("关闭"));
    title->addWidget(Image4);
    title->addWidget(softname);
    title->addWidget(Image11, 1);
    title->addWidget(btAbout);
    title->addWidget(Image9);
    title->addWidget(Image10);
    title->addWidget(Image7);
    layout->addWidget(Image3);

    // Feature buttons.
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("buttonRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setFixedHeight(82);
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(4, 4, 4, 8);
    buttons->setSpacing(1);
    // The registered windows' buttons (the shell's maintenance among them), then help and exit.
    for (const FeatureWindow& feature : hub.registry().buttons()) {
        const FeatureButton& button = *feature.button;
        m_featureButtons << std::make_pair(
            addFeatureButton(row, button.name, button.icon ? button.icon(40) : QIcon(), button.caption), feature.id);
    }
    Image23 = addFeatureButton(row, QStringLiteral("Image23"), featureIcon(Artwork::Help, 40), QStringLiteral("帮助"));
    Image22 = addFeatureButton(row, QStringLiteral("Image22"), featureIcon(Artwork::Exit, 40), QStringLiteral("退出"));
    // The stretch pushes the chat button to the right end of the row.
    buttons->addStretch(1);
    bt_chat
        = addFeatureButton(row, QStringLiteral("bt_chat"), featureIcon(Artwork::Chat, 40), QStringLiteral("在线客服"));
    // Image1 is the marker bar that placeMarker puts under the marked button.
    Image1 = new QLabel(row);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(row);
    // The first feature's button stands marked until another window is shown.
    m_marked = m_featureButtons.isEmpty() ? nullptr : m_featureButtons.first().first;

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAttribute(Qt::WA_StyledBackground);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1, 1);

    storeStatus = new QLabel(this);
    storeStatus->setObjectName(QStringLiteral("storeStatus"));
    storeStatus->setStyleSheet(QStringLiteral("QLabel { color: #b00000; padding: 2px 6px; }"));
    layout->addWidget(storeStatus);
    // The line is hidden while the server is reachable and follows every change the spool mover
    // reports.
    auto showStoreStatus = [this](bool reachable) {
        storeStatus->setText(storeStatusLine(reachable));
        storeStatus->setVisible(!reachable);
    };
    showStoreStatus(m_context.spoolMover().serverReachable());
    connect(&m_context.spoolMover(), &SpoolMover::serverReachableChanged, this, showStoreStatus);

    for (const auto& [button, id] : m_featureButtons) {
        QToolButton* b = button;
        // The window is looked up at click time, since the feature windows are created after this
        // one.
        connect(b, &QToolButton::clicked, this, [this, b] { showFeature(windowOf(b)); });
    }
    connect(Image23, &QToolButton::clicked, this, &TForm2::openHelp);
    connect(btAbout, &QToolButton::clicked, this, &TForm2::showAbout);
    connect(Image22, &QToolButton::clicked, this, &TForm2::requestExit);
    // The exit button and the close box both ask the question in requestExit.
    connect(Image7, &QToolButton::clicked, this, &TForm2::requestExit);
    connect(Image10, &QToolButton::clicked, this, &TForm2::toggleSize);
    // Minimising goes through the tray's toggle rather than a plain minimise.
    connect(Image9, &QToolButton::clicked, this, [this] { TrayIcon::toggleWindow(this); });
    connect(bt_chat, &QToolButton::clicked, this, &TForm2::startChat);

    // The title strip moves the window once the pressed mouse moves, so that a double click
    // reaches it; a maximised window comes out under the pointer, and the work area holds it.
    auto* drag = new FrameDrag(this);
    for (QWidget* handle : { Image3, Image11, static_cast<QWidget*>(softname) })
        drag->addHandle(handle, FrameDrag::Start::AfterMove);
    drag->setMoveStarting([this](const QPoint& pointer) {
        // Only a maximised window is restored when a drag starts; the restored frame is placed
        // under the pointer.
        if (!m_maximised)
            return;
        const QRect frame = restoredUnderPointer(geometry(), restoredFrame(m_normal, workArea()).size(), pointer);
        showMaximised(false);
        setGeometry(frame);
    });
    // Every dragged position is passed through heldOnWorkArea with the window's size.
    drag->setHold([this](const QPoint& wanted) { return heldOnWorkArea(wanted, size(), workArea()); });
    // The title parts are filtered so eventFilter sees their double clicks.
    for (QWidget* handle : { Image3, Image11, static_cast<QWidget*>(Image4), static_cast<QWidget*>(softname) })
        handle->installEventFilter(this);

    // The feature bar is one Tab stop: the arrow keys move along it, Enter and Space press.
    for (QToolButton* button : barButtons()) {
        button->setProperty("arrowKeys", true);
        button->installEventFilter(this);
    }
    // The Tab stop is the marked feature button, or help when there are no features.
    setBarStop(m_marked ? m_marked : Image23);
    // Keys: each feature's own (Ctrl+1 to Ctrl+9), F1 for the help, Ctrl+Q to leave.
    for (const auto& [button, id] : m_featureButtons) {
        const FeatureWindow* feature = hub.registry().find(id);
        const QKeySequence keys = feature ? feature->button->shortcut : QKeySequence();
        // Features without a key sequence get no shortcut and keep their plain tooltip.
        if (keys.isEmpty())
            continue;
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
        button->setToolTip(
            button->text() + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, &TForm2::openHelp);
    Image23->setToolTip(Image23->text() + QStringLiteral(" (F1)"));
    connect(new QShortcut(QKeySequence(Qt::Key_F12), this), &QShortcut::activated, this, &TForm2::showAbout);
    btAbout->setToolTip(btAbout->text() + QStringLiteral(" (F12)"));
    const QKeySequence quit(QKeyCombination(Qt::ControlModifier, Qt::Key_Q));
    connect(new QShortcut(quit, this), &QShortcut::activated, this, &TForm2::requestExit);
    Image22->setToolTip(
        Image22->text() + QStringLiteral(" (") + quit.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    // The frame is saved as the application quits; rememberFrame does nothing before a login.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TForm2::rememberFrame);
}

void TForm2::applyColours()
{
    // Every colour comes from the palette, so that a dark desktop gets a dark frame: the title strip
    // in the selection colours (deepened where its text would not stand out enough), the feature
    // bar as buttons, the panel as the window.
    const QColor titleText = palette().color(QPalette::HighlightedText);
    // backgroundFor gets the title text colour and the highlight colour and returns the strip's
    // background.
    const QColor title = backgroundFor(titleText, palette().color(QPalette::Highlight));
    setStyleSheet(QStringLiteral("#TForm2{background:palette(window);}"
                                 "#Image3{background:%1;}"
                                 "#softname{color:%2;}"
                                 "#btAbout{color:%2;}"
                                 "#buttonRow{background:palette(button);border-bottom:1px solid palette(mid);}"
                                 "#buttonRow QToolButton{border:none;padding:2px 1px;color:palette(button-text);}"
                                 "#buttonRow QToolButton:hover{background:palette(midlight);border-radius:6px;}"
                                 "#buttonRow QToolButton:focus{border:1px dotted palette(button-text);"
                                 "border-radius:6px;}"
                                 "#Image1{background:palette(highlight);border-radius:2px;}"
                                 "#Image3 QToolButton:hover{background:palette(dark);}"
                                 "#Panel1{background:palette(window);}")
                      .arg(title.name(), titleText.name()));
    // On later calls the frame icons are redrawn in the new colours; Image10's icon is redrawn
    // through showMaximised.
    if (Image10) {
        Image9->setIcon(titleIcon(this, FrameButton::Minimise));
        Image7->setIcon(titleIcon(this, FrameButton::Close));
        showMaximised(m_maximised);
    }
}

void TForm2::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The desktop changed its colours: the frame follows.
    if (event->type() == QEvent::PaletteChange && !m_applyingColours) {
        m_applyingColours = true;
        applyColours();
        m_applyingColours = false;
    }
}

QList<QToolButton*> TForm2::allBarButtons() const
{
    QList<QToolButton*> all;
    for (const auto& [button, id] : m_featureButtons)
        all << button;
    // The order here is the bar's order: features, help, exit, chat.
    return all << Image23 << Image22 << bt_chat;
}

QList<QToolButton*> TForm2::barButtons() const
{
    QList<QToolButton*> shown;
    for (QToolButton* b : allBarButtons()) {
        // isHidden counts a button hidden by the code even before the window is shown, so a hidden
        // chat button is skipped by the arrow keys.
        if (!b->isHidden())
            shown << b;
    }
    return shown;
}

QString TForm2::markedButtonName() const
{
    return m_marked ? m_marked->objectName() : QString();
}

QStringList TForm2::shownButtonNames() const
{
    QStringList names;
    for (QToolButton* b : barButtons())
        names << b->objectName();
    return names;
}

QToolButton* TForm2::button(const QString& name) const
{
    for (QToolButton* b : allBarButtons()) {
        if (b->objectName() == name)
            return b;
    }
    return nullptr;
}

void TForm2::setBarStop(QToolButton* stop)
{
    // Exactly one button takes Tab focus; the rest take focus only on a click, so Tab treats the
    // bar as one stop.
    for (QToolButton* b : allBarButtons())
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TForm2::barKey(QToolButton* button, QKeyEvent* event)
{
    const QList<QToolButton*> bar = barButtons();
    const int at = bar.indexOf(button);
    // Keys with Ctrl or Alt, and buttons not on the shown bar, are left to their normal handling.
    if (at < 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    int to = at;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // The moves wrap: on a bar of five buttons, Left on the first gives (0 + 5 - 1) % 5 = 4,
        // the last.
        to = (at + bar.size() - 1) % bar.size();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        to = (at + 1) % bar.size();
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = bar.size() - 1;
        break;
    case Qt::Key_Return:
    // Space is not handled here, so it reaches the button as usual.
    case Qt::Key_Enter:
        button->click();
        return true;
    default:
        return false;
    }
    setBarStop(bar[to]);
    bar[to]->setFocus(Qt::TabFocusReason);
    return true;
}

void TForm2::focusFirstInput(QWidget* window)
{
    QWidget* firstControl = nullptr;
    QWidget* top = window->window();
    // The focus chain is walked from the top-level window, keeping only widgets inside window that
    // are visible, enabled and reached by Tab.
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (!window->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        bool typed = false;
        if (auto* line = qobject_cast<QLineEdit*>(w))
            typed = !line->isReadOnly();
        else if (auto* text = qobject_cast<QPlainTextEdit*>(w))
            typed = !text->isReadOnly();
        else if (auto* rich = qobject_cast<QTextEdit*>(w))
            typed = !rich->isReadOnly();
        else
            typed = qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w);
        if (typed) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Without any input the first other control found gets the focus.
        if (!firstControl)
            firstControl = w;
    }
    if (firstControl)
        firstControl->setFocus(Qt::OtherFocusReason);
}

QToolButton* TForm2::addFeatureButton(QWidget* row, const QString& name, const QIcon& icon, const QString& caption)
{
    auto* b = new QToolButton(row);
    b->setText(caption);
    // The object name is converted to Latin-1 for named().
    named(b, name.toLatin1().constData());
    b->setIcon(icon);
    b->setIconSize(QSize(40, 40));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setCursor(Qt::PointingHandCursor);
    // Added after the buttons already in the row, so each call's button joins its right end.
    static_cast<QHBoxLayout*>(row->layout())->addWidget(b);
    return b;
}

void TForm2::showFeature(QWidget* window)
{
    if (!window)
        return;
    // A window is moved into the panel only on its first showing; Qt::Widget makes it a child
    // instead of a window.
    if (window->parentWidget() != Panel1) {
        window->setParent(Panel1);
        window->setWindowFlags(Qt::Widget);
        Panel1->layout()->addWidget(window);
    }
    // Only one feature window is visible in the panel at a time.
    if (m_current && m_current != window)
        m_current->hide();
    m_current = window;
    window->show();
    window->raise();
    // The marker follows the window shown, however it was opened (a button, or another window
    // handing numbers or a phrase over).
    if (QToolButton* button = buttonOf(window)) {
        m_marked = button;
        setBarStop(button);
        placeMarker();
    }
    focusFirstInput(window);
}

// The feature buttons and the windows they open. The windows are created after this one, so the
// pairs are read when needed.
QList<std::pair<QToolButton*, QWidget*>> TForm2::featureButtons() const
{
    QList<std::pair<QToolButton*, QWidget*>> out;
    for (const auto& [button, id] : m_featureButtons)
        out << std::make_pair(button, m_hub.window(id));
    return out;
}

QWidget* TForm2::windowOf(QToolButton* button) const
{
    for (const auto& [b, window] : featureButtons()) {
        if (b == button)
            return window;
    }
    return nullptr;
}

QToolButton* TForm2::buttonOf(QWidget* window) const
{
    for (const auto& [button, w] : featureButtons()) {
        if (w == window)
            return button;
    }
    return nullptr;
}

void TForm2::placeMarker()
{
    if (!m_marked)
        return;
    const QRect r = m_marked->geometry();
    // The bar is inset 10 pixels each side and 2 pixels below the button, 4 high and at least 8
    // wide: a 60-pixel button at x 100 gives a bar at x 110, 40 wide.
    Image1->setGeometry(r.left() + 10, r.bottom() + 2, qMax(8, r.width() - 20), 4);
    Image1->raise();
}

void TForm2::showAfterLogin()
{
    m_loggedIn = true;
    // The chat button is shown only when offersOnlineService accepts the agent code; without a
    // login window the code is empty.
    bt_chat->setVisible(offersOnlineService(m_hub.form1 ? m_hub.form1->agentcode() : QString()));
    // The frame of the last run; the first run fills the work area.
    loadFrame();
    show();
    raise();
    activateWindow();
    // If the first feature is still marked its window is opened; otherwise the current window gets
    // the focus back.
    if (!m_featureButtons.isEmpty() && m_marked == m_featureButtons.first().first)
        showFeature(windowOf(m_marked));
    else if (m_current)
        focusFirstInput(m_current);
    placeMarker();
}

void TForm2::setBanner(const QString& text)
{
    softname->setText(text);
}

QRect TForm2::workArea() const
{
    const QScreen* s = screen();
    // Without a screen the work area is taken as 800 by 600 at the origin.
    return s ? s->availableGeometry() : QRect(0, 0, 800, 600);
}

void TForm2::toggleSize()
{
    if (m_maximised)
        restore();
    else
        maximise();
}

void TForm2::maximise()
{
    // A frame in hand becomes the normal one: the window goes back to it.
    if (isVisible() && !m_maximised)
        m_normal = geometry();
    showMaximised(true);
    setGeometry(workArea());
}

void TForm2::restore()
{
    showMaximised(false);
    // The restored geometry comes from restoredFrame, given m_normal and the work area.
    setGeometry(restoredFrame(m_normal, workArea()));
}

void TForm2::showMaximised(bool maximised)
{
    m_maximised = maximised;
    Image10->setIcon(titleIcon(Image3, maximised ? FrameButton::Restore : FrameButton::Maximise));
    Image10->setToolTip(maximised ? QStringLiteral("还原") : QStringLiteral("最大化"));
}

void TForm2::frameChanged()
{
    // Changes while hidden, such as loadFrame's before show(), leave the saved frame alone.
    if (!isVisible())
        return;
    if (m_maximised && geometry() != workArea())
        showMaximised(false); // resized or moved by its edges: no longer maximised
    // Called on every move and resize, so m_normal follows the restored frame as the user shapes
    // it.
    if (!m_maximised)
        m_normal = geometry();
}

namespace {

const QString FrameSection = QStringLiteral("mainwindow");

} // namespace

void TForm2::loadFrame()
{
    const Settings& settings = m_context.settings();
    auto number = [&](const char* key) {
        bool ok = false;
        // A missing or non-numeric value gives nullopt; all four are needed for m_normal to be
        // replaced.
        const int value = settings.read(FrameSection, QLatin1String(key)).toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    };
    const auto left = number("left"), top = number("top"), width = number("width"), height = number("height");
    if (left && top && width && height)
        m_normal = QRect(*left, *top, *width, *height);
    // Only "0" restores; a missing key or any other value maximises.
    if (settings.read(FrameSection, QStringLiteral("maximized"), QStringLiteral("1")) == QLatin1String("0"))
        restore();
    else
        maximise();
}

void TForm2::rememberFrame()
{
    // Before a login nothing is written, so the frame from an earlier run is kept.
    if (!m_loggedIn)
        return;
    const Settings& settings = m_context.settings();
    // An invalid m_normal, as after a run that only ever maximised, leaves the stored numbers as
    // they were.
    if (m_normal.isValid()) {
        settings.write(FrameSection, QStringLiteral("left"), QString::number(m_normal.left()));
        settings.write(FrameSection, QStringLiteral("top"), QString::number(m_normal.top()));
        settings.write(FrameSection, QStringLiteral("width"), QString::number(m_normal.width()));
        settings.write(FrameSection, QStringLiteral("height"), QString::number(m_normal.height()));
    }
    settings.write(FrameSection, QStringLiteral("maximized"), m_maximised ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TForm2::requestExit()
{
    // What the windows keep across runs is kept whatever the answer.
    m_hub.leaving();
    if (!m_context.dialogs().confirm(QStringLiteral("真的要退出吗？"), QStringLiteral("确认")))
        return false;
    // Set before close() so closeEvent accepts this time.
    m_exiting = true;
    rememberFrame();
    close();
    // Closing the login window quits the program.
    if (m_hub.form1)
        m_hub.form1->close();
    return true;
}

void TForm2::startChat()
{
    const QString program = chatProgramPath(m_context.programFolder());
    // The chat program is a separate one that not every install has: the user learns why the
    // button did nothing.
    if (!QFile::exists(program)) {
        m_context.dialogs().info(QStringLiteral("未找到在线客服程序：") + QDir::toNativeSeparators(program));
        return;
    }
    const QString typedUid = m_hub.form1 ? m_hub.form1->typedUid() : m_context.account().uid();
    const QString agentcode = m_hub.form1 ? m_hub.form1->agentcode() : QString();
    if (!m_launcher->startProgram(
            program, chatArguments(m_context.endpoints().web, agentcode, typedUid), m_context.programFolder()))
        m_context.dialogs().info(QStringLiteral("无法启动在线客服程序：") + QDir::toNativeSeparators(program));
}

void TForm2::openHelp()
{
    const QString document = helpDocument(m_context.programFolder());
    if (!QFileInfo::exists(document)) {
        qCWarning(lcShell) << "no help beside the program:" << document;
        m_context.dialogs().info(QStringLiteral("未找到帮助文件：") + QDir::toNativeSeparators(document));
        return;
    }
    // The desktop's handler for the file (a browser for the guide) shows it; without one the user
    // learns where the guide is.
    QPointer<TForm2> self(this);
    m_launcher->tryOpenDocument(document, [self, document] {
        qCWarning(lcShell) << "no program opens" << document;
        if (self)
            self->m_context.dialogs().info(helpNotOpenedText(document));
    });
}

void TForm2::showAbout()
{
    m_context.dialogs().message(
        aboutText(), QStringLiteral("关于 Tandrel"), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    // Focus reaching any bar button makes it the Tab stop; keys it handles are consumed.
    if (auto* button = qobject_cast<QToolButton*>(watched); button && button->property("arrowKeys").toBool()) {
        if (event->type() == QEvent::FocusIn)
            setBarStop(button);
        else if (event->type() == QEvent::KeyPress && barKey(button, static_cast<QKeyEvent*>(event)))
            return true;
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonDblClick
        && (watched == Image3 || watched == Image11 || watched == Image4 || watched == softname)) {
        // A double click on the title strip toggles the size and is consumed.
        toggleSize();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

Qt::Edges TForm2::edgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    // There is no top edge: the top of the window is the title strip, which drags.
    if (pos.x() < EdgeWidth)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - EdgeWidth)
        edges |= Qt::RightEdge;
    if (pos.y() >= height() - EdgeWidth)
        edges |= Qt::BottomEdge;
    // Only the bottom-right corner resizes both ways; the bottom-left one resizes downwards.
    if ((edges & Qt::LeftEdge) && (edges & Qt::BottomEdge))
        edges = Qt::BottomEdge;
    return edges;
}

void TForm2::mousePressEvent(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // The window system carries out the resize; without a native window handle the press goes on
    // as usual.
    if (event->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QWidget::mousePressEvent(event);
}

void TForm2::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // The cursor shows the direction a press at this point would resize.
    if (edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges & Qt::BottomEdge)
        setCursor(Qt::SizeVerCursor);
    else if (edges)
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void TForm2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Buttons move with the layout, so the marker is placed again.
    placeMarker();
    frameChanged();
}

void TForm2::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    frameChanged();
}

void TForm2::closeEvent(QCloseEvent* event)
{
    // Every way out goes through the question.
    if (m_exiting) {
        QWidget::closeEvent(event);
        return;
    }
    // The close is refused here; if the user confirms, requestExit sets m_exiting and calls
    // close() again, which then goes through.
    event->ignore();
    requestExit();
}

} // namespace tandrel
