#include "tests/store/networkwaits.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace tandrel::test {
namespace {

std::atomic<long> g_watched { 0 };
std::atomic<qint64> g_blockedNs { 0 };

long threadId()
{
    return long(syscall(SYS_gettid));
}

qint64 nowNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The thread's time on a processor plus its time ready to run, in ns (plain system calls: this runs
// inside poll()).
qint64 runningOrReadyNs()
{
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    long long ran = 0;
    long long waited = 0;
    if (std::sscanf(text, "%lld %lld", &ran, &waited) != 2)
        return 0;
    return qint64(ran + waited);
}

// Runs a wait and, on the watched thread, counts the time it spent blocked.
template <typename Wait> int counted(bool mayBlock, Wait wait)
{
    if (!mayBlock || g_watched.load(std::memory_order_relaxed) != threadId())
        return wait();
    const qint64 wallBefore = nowNs();
    const qint64 activeBefore = runningOrReadyNs();
    const int result = wait();
    const qint64 blocked = (nowNs() - wallBefore) - (runningOrReadyNs() - activeBefore);
    if (blocked > 0)
        g_blockedNs.fetch_add(blocked, std::memory_order_relaxed);
    return result;
}

} // namespace

void watchNetworkWaits()
{
    g_watched.store(threadId());
}

qint64 networkWaitNs()
{
    return g_blockedNs.load();
}

} // namespace tandrel::test

// Stand in for the C library's own (libpq, libcurl, glib and Qt call these) and pass every call on.
extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    using Poll = int (*)(pollfd*, nfds_t, int);
    static const auto real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    return tandrel::test::counted(timeoutMs != 0, [&] { return real(fds, count, timeoutMs); });
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask)
{
    using Ppoll = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
    static const auto real = reinterpret_cast<Ppoll>(dlsym(RTLD_NEXT, "ppoll"));
    const bool mayBlock = !timeout || timeout->tv_sec != 0 || timeout->tv_nsec != 0;
    return tandrel::test::counted(mayBlock, [&] { return real(fds, count, timeout, mask); });
}
