#include "common/backgroundjob.h"

#include "common/clock.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace tandrel {

bool Job::stopRequested() const
{
    return m_thread->state()->cancelled.load() || m_thread->isInterruptionRequested();
}

void Job::post(std::function<void()> fn) const
{
    if (stopRequested())
        return;
    // The delivery checks the flag again: a cancel may come between this post and its turn.
    std::shared_ptr<JobState> state = m_thread->state();
    emit m_thread->posted([fn = std::move(fn), state] {
        if (!state->cancelled.load())
            fn();
    });
}

bool Job::sleep(Clock& clock, int ms) const
{
    const int step = 50;
    for (int slept = 0; slept < ms; slept += step) {
        if (stopRequested())
            return false;
        clock.sleepMs(qMin(step, ms - slept));
    }
    return !stopRequested();
}

JobThread::JobThread(std::function<void(Job&)> work, std::shared_ptr<JobState> state, bool marksFinished)
    : m_work(std::move(work))
    , m_state(std::move(state))
    , m_marksFinished(marksFinished)
{ }

void JobThread::run()
{
    Job job;
    job.m_thread = this;
    m_work(job);
    m_work = nullptr; // what the work captured goes with the work
    // Set here, before the thread reads as ended, so that nobody sees an ended job still running.
    if (m_marksFinished)
        m_state->finished = true;
}

void JobHandle::cancel()
{
    if (m_state)
        m_state->cancelled = true;
    if (m_thread)
        m_thread->requestInterruption();
}

BackgroundJobs::~BackgroundJobs()
{
    shutdown();
}

JobHandle BackgroundJobs::start(QObject* receiver, std::function<void(Job&)> work, std::shared_ptr<JobState> state)
{
    static const int registered = qRegisterMetaType<std::function<void()>>("std::function<void()>");
    (void)registered;
    const bool ownState = !state;
    if (ownState)
        state = std::make_shared<JobState>();
    auto* thread = new JobThread(std::move(work), state, ownState);
    // Queued to the receiver's thread; Qt drops what is still queued when the receiver goes.
    QObject::connect(
        thread, &JobThread::posted, receiver, [](const std::function<void()>& fn) { fn(); }, Qt::QueuedConnection);
    // A job started without a result (start()) is finished when its work returns; run() marks
    // its own on handing the result over.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    {
        QMutexLocker lock(&m_mutex);
        m_threads.removeAll(QPointer<JobThread>());
        m_threads << QPointer<JobThread>(thread);
    }
    JobHandle handle;
    handle.m_thread = thread;
    handle.m_state = state;
    thread->start();
    return handle;
}

QList<QPointer<JobThread>> BackgroundJobs::alive() const
{
    QMutexLocker lock(&m_mutex);
    QList<QPointer<JobThread>> out;
    for (const auto& t : m_threads)
        if (t)
            out << t;
    return out;
}

int BackgroundJobs::running() const
{
    int n = 0;
    for (const auto& t : alive())
        if (t && t->isRunning())
            ++n;
    return n;
}

void BackgroundJobs::shutdown(int limitMs)
{
    const QList<QPointer<JobThread>> threads = alive();
    for (const auto& t : threads) {
        if (!t)
            continue;
        t->state()->cancelled = true;
        t->requestInterruption();
        QObject::disconnect(t, &JobThread::posted, nullptr, nullptr);
    }
    QDeadlineTimer deadline(limitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limitMs));
    for (const auto& t : threads) {
        if (t && t->wait(deadline))
            delete t.data();
        // else: still inside a call with its own time limit; left running, never deleted, and
        // kept in the list for the next shutdown
    }
    QMutexLocker lock(&m_mutex);
    m_threads.removeAll(QPointer<JobThread>());
}

} // namespace tandrel
