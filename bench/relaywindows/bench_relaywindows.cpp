// Each window's operations (tests/store/relaywindows.h) in the whole client, its store on a server
// reached through the relay at 50 ms a round trip, beside the same with the relay adding nothing.
// For each window: the longest turn of the event loop (without the time the scheduler kept the
// thread waiting to run), the longest by the wall clock, the longest time blocked and, of a turn,
// the longest wait on sockets; the worst of the rounds (after a first round, not counted, that
// shows each window once), with the load average before and after, and the floor of the measure
// on the machine at that time (what turns of 1 ms of work read as).
//
// With --why, every delivery of an event is timed as well (the thread's processor time and the
// wall clock) and, per window, the benchmark prints the deliveries of 30 ms or more (receiver's
// class and name, event type, longest of the rounds) and the turns of the event loop of 30 ms or
// more of processor time with what ran in them: each delivery of 5 ms or more, nested ones indented,
// and what ran outside any delivery (the operations' own calls, the event dispatcher). A job's
// result comes back as a MetaCall to the object that started it. TurnProbe's own readings (its
// timer) are kept out of the turns, as the probe keeps them out of its figures.
#include "client/store/tableregistry.h"
#include "common/http.h"
#include "common/windowthread.h"
#include "tests/store/relaywindows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QMetaEnum>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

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

qint64 threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 wallNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Times each delivery of an event on the window thread and the turns of the event loop, for --why.
class WhyApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Delivery {
        std::string what;
        int depth = 0;
        qint64 cpu = 0;
        qint64 wall = 0;
    };
    struct Turn {
        qint64 cpu = 0;
        qint64 wall = 0;
        qint64 outside = 0; // processor time in no delivery
        qint64 probe = 0; // the longest reading of TurnProbe's, not in `cpu`
        std::vector<Delivery> deliveries;
    };

    bool why = false;

    // Starts timing for a window's operations; what was gathered before is dropped.
    void begin()
    {
        m_turn = {};
        m_turnCpu = threadCpuNs();
        m_turnWall = wallNs();
        m_inDeliveries = 0;
        m_probeCpu = 0;
        m_probeWall = 0;
        if (!m_ticker) {
            m_ticker = new QTimer(this);
            m_ticker->setInterval(0);
            connect(m_ticker, &QTimer::timeout, this, [this] { endTurn(); });
        }
        m_ticker->start();
        m_on = true;
    }
    void end()
    {
        endTurn();
        m_on = false;
        m_ticker->stop();
    }

    // Per window: the longest of each (receiver, event) delivery of 30 ms or more and the longest
    // turns, gathered over the rounds.
    std::map<std::string, std::map<std::string, std::pair<qint64, qint64>>> longDeliveries;
    std::map<std::string, std::vector<Turn>> longTurns;
    std::string current;
    std::map<std::string, int> threads; // the process's threads at the end of the operations

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_on)
            return QApplication::notify(receiver, event);
        const int depth = m_depth++;
        const qint64 cpu0 = threadCpuNs();
        const qint64 wall0 = wallNs();
        const std::size_t at = m_turn.deliveries.size();
        const bool done = QApplication::notify(receiver, event);
        const qint64 cpu = threadCpuNs() - cpu0;
        const qint64 wall = wallNs() - wall0;
        --m_depth;
        if (isProbe(receiver, event)) {
            // The measuring is not the window's work: its readings are kept apart.
            m_probeCpu += cpu;
            m_probeWall += wall;
            m_turn.probe = std::max(m_turn.probe, cpu);
            return done;
        }
        if (depth == 0)
            m_inDeliveries += cpu;
        if (cpu >= 5000000 || wall >= 30000000) {
            Delivery d { describe(receiver, event), depth, cpu, wall };
            // Listed in the order they began: an outer one before what it holds.
            m_turn.deliveries.insert(m_turn.deliveries.begin() + at, d);
            if (cpu >= 30000000) {
                auto& longest = longDeliveries[current][d.what];
                longest.first = std::max(longest.first, cpu);
                longest.second = std::max(longest.second, wall);
            }
        }
        return done;
    }

private:
    // TurnProbe's timer: the one timer without an owner that fires at every turn (the program
    // has none such; the benchmark's own has an owner).
    static bool isProbe(QObject* receiver, QEvent* event)
    {
        auto* timer = event->type() == QEvent::Timer ? qobject_cast<QTimer*>(receiver) : nullptr;
        return timer && !timer->parent() && timer->interval() == 0;
    }

    static std::string describe(QObject* receiver, QEvent* event)
    {
        const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        std::string out = receiver ? receiver->metaObject()->className() : "?";
        if (receiver && !receiver->objectName().isEmpty())
            out += " \"" + receiver->objectName().toStdString() + "\"";
        if (auto* widget = qobject_cast<QWidget*>(receiver);
            widget && widget->window() != widget && !widget->window()->objectName().isEmpty())
            out += " in " + widget->window()->objectName().toStdString();
        // A timer is told by its interval and by what owns it.
        if (auto* timer = qobject_cast<QTimer*>(receiver)) {
            out += " " + std::to_string(timer->interval()) + " ms";
            if (QObject* owner = timer->parent()) {
                out += std::string(" of ") + owner->metaObject()->className();
                if (!owner->objectName().isEmpty())
                    out += " \"" + owner->objectName().toStdString() + "\"";
            }
        }
        out += std::string(" ") + (type ? type : std::to_string(int(event->type())).c_str());
        return out;
    }

    void endTurn()
    {
        if (m_depth > 1) // a nested loop's turn is part of the outer one
            return;
        const qint64 cpu = threadCpuNs();
        const qint64 wall = wallNs();
        m_turn.cpu = cpu - m_turnCpu - m_probeCpu;
        m_turn.wall = wall - m_turnWall - m_probeWall;
        m_turn.outside = m_turn.cpu - m_inDeliveries;
        if (m_on && m_turn.cpu >= 30000000) {
            auto& turns = longTurns[current];
            turns.push_back(m_turn);
            std::sort(turns.begin(), turns.end(), [](const Turn& a, const Turn& b) { return a.cpu > b.cpu; });
            if (turns.size() > 3)
                turns.resize(3);
        }
        m_turn = {};
        m_inDeliveries = 0;
        m_probeCpu = 0;
        m_probeWall = 0;
        m_turnCpu = cpu;
        m_turnWall = wall;
    }

    bool m_on = false;
    int m_depth = 0;
    qint64 m_turnCpu = 0;
    qint64 m_turnWall = 0;
    qint64 m_inDeliveries = 0;
    qint64 m_probeCpu = 0;
    qint64 m_probeWall = 0;
    Turn m_turn;
    QTimer* m_ticker = nullptr;
};

WhyApplication* whyApp()
{
    auto* app = static_cast<WhyApplication*>(QCoreApplication::instance());
    return app->why ? app : nullptr;
}

void printWhy(const WhyApplication& app, const std::vector<test::WindowOperations>& table)
{
    std::printf("\nWhere the long turns went (processor time of the window thread / wall clock, ms):\n");
    for (const test::WindowOperations& operations : table) {
        const std::string name = operations.name;
        const auto deliveries = app.longDeliveries.find(name);
        const auto turns = app.longTurns.find(name);
        if (deliveries == app.longDeliveries.end() && turns == app.longTurns.end())
            continue;
        std::printf("%s (%d threads)\n", name.c_str(), app.threads.at(name));
        if (deliveries != app.longDeliveries.end())
            for (const auto& [what, longest] : deliveries->second)
                std::printf(
                    "  delivery %5lld / %5lld  %s\n", longest.first / 1000000, longest.second / 1000000, what.c_str());
        if (turns != app.longTurns.end())
            for (const WhyApplication::Turn& turn : turns->second) {
                std::printf("  turn %5lld / %5lld, outside any delivery %lld (and TurnProbe's reading %lld)\n",
                    turn.cpu / 1000000, turn.wall / 1000000, turn.outside / 1000000, turn.probe / 1000000);
                for (const WhyApplication::Delivery& d : turn.deliveries)
                    std::printf("    %*s%5lld / %5lld  %s\n", 2 * d.depth, "", d.cpu / 1000000, d.wall / 1000000,
                        d.what.c_str());
            }
    }
}

// The floor of the measure on this machine: turns that each do 1 ms of work and nothing else, for
// `seconds`, read by the same probe. What the machine takes from the thread without the scheduler
// counting it as a wait (a virtual processor the host runs something else on, interrupts) shows
// here as a turn far longer than 1 ms.
Turns floorOfTheMeasure(int seconds)
{
    Turns turns;
    test::TurnProbe probe;
    QTimer work;
    work.setInterval(0);
    QObject::connect(&work, &QTimer::timeout, [] {
        QElapsedTimer spent;
        spent.start();
        while (spent.nsecsElapsed() < 1000000) { }
    });
    work.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    turns.add(probe);
    return turns;
}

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
    WhyApplication* why = whyApp();
    if (why) {
        why->current = operations.name;
        why->begin();
    }
    const QString error = operations.run(desk);
    if (why) {
        why->end();
        auto& threads = why->threads[operations.name];
        threads = std::max<int>(
            threads, int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()));
    }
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
    WhyApplication app(argc, argv);
    initHttp();
    registerFeatureTables();
    setWindowThreadWrites(WindowThreadWrites::Warn);
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--why")
            app.why = true;
    }

    const QByteArray loadBefore = loadAverage();
    const Turns floorBefore = floorOfTheMeasure(5);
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
    app.longDeliveries.clear();
    app.longTurns.clear();
    for (int round = 0; round < rounds; ++round) {
        for (const test::WindowOperations& operations : table) {
            auto& [relayed, direct] = results[operations.name];
            const bool ok = round % 2 == 0 ? runOnce(operations, 25, relayed) && runOnce(operations, 0, direct)
                                           : runOnce(operations, 0, direct) && runOnce(operations, 25, relayed);
            if (!ok)
                return 1;
        }
    }
    const Turns floorAfter = floorOfTheMeasure(5);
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
    std::printf("floor of the measure (turns of 1 ms of work, 5 s): own %lld, wall %lld ms before; own %lld, wall "
                "%lld ms after\n",
        floorBefore.own, floorBefore.wall, floorAfter.own, floorAfter.wall);
    if (app.why)
        printWhy(app, table);
    std::printf("goal: no turn waits 50 ms or more on the network (longest wait on sockets in a turn: %lld ms)\n",
        worstSockets);
    return failed == 0 && worstSockets < 50 ? 0 : 1;
}
