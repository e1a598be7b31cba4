// The background-job pattern: where work and results run, and that nothing reaches a receiver
// that is gone or a job that was cancelled.
#include "common/backgroundjob.h"
#include "tests/support/testsupport.h"

#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace tandrel::test {
namespace {

TEST(BackgroundJobs, WorkRunsOffTheCallersThreadAndResultsComeBackInOrder)
{
    BackgroundJobs jobs;
    QObject receiver;
    QThread* main = QThread::currentThread();
    QThread* worker = nullptr;
    QList<int> progress;
    QThread* deliveredOn = nullptr;
    int result = 0;
    const JobHandle handle = jobs.run<int>(
        &receiver,
        [&worker](Job& job) {
            worker = QThread::currentThread();
            for (int i = 1; i <= 3; ++i)
                job.post([i] { (void)i; });
            return 42;
        },
        [&](const int& value) {
            deliveredOn = QThread::currentThread();
            EXPECT_FALSE(handle.running()) << "the outcome has come";
            result = value;
        });
    JobHandle progressHandle = jobs.start(&receiver, [&progress](Job& job) {
        for (int i = 1; i <= 5; ++i)
            job.post([&progress, i] { progress << i; });
    });
    ASSERT_TRUE(waitUntil([&] { return result == 42 && progress.size() == 5; }));
    EXPECT_NE(worker, main);
    EXPECT_EQ(deliveredOn, main);
    EXPECT_EQ(progress, (QList<int> { 1, 2, 3, 4, 5 }));
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    EXPECT_FALSE(progressHandle.running());
}

TEST(BackgroundJobs, CancelledJobsAndGoneReceiversHearNothing)
{
    BackgroundJobs jobs;
    std::atomic<bool> release { false };
    std::atomic<bool> sawStop { false };
    int delivered = 0;

    QObject receiver;
    JobHandle cancelled = jobs.run<int>(
        &receiver,
        [&](Job& job) {
            while (!job.stopRequested())
                QThread::msleep(1);
            sawStop = true;
            return 1;
        },
        [&](const int&) { ++delivered; });
    EXPECT_TRUE(cancelled.running());
    cancelled.cancel();
    EXPECT_FALSE(cancelled.running());
    EXPECT_TRUE(cancelled.cancelled());

    auto gone = std::make_unique<QObject>();
    jobs.run<int>(
        gone.get(),
        [&](Job&) {
            while (!release)
                QThread::msleep(1);
            return 2;
        },
        [&](const int&) { ++delivered; });
    gone.reset();
    release = true;

    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    waitUntil([] { return false; }, 50); // anything still queued would arrive now
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(delivered, 0);
}

TEST(BackgroundJobs, ShutdownStopsJobsThatWaitForever)
{
    auto jobs = std::make_unique<BackgroundJobs>();
    QObject receiver;
    int delivered = 0;
    for (int i = 0; i < 3; ++i)
        jobs->run<int>(
            &receiver,
            [](Job& job) {
                while (!job.stopRequested())
                    QThread::msleep(1);
                return 0;
            },
            [&](const int&) { ++delivered; });
    EXPECT_EQ(jobs->running(), 3);
    jobs->shutdown(5000);
    EXPECT_EQ(jobs->running(), 0);
    jobs.reset();
    waitUntil([] { return false; }, 20);
    EXPECT_EQ(delivered, 0);
}

TEST(BackgroundJobs, AnEmptyHandleAndItsCopiesReferToNoJob)
{
    const JobHandle none;
    JobHandle copy = none;
    copy.cancel();
    JobHandle assigned;
    assigned = copy;
    for (const JobHandle* h : std::initializer_list<const JobHandle*> { &none, &copy, &assigned }) {
        EXPECT_FALSE(h->running());
        EXPECT_FALSE(h->cancelled());
    }
}

// A job that holds what its owner is about to destroy: a shutdown without a limit returns only
// after the job has returned, and one whose limit ran out keeps the job for the next shutdown.
TEST(BackgroundJobs, ShutdownWithoutALimitOutwaitsABlockingCall)
{
    BackgroundJobs jobs;
    QObject receiver;
    std::atomic<bool> stopSeen { false };
    std::atomic<bool> release { false };
    std::atomic<bool> returned { false };
    jobs.start(&receiver, [&](Job& job) {
        // A call that honours no stop request, such as a statement waiting for a lock.
        while (!job.stopRequested())
            QThread::yieldCurrentThread();
        stopSeen = true;
        while (!release)
            QThread::yieldCurrentThread();
        returned = true;
    });
    std::thread releaser([&] {
        while (!stopSeen)
            QThread::yieldCurrentThread();
        release = true;
    });
    jobs.shutdown(0);
    const int still = jobs.running(); // read first: a job no longer counted has returned
    EXPECT_TRUE(still == 1 || returned) << "a job outliving the limit is still counted";
    jobs.shutdown(-1);
    EXPECT_TRUE(returned);
    EXPECT_EQ(jobs.running(), 0);
    releaser.join();
}

} // namespace
} // namespace tandrel::test
