#include "client/widgets/placement.h"

#include <QScreen>
#include <QWidget>

namespace tandrel {

void centreOver(QWidget* window, const QWidget* owner)
{
    if (!window || !owner)
        return;
    // A window never shown has no size of its own yet: the one its layout asks for.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    QRect frame(QPoint(0, 0), window->frameGeometry().size().expandedTo(window->size()));
    frame.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect work = screen->availableGeometry();
        frame.moveLeft(qBound(work.left(), frame.left(), qMax(work.left(), work.right() + 1 - frame.width())));
        frame.moveTop(qBound(work.top(), frame.top(), qMax(work.top(), work.bottom() + 1 - frame.height())));
    }
    window->move(frame.topLeft());
}

} // namespace tandrel
