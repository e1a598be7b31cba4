// The start to the login window's first paint, a process each, beside a Qt program that shows one
// label (bench_start_label), in pairs: ours, the label, ours, the label... Both print the steady
// clock at their first paint; a start is the time from before the process is started to that
// moment. The client runs with every host on loopback on a port nothing serves and a program
// folder of its own (its database made by a first start that is not counted). Both run with a
// runtime folder of their own (XDG_RUNTIME_DIR), so that a client the user has running does not
// make ours a second copy. A client measured ends at once after its first paint, leaving its lock
// files behind as a crashed copy would; they are taken away before the next start, which then
// meets the folders as a copy that ended normally leaves them (a start over a crashed copy's
// locks clears them first, and costs more: that is not the start measured here).
//
// bench_start [PAIRS]   (15 pairs by default). Offscreen unless QT_QPA_PLATFORM is set or a
// DISPLAY is there (e.g. under xvfb-run).
#include "bench/support/pairs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

using tandrel::bench::Pairs;

namespace {

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

// Milliseconds from before the start to the first paint the program printed; negative when it
// printed none.
double startMs(const QString& program, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    const auto before = std::chrono::steady_clock::now().time_since_epoch();
    p.start(program, {});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first paint ")) {
            const qint64 at = line.mid(12).toLongLong();
            return double(at - std::chrono::duration_cast<std::chrono::nanoseconds>(before).count()) / 1e6;
        }
    }
    return -1;
}

// Takes away the lock files a client that ended at its first paint left in `folder`.
void removeLocks(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList({ QStringLiteral("*.lock") }, QDir::Files | QDir::Hidden))
        dir.remove(name);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? qMax(1, atoi(argv[1])) : 15;
    QTemporaryDir folder;
    {
        // Every host on loopback, on a port nothing serves: the start sends nothing anywhere.
        QFile f(folder.filePath(QStringLiteral("pelto.ini")));
        f.open(QIODevice::WriteOnly);
        f.write("[service]\r\nhost=127.0.0.1:9\r\nfallback=127.0.0.1:9\r\nweb=127.0.0.1:9\r\n"
                "url=http://127.0.0.1:9/Service.asmx\r\nconnect_timeout=1\r\ntimeout=1\r\n");
    }
    QTemporaryDir runtime; // made 0700, as a runtime folder must be
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")) && !env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString platform = env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcessEnvironment client = env;
    client.insert(QStringLiteral("TANDREL_PROGRAM_DIR"), folder.path());
    client.insert(QStringLiteral("TANDREL_EXIT_AT_FIRST_PAINT"), QStringLiteral("1"));
    const QString ours = QStringLiteral(TANDREL_CLIENT);
    const QString label = QStringLiteral(TANDREL_LABEL);

    const QByteArray loadBefore = loadAverage();
    // Not counted: the client's first start makes its database, and both programs' files come
    // into the page cache.
    const auto startClient = [&] {
        removeLocks(folder.path());
        removeLocks(runtime.path());
        return startMs(ours, client);
    };
    if (startClient() < 0 || startMs(label, env) < 0) {
        std::fprintf(stderr, "a program printed no first paint\n");
        return 1;
    }
    Pairs p;
    for (int i = 0; i < pairs; ++i) {
        const double a = startClient();
        const double b = startMs(label, env);
        if (a > 0 && b > 0)
            p.add(a, b);
    }
    std::printf("start (%s, %d pairs; load before: %s, after: %s)\n", platform.toUtf8().constData(), pairs,
        loadBefore.constData(), loadAverage().constData());
    tandrel::bench::row("start to the login window's first paint", p, "one-label Qt program, first paint");
    return 0;
}
