/*
 * Builds each update run against an in-process simulator, with the files in a temporary folder.
 * SetUp starts the simulator, puts the update server on it and derives the paths from an "update"
 * executable inside the temporary folder. newRun discards any previous run, clears the recorded
 * view and boxes, and starts a new run on them. runToEnd and runUntilDownloads call tick
 * themselves whenever the step timer is on, and otherwise wait for a job to turn it back on.
 * TearDown ends the run before stopping the simulator.
 */
#include "tests/updater/updaterfixture.h"

#include "common/text.h"

#include <QDir>
#include <QFileInfo>

namespace tandrel::test {

void UpdaterFixture::SetUp()
{
    server = std::make_unique<servicesim::UpdateServer>(sim);
    ASSERT_TRUE(sim.start());
    paths = updater::UpdaterPaths::fromCommandLine(folder.file(QStringLiteral("update")), {});
}

void UpdaterFixture::TearDown()
{
    run.reset(); // stops and waits for any download thread
    sim.stop();
}

void UpdaterFixture::writeSettings(const QString& extraRunInfo)
{
    const QString text = QStringLiteral("[RunInfo]\r\nInfofilepath=%1\r\n%2[Common]\r\nupdate_version=1.0.0.0\r\n")
                             .arg(QString::fromStdString(server->listUrl()), extraRunInfo);
    // The settings text is stored GBK-encoded.
    writeFile(paths.settingsFile(), toGbk(text));
}

void UpdaterFixture::writeAppFile(const QString& relative, const QByteArray& bytes)
{
    const QString path = appPath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, bytes);
}

QByteArray UpdaterFixture::appFile(const QString& relative) const
{
    return readFile(appPath(relative));
}

std::string UpdaterFixture::section(const std::string& name, const std::string& url, const std::string& extra)
{
    // The blank line after the extra lines separates this section from the next, so sections can
    // simply be concatenated.
    return "[" + name + "]\r\nloadurl=" + url + "\r\n" + extra + "\r\n";
}

updater::UpdateRun& UpdaterFixture::newRun(const QStringList& arguments)
{
    // The old run holds references to view and dialogs, so it is ended before they are replaced.
    run.reset();
    view = RecordingView();
    dialogs.clear();
    updater::UpdaterPaths p
        = arguments.isEmpty() ? paths : updater::UpdaterPaths::fromCommandLine(paths.executable, arguments);
    run = std::make_unique<updater::UpdateRun>(p, view, dialogs, clock);
    run->start();
    return *run;
}

void UpdaterFixture::runUntilDownloads()
{
    while (!run->ended() && run->step() != 3) {
        if (run->stepTimer().isActive()) {
            // The test ticks directly instead of waiting out the timer's interval, so each step
            // runs at once.
            run->tick();
            continue;
        }
        // Step 0 waits for the list fetch to answer.
        ASSERT_TRUE(waitUntil([&] { return run->stepTimer().isActive() || run->ended(); }))
            << "the list fetch did not end";
    }
}

void UpdaterFixture::runToEnd()
{
    while (!run->ended()) {
        if (run->stepTimer().isActive()) {
            run->tick();
            continue;
        }
        // Step 0 waits for the list fetch, step 3 for the last download thread, step 4 for the
        // install: each restarts the step timer or ends the run.
        ASSERT_TRUE(waitUntil([&] { return run->stepTimer().isActive() || run->ended(); }, 60000))
            << "the run did not go on";
    }
}

std::string sampleBytes(size_t size, unsigned seed)
{
    std::string out(size, '\0');
    // The seed is spread first, so neighbouring seeds start far apart.
    unsigned x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // (x >> 16) & 0x3f is 0 to 63, and adding ' ' (32) gives byte values 32 to 95.
        out[i] = char((x >> 16) & 0x3f) + ' '; // printable, somewhat compressible
    }
    return out;
}

} // namespace tandrel::test
