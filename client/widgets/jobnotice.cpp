/*
 * Times a job with the context's clock. When the job ends, it notifies through the context's
 * notifier only if the job lasted at least kLongMs and some window in the chain from the given
 * window's top level upward is hidden or minimised.
 */
#include "client/widgets/jobnotice.h"

#include "client/core/appcontext.h"

#include <QWidget>

namespace tandrel {

LongJobNotice::LongJobNotice(AppContext& context)
    : m_context(context)
{ }

void LongJobNotice::started()
{
    m_started = m_context.clock().now();
}

bool LongJobNotice::ended(const QWidget* window, const QString& title, const QString& text)
{
    const QDateTime began = m_started;
    // The start is cleared before any check, so each started pairs with a single ended, and a
    // second ended returns false.
    m_started = QDateTime();
    if (!began.isValid() || !window || began.msecsTo(m_context.clock().now()) < kLongMs)
        return false;
    // A dialog of the main window is out of sight with it.
    bool inSight = true;
    for (const QWidget* top = window->window(); top;
         top = top->parentWidget() ? top->parentWidget()->window() : nullptr)
        inSight = inSight && top->isVisible() && !top->isMinimized();
    if (inSight)
        return false;
    m_context.notifier().notify(title, text);
    return true;
}

} // namespace tandrel
