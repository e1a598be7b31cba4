/*
 * Keeps the process-wide check on store writes: setWindowThreadWrites stores the mode and the
 * failure callback in globals, and expectOffWindowThread reads them at each write. A per-thread
 * counter raised by AllowWindowThreadWrites exempts the calling thread for the length of a scope,
 * nested scopes included.
 */
#include "common/windowthread.h"

#include "common/logging.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

namespace tandrel {

namespace {

std::atomic<WindowThreadWrites> g_mode { WindowThreadWrites::Unchecked };
std::atomic<bool> g_warned { false };
std::mutex g_failureMutex;
std::function<void(const QString&)> g_failure;
// Depth of the open exempting scopes on this thread; thread_local, so one thread's scope never
// exempts another.
thread_local int t_allowed = 0;

} // namespace

void setWindowThreadWrites(WindowThreadWrites mode, std::function<void(const QString& what)> failure)
{
    {
        std::lock_guard<std::mutex> lock(g_failureMutex);
        g_failure = std::move(failure);
    }
    // The callback is stored before the mode changes, and the flag is reset so that a new Warn
    // mode logs its first write again.
    g_warned = false;
    g_mode = mode;
}

WindowThreadWrites windowThreadWrites()
{
    return g_mode.load();
}

bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // QGuiApplication is not linked here: its class name says whether this process has windows.
    return app && app->inherits("QGuiApplication") && QThread::currentThread() == app->thread();
}

void expectOffWindowThread(const char* what)
{
    const WindowThreadWrites mode = g_mode.load();
    // Cheap tests come first: onWindowThread is asked only when checking is on and no scope is
    // open.
    if (mode == WindowThreadWrites::Unchecked || t_allowed > 0 || !onWindowThread())
        return;
    const QString message = QStringLiteral("a store write ran on the window thread: ") + QString::fromUtf8(what);
    if (mode == WindowThreadWrites::Warn) {
        // exchange lets exactly one thread log, even when two writes race.
        if (!g_warned.exchange(true))
            qCWarning(lcStore).noquote() << message << "(further ones are not logged)";
        return;
    }
    std::function<void(const QString&)> failure;
    {
        std::lock_guard<std::mutex> lock(g_failureMutex);
        // The callback is copied under the lock and called outside it, so a callback that calls
        // setWindowThreadWrites does not deadlock.
        failure = g_failure;
    }
    if (failure)
        failure(message);
    else
        qFatal("%s", qPrintable(message));
}

AllowWindowThreadWrites::AllowWindowThreadWrites()
{
    ++t_allowed;
}

AllowWindowThreadWrites::~AllowWindowThreadWrites()
{
    --t_allowed;
}

} // namespace tandrel
