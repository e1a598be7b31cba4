// Each window's operations (tests/store/relaywindows.h) in the whole client, its store on a server
// reached through the relay at 50 ms a round trip, beside the same with the relay adding nothing.
// For each window: the longest turn of the event loop (without the time the scheduler kept the
// thread waiting to run), the longest by the wall clock, the longest time blocked and, of a turn,
// the longest wait on sockets; the worst of the rounds (after a first round, not counted, that
// shows each window once), with the load average before and after.
#include "client/store/tableregistry.h"
#include "common/http.h"
#include "common/windowthread.h"
#include "tests/store/relaywindows.h"

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace tandrel;

namespace {

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

struct Turns {
    qint64 own = 0;
    qint64 wall = 0;
    qint64 blocked = 0;
    qint64 sockets = 0;
    int failed = 0;

    void add(const test::TurnProbe& probe)
    {
        own = std::max(own, probe.longestMs());
        wall = std::max(wall, probe.longestWallMs());
        blocked = std::max(blocked, probe.longestBlockedMs());
        sockets = std::max(sockets, probe.longestNetworkWaitMs());
    }
};

// One window's operations on a desk of its own, the relay delaying each way by `eachWayMs`.
bool runOnce(const test::WindowOperations& operations, int eachWayMs, Turns& turns)
{
    test::RelayDesk desk;
    if (!desk.ready()) {
        std::fprintf(stderr, "no desk: %s%s\n", qPrintable(desk.unavailable), qPrintable(desk.problem));
        return false;
    }
    if (!desk.settle() || (operations.loggedIn && !desk.logIn().isEmpty())) {
        std::fprintf(stderr, "%s: the login failed\n", operations.name);
        ++turns.failed;
        return true;
    }
    desk.relay->setDelayMs(eachWayMs);
    test::TurnProbe probe;
    const QString error = operations.run(desk);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", operations.name, qPrintable(error));
        ++turns.failed;
    }
    turns.add(probe);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    initHttp();
    registerFeatureTables();
    setWindowThreadWrites(WindowThreadWrites::Warn);
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));

    const QByteArray loadBefore = loadAverage();
    std::map<std::string, std::pair<Turns, Turns>> results; // relayed, direct
    const std::vector<test::WindowOperations> table = test::windowOperations();
    // What a window costs the first time the process shows it (its fonts, icons, styles and
    // plugins) comes once, in a round of its own that is not counted; the rounds counted then take
    // turns at which of the pair goes first.
    for (const test::WindowOperations& operations : table) {
        Turns first;
        if (!runOnce(operations, 0, first))
            return 1;
    }
    for (int round = 0; round < rounds; ++round) {
        for (const test::WindowOperations& operations : table) {
            auto& [relayed, direct] = results[operations.name];
            const bool ok = round % 2 == 0 ? runOnce(operations, 25, relayed) && runOnce(operations, 0, direct)
                                           : runOnce(operations, 0, direct) && runOnce(operations, 25, relayed);
            if (!ok)
                return 1;
        }
    }
    const QByteArray loadAfter = loadAverage();

    std::printf("The windows on a server 50 ms a round trip away, the worst of %d rounds; load average %s before, "
                "%s after\n",
        rounds, loadBefore.constData(), loadAfter.constData());
    std::printf("%-26s %28s   %28s\n", "", "relay at 50 ms a round trip", "relay adding nothing");
    std::printf("%-26s %6s %6s %7s %7s   %6s %6s %7s %7s\n", "window", "own", "wall", "blocked", "sockets", "own",
        "wall", "blocked", "sockets");
    int failed = 0;
    qint64 worstSockets = 0;
    for (const test::WindowOperations& operations : table) {
        const auto& [relayed, direct] = results[operations.name];
        std::printf("%-26s %6lld %6lld %7lld %7lld   %6lld %6lld %7lld %7lld  ms%s\n", operations.name, relayed.own,
            relayed.wall, relayed.blocked, relayed.sockets, direct.own, direct.wall, direct.blocked, direct.sockets,
            relayed.failed + direct.failed ? "  (operations failed)" : "");
        failed += relayed.failed + direct.failed;
        worstSockets = std::max(worstSockets, relayed.sockets);
    }
    std::printf("goal: no turn waits 50 ms or more on the network (longest wait on sockets in a turn: %lld ms)\n",
        worstSockets);
    return failed == 0 && worstSockets < 50 ? 0 : 1;
}
