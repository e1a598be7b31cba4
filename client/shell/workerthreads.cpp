#include "client/shell/workerthreads.h"

#include "common/clock.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace tandrel {

WorkerThreads::~WorkerThreads()
{
    shutdown();
}

void WorkerThreads::start(QThread* thread)
{
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    {
        QMutexLocker lock(&m_mutex);
        m_threads.removeAll(QPointer<QThread>());
        m_threads << QPointer<QThread>(thread);
    }
    thread->start();
}

QList<QPointer<QThread>> WorkerThreads::alive() const
{
    QMutexLocker lock(&m_mutex);
    QList<QPointer<QThread>> out;
    for (const auto& t : m_threads)
        if (t)
            out << t;
    return out;
}

int WorkerThreads::running() const
{
    int n = 0;
    for (const auto& t : alive())
        if (t && t->isRunning())
            ++n;
    return n;
}

void WorkerThreads::shutdown(int limitMs)
{
    const QList<QPointer<QThread>> threads = alive();
    for (const auto& t : threads) {
        if (!t)
            continue;
        t->requestInterruption();
        // Whatever it would still report has nobody left to go to.
        QObject::disconnect(t, nullptr, nullptr, nullptr);
    }
    QDeadlineTimer deadline(limitMs);
    for (const auto& t : threads) {
        if (!t)
            continue;
        if (t->wait(deadline))
            delete t.data();
        // else: still inside a request with its own time limit; it is left running and never
        // deleted, so nothing it touches goes away under it.
    }
    QMutexLocker lock(&m_mutex);
    m_threads.clear();
}

bool sleepUnlessInterrupted(Clock& clock, int ms)
{
    QThread* self = QThread::currentThread();
    const int step = 100;
    for (int slept = 0; slept < ms; slept += step) {
        if (self->isInterruptionRequested())
            return false;
        clock.sleepMs(qMin(step, ms - slept));
    }
    return !self->isInterruptionRequested();
}

} // namespace tandrel
