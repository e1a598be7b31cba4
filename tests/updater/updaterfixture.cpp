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
    return "[" + name + "]\r\nloadurl=" + url + "\r\n" + extra + "\r\n";
}

updater::UpdateRun& UpdaterFixture::newRun(const QStringList& arguments)
{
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
    while (!run->ended() && run->stepTimer().isActive() && run->step() != 3)
        run->tick();
}

void UpdaterFixture::runToEnd()
{
    while (!run->ended()) {
        if (run->stepTimer().isActive()) {
            run->tick();
            continue;
        }
        // Step 3 waits for the last download thread to restart the step timer.
        ASSERT_TRUE(waitUntil([&] { return run->stepTimer().isActive() || run->ended(); }))
            << "the downloads did not end";
    }
}

std::string sampleBytes(size_t size, unsigned seed)
{
    std::string out(size, '\0');
    unsigned x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = char((x >> 16) & 0x3f) + ' '; // printable, somewhat compressible
    }
    return out;
}

} // namespace tandrel::test
