#pragma once
// Time as the program sees it. Jobs that pause or stamp take a Clock so that tests can drive time
// instead of waiting for it.
#include <QDateTime>
#include <atomic>
#include <mutex>

namespace tandrel {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual void sleepMs(int ms) = 0;

    // The real clock, shared by the whole program.
    static Clock& system();
};

// A clock that only moves when told to: sleeping advances it at once.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    QDateTime now() const override;
    void sleepMs(int ms) override;
    void advanceMs(qint64 ms);
    qint64 sleptMs() const { return m_slept.load(); }

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
    std::atomic<qint64> m_slept { 0 };
};

} // namespace tandrel
