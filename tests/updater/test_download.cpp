// One download thread against the update server: resume, the N.tmp / N.ok cases, retries, ranges
// ignored, digests and the stop request.
#include "common/http.h"
#include "tests/updater/updaterfixture.h"
#include "updater/httpdownthread.h"
#include "updater/texts.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>

using namespace tandrel;
using namespace tandrel::updater;
using servicesim::UpdateServer;
using test::readFile;
using test::writeFile;

namespace {

// What one run of the download thread reported; maxBlocks stays -1 until the bar's maximum is
// announced.
struct Reports {
    qint64 maxBlocks = -1;
    std::vector<qint64> increments;
    bool done = false;
    bool failed = false;
    QString error;
};

class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<UpdateServer>(sim);
        ASSERT_TRUE(sim.start());
        base = dir.file(QStringLiteral("f.bin"));
        server->putFile("f.bin", content);
    }
    void TearDown() override { sim.stop(); }

    // Runs one download to its end on a worker thread. The receivers live on the test's thread
    // through context, so the thread's signals are queued and only reach r in the processEvents
    // after the join.
    Reports fetch(const std::string& url, const QString& sha256 = QString())
    {
        Reports r;
        TdownloadHttp thread(0, base, QString::fromStdString(url), sha256, clock);
        QObject context;
        QObject::connect(&thread, &TdownloadHttp::addToProgressMax, &context, [&](int, qint64 b) { r.maxBlocks = b; });
        QObject::connect(&thread, &TdownloadHttp::showProgress, &context,
            [&](int, qint64, qint64, qint64 increment) { r.increments.push_back(increment); });
        QObject::connect(&thread, &TdownloadHttp::markDone, &context, [&](int) { r.done = true; });
        QObject::connect(&thread, &TdownloadHttp::markFailed, &context, [&](int, const QString& e) {
            r.failed = true;
            r.error = e;
        });
        std::thread worker([&] { thread.Execute(); });
        worker.join();
        QCoreApplication::processEvents(); // the reports arrive queued, as in a run
        return r;
    }
    // The Range header of each request for f.bin, in order, with an empty string for a request
    // that sent none.
    std::vector<std::string> ranges()
    {
        std::vector<std::string> out;
        for (const auto& req : sim.requests("/update/f.bin")) {
            auto it = req.headers.find("range");
            out.push_back(it == req.headers.end() ? std::string() : it->second);
        }
        return out;
    }
    // The download's bytes as the tests find them in N.tmp, also after a finished run.
    QByteArray partial() const { return readFile(base + QStringLiteral(".tmp")); }

    servicesim::Simulator sim;
    std::unique_ptr<UpdateServer> server;
    test::TempFolder dir;
    ManualClock clock;
    QString base;
    // 300000 bytes: 36 whole blocks of 8192 and a last part block of 5088.
    const std::string content = test::sampleBytes(300000);
};

// Adds up the progress increments; an empty list gives 0.
qint64 sum(const std::vector<qint64>& v)
{
    qint64 s = 0;
    for (qint64 x : v)
        s += x;
    return s;
}

} // namespace

TEST_F(Download, FreshFileInBlocksWithAPauseAfterEachRead)
{
    const Reports r = fetch(server->url("f.bin"));
    EXPECT_TRUE(r.done);
    EXPECT_EQ(partial().toStdString(), content);
    // (300000 + 8191) / 8192 = 37 rounds up, while the increments add up to 36.
    EXPECT_EQ(r.maxBlocks, (300000 + 8191) / 8192) << "the last part block counts in the bar's maximum";
    EXPECT_EQ(sum(r.increments), 300000 / 8192) << "reads report whole blocks; the run fills in the rest";
    EXPECT_EQ(ranges(), std::vector<std::string> { "" });
    // The pause is read from the manual clock, so the test needs no real waiting.
    EXPECT_GE(clock.sleptMs(), 1) << "a pause after each read";
}

TEST_F(Download, PartialFileResumesFromItsSize)
{
    writeFile(base + QStringLiteral(".tmp"), QByteArray::fromStdString(content.substr(0, 100000)));
    const Reports r = fetch(server->url("f.bin"));
    EXPECT_TRUE(r.done);
    EXPECT_EQ(partial().toStdString(), content);
    ASSERT_FALSE(r.increments.empty());
    // The 100000 bytes already in N.tmp are 12 whole blocks of 8192, reported as the first
    // increment.
    EXPECT_EQ(r.increments.front(), 12) << "the blocks already there, at once";
    EXPECT_EQ(ranges(), std::vector<std::string> { "bytes=100000-" });
}

TEST_F(Download, ServerIgnoringTheRangeStartsTheFileOver)
{
    writeFile(base + QStringLiteral(".tmp"), QByteArray::fromStdString(content.substr(0, 100000)));
    // The file must come out 300000 bytes long, so the partial bytes are written over rather than
    // kept in front of a whole body.
    server->setFault("f.bin", UpdateServer::Fault::IgnoreRange, -1);
    const Reports r = fetch(server->url("f.bin"));
    EXPECT_TRUE(r.done);
    EXPECT_EQ(partial().size(), 300000);
    EXPECT_EQ(partial().toStdString(), content);
}

TEST_F(Download, BrokenTransfersAreRetriedAndContinued)
{
    // N.tmp and the request log are cleared so each pass starts fresh and counts only its own two
    // requests.
    for (UpdateServer::Fault fault : { UpdateServer::Fault::CutShort, UpdateServer::Fault::Drop }) {
        QFile::remove(base + QStringLiteral(".tmp"));
        sim.clearRequests();
        server->setFault("f.bin", fault, 1);
        const Reports r = fetch(server->url("f.bin"));
        EXPECT_TRUE(r.done);
        EXPECT_EQ(partial().toStdString(), content);
        const std::vector<std::string> asked = ranges();
        ASSERT_EQ(asked.size(), 2u);
        if (fault == UpdateServer::Fault::CutShort) {
            // Only the cut-short case leaves bytes to continue from; the dropped connection is
            // checked by its request count alone.
            EXPECT_EQ(asked[1], "bytes=150000-") << "the second attempt continues the first";
        }
    }
}

TEST_F(Download, FilesAlreadyThere)
{
    struct Case {
        const char* what;
        const char* suffix;
        std::string bytes;
        bool done;
        size_t requests;
    };
    // A finished file on disk still costs one request; an N.tmp longer than the server's file
    // fails after five requests and is left untouched.
    const Case cases[] = {
        { "N.tmp as long as the file", ".tmp", content, true, 1 },
        { "N.ok of any size", ".ok", "short", true, 1 },
        { "N.tmp longer than the file", ".tmp", content + "extra", false, 5 },
    };
    for (const Case& c : cases) {
        QFile::remove(base + QStringLiteral(".tmp"));
        QFile::remove(base + QStringLiteral(".ok"));
        sim.clearRequests();
        writeFile(base + QLatin1String(c.suffix), QByteArray::fromStdString(c.bytes));
        const Reports r = fetch(server->url("f.bin"));
        EXPECT_EQ(r.done, c.done) << c.what;
        EXPECT_EQ(ranges().size(), c.requests) << c.what;
        EXPECT_EQ(readFile(base + QLatin1String(c.suffix)).toStdString(), c.bytes) << c.what << ": left as it was";
        if (!c.done)
            EXPECT_EQ(r.error, texts::errorQueryInfo) << c.what;
        else
            EXPECT_EQ(r.increments, std::vector<qint64> { 300000 / 8192 }) << c.what;
    }
}

TEST_F(Download, FailuresAfterFiveAttempts)
{
    // 404.
    server->setFault("f.bin", UpdateServer::Fault::NotFound, -1);
    Reports r = fetch(server->url("f.bin"));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, texts::errorQueryInfo);
    EXPECT_EQ(ranges().size(), 5u);

    // Unreachable: even a complete N.ok needs the server's answer first.
    writeFile(base + QStringLiteral(".ok"), "complete");
    // A second simulator serves one request and is stopped, so its URL names a place where nothing
    // answers any more.
    servicesim::Simulator gone;
    ASSERT_TRUE(gone.start());
    const std::string url = gone.url("/update/f.bin");
    httpGet(QString::fromStdString(url), HttpOptions()); // serving: a stop now ends its loop
    gone.stop();
    r = fetch(url);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, texts::errorQueryInfo);

    // Not HTTP at all.
    r = fetch("file:///etc/hostname");
    EXPECT_TRUE(r.failed);
}

TEST_F(Download, DigestDecides)
{
    // The digest of other bytes can never match, so all five attempts download and each result is
    // thrown away.
    Reports r = fetch(server->url("f.bin"), QString::fromStdString(servicesim::sha256Hex("something else")));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, texts::errorDigest);
    EXPECT_EQ(ranges().size(), 5u) << "each attempt fetches afresh";
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(".tmp"))) << "nothing unverified is kept";

    r = fetch(server->url("f.bin"), QString::fromStdString(servicesim::sha256Hex(content)));
    EXPECT_TRUE(r.done);
    EXPECT_EQ(partial().toStdString(), content);

    // A complete N.ok is checked too.
    QFile::remove(base + QStringLiteral(".tmp"));
    // An N.ok whose bytes miss the digest is dropped and the file is fetched again, and the run
    // still ends done.
    writeFile(base + QStringLiteral(".ok"), "tampered");
    r = fetch(server->url("f.bin"), QString::fromStdString(servicesim::sha256Hex(content)));
    EXPECT_TRUE(r.done);
    EXPECT_EQ(partial().toStdString(), content) << "fetched again after the bad N.ok was dropped";
}

TEST_F(Download, StopEndsAWaitingThread)
{
    servicesim::Reply slow;
    slow.body = content;
    slow.raw = true;
    // A 30 s delay keeps the thread waiting inside its request when the stop comes.
    slow.delayMs = 30000;
    sim.script("/update/f.bin", slow);
    TdownloadHttp thread(0, base, QString::fromStdString(server->url("f.bin")), QString(), clock);
    bool failed = false;
    QObject context;
    QObject::connect(&thread, &TdownloadHttp::markFailed, &context, [&](int, const QString&) { failed = true; });
    std::thread worker([&] { thread.Execute(); });
    // Stopping only after the server has seen the request tests a stop during the wait, not one
    // before the first attempt.
    EXPECT_TRUE(test::waitUntil([&] { return !sim.requests("/update/f.bin").empty(); }));
    thread.requestStop();
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(failed);
    EXPECT_EQ(sim.requests("/update/f.bin").size(), 1u) << "no further attempt after a stop";
}
