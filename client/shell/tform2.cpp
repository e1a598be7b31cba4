#include "client/shell/tform2.h"

#include "client/contacts/tform4.h"
#include "client/contacts/tform5.h"
#include "client/core/appcontext.h"
#include "client/fax/tf_fax.h"
#include "client/mms/tform14.h"
#include "client/shell/artwork.h"
#include "client/shell/launcher.h"
#include "client/shell/login.h"
#include "client/shell/mainframe.h"
#include "client/shell/tform1.h"
#include "client/shell/tform7.h"
#include "client/shell/trayicon.h"
#include "client/shell/windowhub.h"
#include "client/sms/tform3.h"
#include "client/sms/tform6.h"
#include "client/sms/tform8.h"
#include "client/voice/tform12.h"
#include "client/widgets/framedrag.h"
#include "client/widgets/named.h"
#include "common/logging.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace tandrel {
namespace {

const int EdgeWidth = 4;

QToolButton* frameButton(QWidget* parent, const char* name, FrameButton which, const QString& tip)
{
    // The frame's own buttons are for the mouse, as a title bar's are: Tab passes them by.
    auto* b = named(new QToolButton(parent), name, tip);
    b->setFocusPolicy(Qt::NoFocus);
    b->setProperty("frameButton", true);
    b->setIcon(frameButtonIcon(which));
    b->setIconSize(QSize(18, 18));
    b->setAutoRaise(true);
    b->setToolTip(tip);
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
    setMinimumSize(640, 480);
    resize(800, 600);
    setStyleSheet(
        QStringLiteral("#TForm2{background:#dfe6ee;}"
                       "#Image3{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #1f5fa8,stop:1 #3b82c8);}"
                       "#softname{color:white;font-size:13px;}"
                       "#buttonRow{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #f7f9fc,stop:1 #e4ebf3);"
                       "border-bottom:1px solid #c3cfdc;}"
                       "#buttonRow QToolButton{border:none;padding:2px 1px;color:#23384d;font-size:12px;}"
                       "#buttonRow QToolButton:hover{background:rgba(31,95,168,0.10);border-radius:6px;}"
                       "#buttonRow QToolButton:focus{border:1px dotted #1f5fa8;border-radius:6px;}"
                       "#Image1{background:#f39c12;border-radius:2px;}"
                       "#Image3 QToolButton:hover{background:rgba(255,255,255,0.2);}"
                       "#Panel1{background:#f4f7fb;}"));

    auto* layout = new QVBoxLayout(this);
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
    Image4->setPixmap(featureIcon(Artwork::Sms, 22).pixmap(22, 22));
    softname = new QLabel(Settings::defaultBanner(), Image3);
    softname->setObjectName(QStringLiteral("softname"));
    Image11 = new QWidget(Image3);
    Image11->setObjectName(QStringLiteral("Image11"));
    Image9 = frameButton(Image3, "Image9", FrameButton::Minimise, QStringLiteral("最小化"));
    Image10 = frameButton(Image3, "Image10", FrameButton::Maximise, QStringLiteral("最大化/还原"));
    Image7 = frameButton(Image3, "Image7", FrameButton::Close, QStringLiteral("关闭"));
    title->addWidget(Image4);
    title->addWidget(softname);
    title->addWidget(Image11, 1);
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
    Image30 = addFeatureButton(row, "Image30", int(Artwork::Sms), QStringLiteral("短信群发"));
    Image5 = addFeatureButton(row, "Image5", int(Artwork::Mms), QStringLiteral("彩信发送"));
    Image29 = addFeatureButton(row, "Image29", int(Artwork::Fax), QStringLiteral("传真发送"));
    Image59 = addFeatureButton(row, "Image59", int(Artwork::Voice), QStringLiteral("语音服务"));
    Image28 = addFeatureButton(row, "Image28", int(Artwork::Contacts), QStringLiteral("通讯录"));
    Image27 = addFeatureButton(row, "Image27", int(Artwork::Records), QStringLiteral("发送记录"));
    Image26 = addFeatureButton(row, "Image26", int(Artwork::Phrases), QStringLiteral("短语库"));
    Image25 = addFeatureButton(row, "Image25", int(Artwork::Replies), QStringLiteral("回复短信"));
    Image24 = addFeatureButton(row, "Image24", int(Artwork::Maintenance), QStringLiteral("系统维护"));
    Image23 = addFeatureButton(row, "Image23", int(Artwork::Help), QStringLiteral("帮助"));
    Image22 = addFeatureButton(row, "Image22", int(Artwork::Exit), QStringLiteral("退出"));
    buttons->addStretch(1);
    bt_chat = addFeatureButton(row, "bt_chat", int(Artwork::Chat), QStringLiteral("在线客服"));
    Image1 = new QLabel(row);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(row);
    m_marked = Image30;

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAttribute(Qt::WA_StyledBackground);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1, 1);

    for (QToolButton* button : { Image30, Image5, Image29, Image59, Image28, Image27, Image26, Image25, Image24 })
        connect(button, &QToolButton::clicked, this, [this, button] { showFeature(windowOf(button)); });
    connect(Image23, &QToolButton::clicked, this, &TForm2::openHelp);
    connect(Image22, &QToolButton::clicked, this, &TForm2::requestExit);
    connect(Image7, &QToolButton::clicked, this, &TForm2::requestExit);
    connect(Image10, &QToolButton::clicked, this, &TForm2::toggleSize);
    connect(Image9, &QToolButton::clicked, this, [this] { TrayIcon::toggleWindow(this); });
    connect(bt_chat, &QToolButton::clicked, this, &TForm2::startChat);

    auto* drag = new FrameDrag(this);
    for (QWidget* handle : { Image3, Image11, static_cast<QWidget*>(softname) })
        drag->addHandle(handle);
    // Installed after the drag, so double clicks are seen here first.
    for (QWidget* handle : { Image3, Image11, static_cast<QWidget*>(Image4), static_cast<QWidget*>(softname) })
        handle->installEventFilter(this);
}

QToolButton* TForm2::addFeatureButton(QWidget* row, const char* name, int artwork, const QString& caption)
{
    auto* b = new QToolButton(row);
    b->setText(caption);
    named(b, name);
    b->setIcon(featureIcon(Artwork(artwork), 40));
    b->setIconSize(QSize(40, 40));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setCursor(Qt::PointingHandCursor);
    static_cast<QHBoxLayout*>(row->layout())->addWidget(b);
    return b;
}

void TForm2::showFeature(QWidget* window)
{
    if (!window)
        return;
    if (window->parentWidget() != Panel1) {
        window->setParent(Panel1);
        window->setWindowFlags(Qt::Widget);
        Panel1->layout()->addWidget(window);
    }
    if (m_current && m_current != window)
        m_current->hide();
    m_current = window;
    window->show();
    window->raise();
    // The marker follows the window shown, however it was opened (a button, or another window
    // handing numbers or a phrase over).
    if (QToolButton* button = buttonOf(window)) {
        m_marked = button;
        placeMarker();
    }
}

// The feature buttons and the windows they open. The windows are created after this one, so the
// pairs are read when needed.
QList<std::pair<QToolButton*, QWidget*>> TForm2::featureButtons() const
{
    return { { Image30, m_hub.form3 }, { Image5, m_hub.form14 }, { Image29, m_hub.f_fax }, { Image59, m_hub.form12 },
        { Image28, m_hub.form4 }, { Image27, m_hub.form8 }, { Image26, m_hub.form5 }, { Image25, m_hub.form6 },
        { Image24, m_hub.form7 } };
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
    Image1->setGeometry(r.left() + 10, r.bottom() + 2, qMax(8, r.width() - 20), 4);
    Image1->raise();
}

void TForm2::showAfterLogin()
{
    m_loggedIn = true;
    bt_chat->setVisible(offersOnlineService(m_hub.form1 ? m_hub.form1->agentcode() : QString()));
    if (QScreen* s = screen())
        setGeometry(s->availableGeometry());
    show();
    raise();
    activateWindow();
    if (m_marked == Image30)
        showFeature(m_hub.form3);
    placeMarker();
}

void TForm2::setBanner(const QString& text)
{
    softname->setText(text);
}

void TForm2::toggleSize()
{
    QScreen* s = screen();
    if (!s)
        return;
    setGeometry(toggledFrame(geometry(), s->availableGeometry()));
}

bool TForm2::requestExit()
{
    // The text is kept whatever the answer.
    if (m_hub.form3)
        m_context.settings().write(
            QStringLiteral("config"), QStringLiteral("lasttxt"), lastTextForStorage(m_hub.form3->messageText()));
    if (!m_context.dialogs().confirm(QStringLiteral("真的要退出吗？"), QStringLiteral("确认")))
        return false;
    m_exiting = true;
    close();
    if (m_hub.form1)
        m_hub.form1->close();
    return true;
}

void TForm2::startChat()
{
    const QString program = chatProgramPath(m_context.programFolder());
    if (!QFile::exists(program))
        return;
    const QString typedUid = m_hub.form1 ? m_hub.form1->uid->text() : m_context.account().uid();
    const QString agentcode = m_hub.form1 ? m_hub.form1->agentcode() : QString();
    m_launcher->startProgram(
        program, chatArguments(m_context.endpoints().web, agentcode, typedUid), m_context.programFolder());
}

void TForm2::openHelp()
{
    const QString document = helpDocument(m_context.programFolder());
    if (!QFileInfo::exists(document))
        qCWarning(lcShell) << "no help beside the program:" << document;
    // The desktop's handler for the file (a browser for the guide) shows it.
    if (!m_launcher->openDocument(document))
        qCWarning(lcShell) << "no program opens" << document;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && (watched == Image3 || watched == Image11 || watched == Image4 || watched == softname)) {
        toggleSize();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

Qt::Edges TForm2::edgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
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
    if (event->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QWidget::mousePressEvent(event);
}

void TForm2::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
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
    placeMarker();
}

void TForm2::closeEvent(QCloseEvent* event)
{
    // Every way out goes through the question.
    if (m_exiting) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    requestExit();
}

} // namespace tandrel
