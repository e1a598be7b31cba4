// Updater benchmarks, each beside a reference run of the same work:
//  - five files of 50 MB over loopback from the simulator, which serves them from a process of its
//    own (it does not compete with the downloads for this process's CPU time): the download threads
//    (with the pause after each read, and without it) beside the curl program fetching the same five
//    URLs in parallel, with the CPU time of each;
//  - unpacking a 100 MB packed file, as a process of its own (time and peak memory), beside a
//    process that streams the same file through zlib into a file, and a plain inflate in memory.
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
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace tandrel;
using namespace tandrel::updater;

namespace {

constexpr int kFiles = 5;
constexpr size_t kFileSize = 50u << 20;
constexpr size_t kPackedSize = 100u << 20;
constexpr int kRounds = 5;

std::string loadAverage()
{
    std::string text;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f))
            text = std::string(line, std::strlen(line) > 14 ? 14 : std::strlen(line));
        std::fclose(f);
    }
    return text;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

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

// CPU time (user + system) of this process, or of its waited-for children, in seconds.
double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void reportCpu(double cpu)
{
    std::printf("  %-48s %8.3f s CPU of its own (the server runs in a process of its own)\n", "", cpu);
}

struct ChildRun {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs this program again with the arguments and measures it as a whole process: the time from
// start to end, and the peak memory the child reports of itself (VmHWM; a figure taken from outside
// would count the pages of this process that a fork copies).
ChildRun runChild(const QString& self, const std::vector<std::string>& arguments)
{
    std::string command = "'" + self.toStdString() + "'";
    for (const std::string& a : arguments)
        command += " '" + a + "'";
    QElapsedTimer timer;
    timer.start();
    FILE* child = popen(command.c_str(), "r");
    ChildRun r;
    if (!child)
        return r;
    char line[256];
    while (std::fgets(line, sizeof line, child)) {
        long kb = 0;
        if (std::sscanf(line, "peak_kb %ld", &kb) == 1)
            r.peakKb = kb;
    }
    const int status = pclose(child);
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// What a measured child prints at its end: its own peak resident memory.
int reportPeak(int rc)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        long kb = 0;
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            std::printf("peak_kb %ld\n", kb);
    }
    if (status)
        std::fclose(status);
    return rc;
}

void reportChild(const char* what, const ChildRun& r, double megabytes)
{
    std::printf("  %-48s %8.3f s  %8.1f MB/s  peak %6.1f MB%s\n", what, r.seconds, megabytes / r.seconds,
        double(r.peakKb) / 1024.0, r.ok ? "" : "  (failed)");
}

// The reference of the unpacking: read, inflate and write in pieces with zlib alone.
int streamInflate(const char* from, const char* to)
{
    FILE* in = std::fopen(from, "rb");
    FILE* out = std::fopen(to, "wb");
    if (!in || !out)
        return 1;
    z_stream zs {};
    inflateInit(&zs);
    std::vector<unsigned char> input(256 * 1024), output(256 * 1024);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.avail_in = uInt(std::fread(input.data(), 1, input.size(), in));
        if (zs.avail_in == 0)
            break;
        zs.next_in = input.data();
        do {
            zs.next_out = output.data();
            zs.avail_out = uInt(output.size());
            rc = inflate(&zs, Z_NO_FLUSH);
            std::fwrite(output.data(), 1, output.size() - zs.avail_out, out);
        } while (zs.avail_out == 0 && rc == Z_OK);
    }
    inflateEnd(&zs);
    std::fclose(in);
    return std::fclose(out) == 0 && rc == Z_STREAM_END ? 0 : 1;
}

// The files' server: a process of its own, forked before this one starts any thread.
struct ServerProcess {
    pid_t pid = -1;
    int hold = -1; // the server serves until this end of its pipe is closed
    std::string base; // a file's URL is the base and its name
    std::string url(const std::string& name) const { return base + name; }
};

ServerProcess startServer()
{
    int ready[2];
    int hold[2];
    ServerProcess server;
    if (pipe(ready) != 0 || pipe(hold) != 0)
        return server;
    server.pid = fork();
    if (server.pid == 0) {
        close(ready[0]);
        close(hold[1]);
        servicesim::Simulator sim;
        servicesim::UpdateServer files(sim);
        std::string base;
        if (sim.start()) {
            for (int i = 0; i < kFiles; ++i)
                files.putFile("file" + std::to_string(i) + ".bin", sample(kFileSize, unsigned(i + 1)));
            base = files.url("");
        }
        base += '\n';
        if (write(ready[1], base.data(), base.size()) != ssize_t(base.size()))
            _exit(1);
        close(ready[1]);
        char c;
        while (read(hold[0], &c, 1) > 0) { }
        sim.stop();
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    server.hold = hold[1];
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n')
        server.base += c;
    close(ready[0]);
    return server;
}

void stopServer(ServerProcess& server)
{
    if (server.hold >= 0)
        close(server.hold);
    if (server.pid > 0)
        waitpid(server.pid, nullptr, 0);
    server = ServerProcess();
}

double downloadWithThreads(const ServerProcess& server, const QString& folder, int pauseMs)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    DownloadSettings settings;
    settings.readPauseMs = pauseMs;
    std::vector<std::unique_ptr<TdownloadHttp>> downloads;
    std::vector<std::thread> threads;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        downloads.push_back(std::make_unique<TdownloadHttp>(i, folder + QLatin1Char('/') + QString::fromStdString(name),
            QString::fromStdString(server.url(name)), QString(), Clock::system(), settings));
        threads.emplace_back([d = downloads.back().get()] { d->Execute(); });
    }
    bool ok = true;
    for (auto& t : threads)
        t.join();
    for (auto& d : downloads)
        ok = ok && d->succeeded();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!ok)
        std::printf("  (a download failed)\n");
    return seconds;
}

double downloadWithCurl(const ServerProcess& server, const QString& folder)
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
    // The measured child processes.
    if (argc == 4 && std::strcmp(argv[1], "--unpack") == 0)
        return reportPeak(
            UnpackFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), qint64(kPackedSize) * 2) ? 0
                                                                                                                  : 1);
    if (argc == 4 && std::strcmp(argv[1], "--inflate") == 0)
        return reportPeak(streamInflate(argv[2], argv[3]));
    ServerProcess server = startServer();
    if (server.base.empty()) {
        std::fprintf(stderr, "cannot start the simulator\n");
        stopServer(server);
        return 1;
    }
    QCoreApplication app(argc, argv);
    initHttp();
    QTemporaryDir work;
    const double totalMb = double(kFiles) * double(kFileSize) / 1e6;
    std::printf("Downloads: %d files of %zu MB in parallel over loopback from the simulator in a process of its own, "
                "%d rounds (curl, then the threads with the pause, then without), medians; load %s\n",
        kFiles, kFileSize >> 20, kRounds, loadAverage().c_str());
    // The server's CPU time is its own process's: this one's is the downloads' alone.
    std::vector<double> curl, paused, unpaused, curlCpu, pausedCpu, unpausedCpu, pausedRatio, unpausedRatio;
    for (int i = 0; i < kRounds; ++i) {
        const double children = cpuSeconds(RUSAGE_CHILDREN);
        curl.push_back(downloadWithCurl(server, work.path() + QStringLiteral("/curl")));
        curlCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - children);
        double mine = cpuSeconds(RUSAGE_SELF);
        paused.push_back(downloadWithThreads(server, work.path() + QStringLiteral("/paused"), 1));
        pausedCpu.push_back(cpuSeconds(RUSAGE_SELF) - mine);
        mine = cpuSeconds(RUSAGE_SELF);
        unpaused.push_back(downloadWithThreads(server, work.path() + QStringLiteral("/unpaused"), 0));
        unpausedCpu.push_back(cpuSeconds(RUSAGE_SELF) - mine);
        pausedRatio.push_back(paused.back() / curl.back());
        unpausedRatio.push_back(unpaused.back() / curl.back());
    }
    report("curl --parallel (reference)", median(curl), totalMb);
    reportCpu(median(curlCpu));
    report("download threads, 1 ms pause after each read", median(paused), totalMb);
    reportCpu(median(pausedCpu));
    std::printf("  %-48s %8.2fx curl (median of the ratio per round)\n", "", median(pausedRatio));
    report("download threads, no pause (ReadPauseMs=0)", median(unpaused), totalMb);
    reportCpu(median(unpausedCpu));
    std::printf("  %-48s %8.2fx curl (median of the ratio per round)\n", "", median(unpausedRatio));
    stopServer(server);

    std::printf(
        "Unpacking: %zu MB packed file, %d pairs (ours, then the reference), medians\n", kPackedSize >> 20, kRounds);
    const std::string packed = servicesim::packQdx(sample(kPackedSize, 99));
    const double packedMb = double(kPackedSize) / 1e6;
    report("zlib uncompress of the stream, in memory", plainInflate(packed), packedMb);
    const QString original = work.path() + QStringLiteral("/packed.ok");
    QFile file(original);
    file.open(QIODevice::WriteOnly);
    file.write(packed.data(), qint64(packed.size()));
    file.close();
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<ChildRun> unpacks, references;
    std::vector<double> ratio;
    bool unpacked = true;
    for (int i = 0; i < kRounds; ++i) {
        // UnpackFile replaces its file with what it unpacks: each pair starts from a fresh copy.
        const QString path = work.path() + QStringLiteral("/big.ok");
        QFile::remove(path);
        QFile::copy(original, path);
        unpacks.push_back(runChild(
            self, { "--unpack", path.toStdString(), (work.path() + QStringLiteral("/tmp.in_")).toStdString() }));
        unpacked = unpacked && unpacks.back().ok && QFileInfo(path).size() == qint64(kPackedSize);
        references.push_back(runChild(
            self, { "--inflate", original.toStdString(), (work.path() + QStringLiteral("/plain.out")).toStdString() }));
        ratio.push_back(unpacks.back().seconds / references.back().seconds);
    }
    auto medianRun = [](std::vector<ChildRun> runs) {
        std::sort(runs.begin(), runs.end(), [](const ChildRun& a, const ChildRun& b) { return a.seconds < b.seconds; });
        return runs[runs.size() / 2];
    };
    reportChild("zlib streaming inflate file to file, process (reference)", medianRun(references), packedMb);
    reportChild("UnpackFile, process (inflate, trailer, file replaced)", medianRun(unpacks), packedMb);
    std::printf("  ratio per pair to the reference (median): %.2fx\n", median(ratio));
    if (!unpacked)
        std::printf("  (unpack failed)\n");
    return 0;
}
