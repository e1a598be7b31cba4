// The start to the login window's first paint, a process each, beside a Qt program that shows one
// label (bench_start_label), in pairs: ours, the label, ours, the label... Both print the steady
// clock at their first paint; a start is the time from before the process is started to that
// moment. The client runs with every host on loopback on a port nothing serves and a program
// folder of its own (its database made by a first start that is not counted).
//
// bench_start [PAIRS]   (15 pairs by default). Offscreen unless QT_QPA_PLATFORM is set or a
// DISPLAY is there (e.g. under xvfb-run).
#include "bench/support/pairs.h"

#include <QCoreApplication>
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
    if (startMs(ours, client) < 0 || startMs(label, env) < 0) {
        std::fprintf(stderr, "a program printed no first paint\n");
        return 1;
    }
    Pairs p;
    for (int i = 0; i < pairs; ++i) {
        const double a = startMs(ours, client);
        const double b = startMs(label, env);
        if (a > 0 && b > 0)
            p.add(a, b);
    }
    std::printf("start (%s, %d pairs; load before: %s, after: %s)\n", platform.toUtf8().constData(), pairs,
        loadBefore.constData(), loadAverage().constData());
    tandrel::bench::row("start to the login window's first paint", p, "one-label Qt program, first paint");
    return 0;
}
