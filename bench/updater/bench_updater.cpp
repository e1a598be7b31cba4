// Updater benchmarks, each beside a reference run of the same work:
//  - five files of 50 MB over loopback from the simulator: the download threads (with the pause
//    after each read, and without it) beside the curl program fetching the same five URLs in parallel;
//  - unpacking a 100 MB packed file beside a plain zlib inflate of the same stream.
#include "common/http.h"
#include "tools/servicesim/updateserver.h"
#include "updater/httpdownthread.h"
#include "updater/unpackfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include <zlib.h>

using namespace tandrel;
using namespace tandrel::updater;

namespace {

constexpr int kFiles = 5;
constexpr size_t kFileSize = 50u << 20;
constexpr size_t kPackedSize = 100u << 20;

std::string sample(size_t size, unsigned seed)
{
    std::string out(size, '\0');
    unsigned x = seed * 2654435761u + 1u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = char(' ' + ((x >> 16) & 0x3f));
    }
    return out;
}

void report(const char* what, double seconds, double megabytes)
{
    std::printf("  %-48s %8.3f s  %8.1f MB/s\n", what, seconds, megabytes / seconds);
}

double downloadWithThreads(servicesim::UpdateServer& server, const QString& folder, int pauseMs)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    DownloadSettings settings;
    settings.readPauseMs = pauseMs;
    std::vector<std::unique_ptr<TdownloadHttp>> threads;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        threads.push_back(std::make_unique<TdownloadHttp>(i, folder + QLatin1Char('/') + QString::fromStdString(name),
            QString::fromStdString(server.url(name)), QString(), Clock::system(), settings));
        threads.back()->start();
    }
    bool ok = true;
    for (auto& t : threads) {
        t->wait();
        ok = ok && t->succeeded();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!ok)
        std::printf("  (a download failed)\n");
    return seconds;
}

double downloadWithCurl(servicesim::UpdateServer& server, const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    std::string command = "curl -s -S --no-progress-meter --fail --noproxy '*' --parallel --parallel-max 5";
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        command += " -o '" + (folder + QLatin1Char('/')).toStdString() + name + "' '" + server.url(name) + "'";
    }
    QElapsedTimer timer;
    timer.start();
    const int rc = std::system(command.c_str());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (rc != 0)
        std::printf("  (curl failed: %d)\n", rc);
    return seconds;
}

double plainInflate(const std::string& packed)
{
    QElapsedTimer timer;
    timer.start();
    std::string out(kPackedSize + 64, '\0');
    uLongf size = uLongf(out.size());
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
        reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size()));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (rc != Z_OK)
        std::printf("  (inflate failed: %d)\n", rc);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    initHttp();
    QTemporaryDir work;
    servicesim::Simulator sim;
    servicesim::UpdateServer server(sim);
    if (!sim.start()) {
        std::fprintf(stderr, "cannot start the simulator\n");
        return 1;
    }
    for (int i = 0; i < kFiles; ++i)
        server.putFile("file" + std::to_string(i) + ".bin", sample(kFileSize, unsigned(i + 1)));

    const double totalMb = double(kFiles) * double(kFileSize) / 1e6;
    std::printf(
        "Downloads: %d files of %zu MB in parallel over loopback from the simulator\n", kFiles, kFileSize >> 20);
    report("curl --parallel (reference)", downloadWithCurl(server, work.path() + QStringLiteral("/curl")), totalMb);
    report("download threads, 1 ms pause after each read",
        downloadWithThreads(server, work.path() + QStringLiteral("/paused"), 1), totalMb);
    report("download threads, no pause (ReadPauseMs=0)",
        downloadWithThreads(server, work.path() + QStringLiteral("/unpaused"), 0), totalMb);
    sim.stop();

    std::printf("Unpacking: %zu MB packed file\n", kPackedSize >> 20);
    const std::string packed = servicesim::packQdx(sample(kPackedSize, 99));
    const double packedMb = double(kPackedSize) / 1e6;
    report("zlib uncompress of the stream (reference)", plainInflate(packed), packedMb);
    const QString path = work.path() + QStringLiteral("/big.ok");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(packed.data(), qint64(packed.size()));
    file.close();
    QElapsedTimer timer;
    timer.start();
    const bool ok = UnpackFile(path, work.path() + QStringLiteral("/tmp.in_"), qint64(kPackedSize) * 2);
    report("UnpackFile (inflate, trailer, file replaced)", double(timer.nsecsElapsed()) / 1e9, packedMb);
    if (!ok || QFileInfo(path).size() != qint64(kPackedSize))
        std::printf("  (unpack failed)\n");
    return 0;
}
