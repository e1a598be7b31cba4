#pragma once
// The background threads of a run (notice loaders, the update check). Each frees itself when it
// ends; at the end of the run they are asked to stop and given a short while to do so, and what
// they would still hand over is dropped.
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>

namespace tandrel {

class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts a thread that deletes itself when it has finished.
    void start(QThread* thread);
    // Threads started and not finished yet.
    int running() const;
    // Asks every thread to stop, cuts them off from their receivers and waits up to the limit
    // in total. A thread still inside a request after that is left to end on its own.
    void shutdown(int limitMs = 2000);

private:
    QList<QPointer<QThread>> alive() const;

    mutable QMutex m_mutex;
    QList<QPointer<QThread>> m_threads;
};

// Sleeps in small steps on the clock, so that a stop request is noticed. False when asked to stop.
class Clock;
bool sleepUnlessInterrupted(Clock& clock, int ms);

} // namespace tandrel
