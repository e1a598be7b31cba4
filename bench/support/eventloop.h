#pragma once
// Runs the event loop as the program runs it, asleep while it has nothing to do, until a piece of
// work says it has finished, and takes how long the loop could not answer meanwhile: the largest
// gap between two ticks of a 5 ms timer. The gap includes the timer's own 5 ms, so it is never
// below that; a turn that blocks the loop for 200 ms shows as a gap of about 200 ms.
//
// Pumping the loop by hand instead (processEvents in a loop) keeps one of the machine's two cores
// busy spinning, which slows the work being measured on the other threads.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace tandrel::bench {

struct LoopRun {
    double ms = 0; // from the start of the work until it finished and the loop had run once more
    double longestGapMs = 0;
};

constexpr int kTickMs = 5;

// start: begins the work and arranges for `finished` to be called (on this thread) when it is done.
// isDone, when given, is asked at each tick instead (for work that sends no word when it ends).
inline LoopRun runLoopUntilFinished(const std::function<void(std::function<void()> finished)>& start,
    const std::function<bool()>& isDone = std::function<bool()>())
{
    LoopRun run;
    QEventLoop loop;
    bool done = false;
    QElapsedTimer total;
    QElapsedTimer gap;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        run.longestGapMs = std::max(run.longestGapMs, double(gap.nsecsElapsed()) / 1e6);
        gap.start();
        if (isDone && !done && isDone()) {
            done = true;
            loop.quit();
        }
    });
    total.start();
    gap.start();
    tick.start();
    start([&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    QCoreApplication::processEvents(); // the repaint after the last change
    run.longestGapMs = std::max(run.longestGapMs, double(gap.nsecsElapsed()) / 1e6);
    run.ms = double(total.nsecsElapsed()) / 1e6;
    return run;
}

} // namespace tandrel::bench
