#pragma once
// The one way both programs do work off the user-interface thread. A job is plain C++ (no widgets)
// run on a worker thread of its own; what it has to say goes back to a receiver object on that
// object's thread through queued calls, and nothing reaches a receiver that is gone or a job that
// was cancelled. One BackgroundJobs object per program owns every job of the run.
//
//     m_login = context.jobs().run<LoginResult>(this,
//         [session, uid, pwd](Job&) { return session.login(uid, pwd); },   // worker thread
//         [this](const LoginResult& result) { showOutcome(result); });    // this window's thread
//
// Cancelling (or the end of the run) requests interruption of the worker thread: a request of
// common/http.h in flight ends at once as no answer, and Job::stopRequested() turns true.
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace tandrel {

class Clock;

// What a job's starter and the job share.
struct JobState {
    std::atomic<bool> cancelled { false };
    std::atomic<bool> finished { false }; // the work has returned, or its result has been handed over
};

// What a running job sees of itself.
class Job {
public:
    // True once the job was cancelled or the program is ending.
    bool stopRequested() const;
    // Hands `fn` to the receiver's thread, where it runs unless the receiver is gone or the job
    // has been cancelled by then. Capture values, not references to the worker's locals.
    void post(std::function<void()> fn) const;
    // Sleeps in small steps on the clock; false when asked to stop meanwhile.
    bool sleep(Clock& clock, int ms) const;

private:
    friend class JobThread;
    Job() = default;
    class JobThread* m_thread = nullptr;
};

class JobThread : public QThread {
    Q_OBJECT
public:
    // marksFinished: the job is finished when its work returns (no result to hand over).
    JobThread(std::function<void(Job&)> work, std::shared_ptr<JobState> state, bool marksFinished);
    const std::shared_ptr<JobState>& state() const { return m_state; }

signals:
    void posted(const std::function<void()>& fn);

protected:
    void run() override;

private:
    std::function<void(Job&)> m_work;
    std::shared_ptr<JobState> m_state;
    bool m_marksFinished;
};

// A started job, as its starter keeps it. Copies refer to the same job; an empty handle refers to
// none. Dropping a handle does not cancel the job.
class JobHandle {
public:
    JobHandle() = default;
    // Stops the job: nothing more of it reaches the receiver, and its thread is asked to stop.
    void cancel();
    // Started, and its outcome still to come: not finished, not cancelled. (A job started with
    // run() counts as finished from the moment its result is handed to `done`.)
    bool running() const { return m_state && !m_state->finished.load() && !m_state->cancelled.load(); }
    bool cancelled() const { return m_state && m_state->cancelled.load(); }

private:
    friend class BackgroundJobs;
    QPointer<JobThread> m_thread;
    std::shared_ptr<JobState> m_state;
};

class BackgroundJobs {
public:
    BackgroundJobs() = default;
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    // Starts `work` on a thread of its own; its posts go to `receiver`'s thread.
    JobHandle start(QObject* receiver, std::function<void(Job&)> work, std::shared_ptr<JobState> state = nullptr);

    // Runs `work` and hands its result to `done` on the receiver's thread.
    template <typename Result>
    JobHandle run(QObject* receiver, std::function<Result(Job&)> work, std::function<void(const Result&)> done)
    {
        auto state = std::make_shared<JobState>();
        return start(
            receiver,
            [work = std::move(work), done = std::move(done), state](Job& job) {
                Result result = work(job);
                if (!job.stopRequested())
                    job.post([done, state, result = std::move(result)] {
                        state->finished = true;
                        done(result);
                    });
            },
            state);
    }

    // Jobs started and not finished yet.
    int running() const;
    // Cancels every job and waits up to the limit in total (a negative limit: until every job has
    // ended). A job still inside a blocking call after that is left to end on its own, never
    // deleted under it, and waited for again by the next shutdown.
    void shutdown(int limitMs = 2000);

private:
    QList<QPointer<JobThread>> alive() const;

    mutable QMutex m_mutex;
    QList<QPointer<JobThread>> m_threads;
};

} // namespace tandrel
