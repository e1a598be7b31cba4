/*
 * Lets a borderless window be moved by pressing the left button on any handle widget. The filter
 * first asks the window system to move the top-level window, and only if that is refused does it
 * track the drag itself: it keeps the press offset from the frame's corner and moves the window on
 * each mouse move until the button is released.
 */
#include "client/shell/framedrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace tandrel {

FrameDrag::FrameDrag(QWidget* window)
    : QObject(window)
    , m_window(window)
{ }

void FrameDrag::addHandle(QWidget* handle)
{
    handle->installEventFilter(this);
}

bool FrameDrag::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        QWindow* handle = m_window->window()->windowHandle();
        if (handle && handle->startSystemMove())
            return true;
        m_dragging = true;
        m_offset = e->globalPosition().toPoint() - m_window->window()->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            auto* e = static_cast<QMouseEvent*>(event);
            m_window->window()->move(e->globalPosition().toPoint() - m_offset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tandrel
