/*
 * Filters mouse events on handle widgets to drag the top-level window of the given widget. A press
 * on an OnPress handle, or a drag-distance movement after a press on an AfterMove handle, calls
 * beginMove. beginMove first tries the window system's own move and otherwise records an offset so
 * later mouse moves place the window by hand. A release ends both the pending press and the drag.
 */
#include "client/widgets/framedrag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace tandrel {

FrameDrag::FrameDrag(QWidget* window)
    : QObject(window)
    , m_window(window)
{ }

void FrameDrag::addHandle(QWidget* handle, Start start)
{
    if (start == Start::AfterMove)
        m_afterMove << handle;
    handle->installEventFilter(this);
}

bool FrameDrag::beginMove(const QPoint& globalPos)
{
    if (m_starting)
        m_starting(globalPos);
    // Where windows cannot place themselves (Wayland) only the window system moves them.
    const bool placesItself = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    QWindow* handle = m_window->window()->windowHandle();
    // The system move is tried when no hold is set, or on Wayland even with one. Elsewhere with a
    // hold, or when the system move fails, the window is moved by hand so that hold can adjust
    // each position.
    if ((!m_hold || !placesItself) && handle && handle->startSystemMove())
        return true;
    m_dragging = true;
    // Pressing at (500, 300) on a frame at (400, 250) gives an offset of (100, 50), so each later
    // move puts the frame at the pointer minus (100, 50).
    m_offset = globalPos - m_window->window()->frameGeometry().topLeft();
    return true;
}

bool FrameDrag::eventFilter(QObject* watched, QEvent* event)
{
    const bool afterMove = m_afterMove.contains(static_cast<QWidget*>(watched));
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        if (afterMove) {
            m_pressed = true;
            m_pressPos = e->globalPosition().toPoint();
            break;
        }
        // beginMove always returns true, so an OnPress handle never receives its own left press.
        return beginMove(e->globalPosition().toPoint());
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_dragging) {
            const QPoint wanted = e->globalPosition().toPoint() - m_offset;
            m_window->window()->move(m_hold ? m_hold(wanted) : wanted);
            return true;
        }
        if (afterMove && m_pressed && (e->buttons() & Qt::LeftButton)
            && (e->globalPosition().toPoint() - m_pressPos).manhattanLength()
                >= QGuiApplication::styleHints()->startDragDistance()) {
            m_pressed = false;
            // The move begins from the original press point, so the window keeps the offset the
            // user grabbed it at.
            return beginMove(m_pressPos);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        m_dragging = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tandrel
