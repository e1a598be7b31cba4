// The send job's own work for a personal text: a million numbers from a sheet, a text naming one
// of its columns (every number's text differs), beside the same job with a text that names no
// field. Without the network and the pause: a post hands back "000" at once, so what is measured
// is the filling in, the grouping, the batching, the encoding and the records. In pairs, with the
// database file on disk and in memory (/dev/shm).
#include "bench/support/pairs.h"
#include "client/sheets/sheetcolumns.h"
#include "client/sms/sendjob.h"
#include "client/store/database.h"
#include "client/store/tableregistry.h"
#include "common/clock.h"
#include "common/http.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

using namespace tandrel;
using bench::msOf;
using bench::Pairs;
using bench::row;

namespace {

struct NullSink : SendSink {
    void log(const QString&) override { }
    void setBalance(const QString&) override { }
    void clearNumbers() override { }
    void keepNumbers(const QString&) override { }
};

// Processor time of this process, in ms: the machine is shared, and wall time waits for others.
double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Figures {
    Pairs cpu;
    Pairs pairs;
    SendResult personal;
    SendResult plain;
    qint64 personalPosts = 0;
    qint64 plainPosts = 0;
    qint64 records = 0;
};

Figures measure(Database& db, const SendInput& personal, const SendInput& plain, int runs)
{
    ManualClock clock;
    NullSink sink;
    SendOptions options;
    options.pauseMs = 0;
    qint64 posts = 0;
    options.post = [&](const QString&, const QStringList&, const HttpOptions&) {
        ++posts;
        PostResult r;
        r.ok = true;
        r.status = 200;
        r.body = QStringLiteral("000");
        return r;
    };
    Figures f;
    for (int i = 0; i < runs; ++i) {
        posts = 0;
        const double cpu0 = cpuMs();
        const double ours = msOf([&] {
            SendJob job(personal, db, clock, sink, options);
            f.personal = job.run();
        });
        const double cpu1 = cpuMs();
        f.personalPosts = posts;
        posts = 0;
        const double reference = msOf([&] {
            SendJob job(plain, db, clock, sink, options);
            f.plain = job.run();
        });
        f.cpu.add(cpu1 - cpu0, cpuMs() - cpu1);
        f.plainPosts = posts;
        f.pairs.add(ours, reference);
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    registerFeatureTables();
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    // A smaller list for a profiler's run (callgrind): bench_personal 1 100000.
    const int count = argc > 2 ? qMax(1, atoi(argv[2])) : 1000000;

    // A million numbers with a name each, as an imported sheet hands them over.
    QRandomGenerator random(4711);
    auto sheet = std::make_shared<SheetColumns>(QStringList { QStringLiteral("姓名") });
    QString list;
    list.reserve(qsizetype(count) * 12);
    for (int i = 0; i < count; ++i) {
        const QString number = QString::number(13000000000LL + qint64(i) * 997 + random.bounded(997));
        sheet->add(number, { QStringLiteral("客户%1").arg(i) });
        if (i > 0)
            list += QLatin1Char('\n');
        list += number;
    }
    SendInput plain;
    plain.numbers = list;
    plain.message = QStringLiteral("尊敬的会员，本周六门店会员日全场八折，欢迎光临！");
    plain.count = QString::number(count);
    plain.parts = QStringLiteral("1");
    plain.balance = QStringLiteral("10000000");
    plain.price = QStringLiteral("0.1");
    plain.uid = QStringLiteral("demo");
    plain.pwd = QStringLiteral("demo123");
    plain.serviceHost = QStringLiteral("127.0.0.1:1");
    plain.personal.enabled = true;
    plain.personal.sheet = std::make_shared<FieldTable>(sheet);
    SendInput personal = plain;
    personal.message = QStringLiteral("尊敬的{姓名}，本周六门店会员日全场八折，欢迎光临！");

    std::printf("Personal SMS send job, %d numbers, one-field template beside the same without one; medians of "
                "%d pairs\n\n",
        count, runs);
    QTemporaryDir dir;
    Database onDisk(dir.filePath(QStringLiteral("db.db")));
    onDisk.connection();
    Figures disk = measure(onDisk, personal, plain, runs);
    row("send job, 1M numbers, {姓名} from a sheet, on disk", disk.pairs, "the same text without a field", 56, 32);
    row("  processor time of the same runs", disk.cpu, "", 56, 32);
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        QTemporaryDir shm(QStringLiteral("/dev/shm/tandrel-bench-XXXXXX"));
        Database inMemory(shm.filePath(QStringLiteral("db.db")));
        inMemory.connection();
        Figures memory = measure(inMemory, personal, plain, runs);
        row("send job, 1M numbers, {姓名} from a sheet, /dev/shm", memory.pairs, "the same text without a field", 56,
            32);
        row("  processor time of the same runs", memory.cpu, "", 56, 32);
    }
    std::printf("  (%d and %d accepted; %lld posts beside %lld)\n", disk.personal.accepted, disk.plain.accepted,
        disk.personalPosts, disk.plainPosts);
    return 0;
}
