/*
 * Supplies the real clock, a function-local static built on first use, and a manual clock for
 * tests whose time moves only through sleepMs or advanceMs, locked so that other threads can read
 * it.
 */
#include "common/clock.h"

#include <QThread>

namespace tandrel {
namespace {
class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void sleepMs(int ms) override { QThread::msleep(ulong(ms)); }
};
} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
{ }

QDateTime ManualClock::now() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

void ManualClock::sleepMs(int ms)
{
    // Counted apart from the time, so tests can see the total sleep asked for.
    m_slept += ms;
    advanceMs(ms);
}

void ManualClock::advanceMs(qint64 ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_now = m_now.addMSecs(ms);
}

} // namespace tandrel
