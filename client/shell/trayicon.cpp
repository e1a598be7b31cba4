#include "client/shell/trayicon.h"

#include "client/shell/artwork.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace tandrel {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
    , m_menu(new QMenu)
    , m_frames(trayFrames())
{
    toggleAction = m_menu->addAction(QStringLiteral("显示/隐藏(&G)"), this, &TrayIcon::toggleRequested);
    updateAction = m_menu->addAction(QStringLiteral("检查更新"), this, &TrayIcon::updateRequested);
    m_menu->addSeparator();
    exitAction = m_menu->addAction(QStringLiteral("退出(&X)"), this, &TrayIcon::exitRequested);

    m_icon = new QSystemTrayIcon(m_frames.value(0), this);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit toggleRequested();
    });
    // A click on the message brings the program to the front.
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::showRequested);
    m_timer = new QTimer(this);
    m_timer->setInterval(600);
    connect(m_timer, &QTimer::timeout, this, &TrayIcon::nextFrame);
}

TrayIcon::~TrayIcon()
{
    delete m_menu;
}

void TrayIcon::setHint(const QString& hint)
{
    m_icon->setToolTip(hint);
}

QString TrayIcon::hint() const
{
    return m_icon->toolTip();
}

void TrayIcon::show()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_icon->show();
}

void TrayIcon::setAttention(bool needed)
{
    if (needed) {
        if (!m_timer->isActive())
            m_timer->start();
        return;
    }
    m_timer->stop();
    m_frame = 0;
    m_icon->setIcon(m_frames.value(0));
}

bool TrayIcon::animating() const
{
    return m_timer->isActive();
}

void TrayIcon::notify(const QString& title, const QString& text)
{
    setAttention(true);
    if (m_icon->isVisible() && QSystemTrayIcon::supportsMessages())
        m_icon->showMessage(title, text, QSystemTrayIcon::Information);
}

void TrayIcon::nextFrame()
{
    if (m_frames.isEmpty())
        return;
    m_frame = (m_frame + 1) % m_frames.size();
    m_icon->setIcon(m_frames[m_frame]);
}

void TrayIcon::toggleWindow(QWidget* window)
{
    toggleWindow(window, QSystemTrayIcon::isSystemTrayAvailable());
}

void TrayIcon::toggleWindow(QWidget* window, bool trayAvailable)
{
    if (!window)
        return;
    if (window->isMinimized() || !window->isVisible()) {
        // The minimised flag goes before the window is mapped again, so that the window manager
        // never receives it iconic; a maximised window comes back maximised.
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
    } else if (trayAvailable) {
        // Off the screen and the task bar at once. Minimising first and hiding right after races
        // with the window manager, which may still iconify the window it maps again later.
        window->hide();
    } else {
        window->showMinimized();
    }
}

} // namespace tandrel
