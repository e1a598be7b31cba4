/*
 * Tests the HTTP helpers GetPage, PostForm, formBody and httpExchange against the local service
 * simulator. The simulator is scripted per path with replies that can carry a status, a delay, a
 * cut or dropped body, a charset or a range, and it records each request so the tests can check
 * what went on the wire. The fixture starts the simulator before each test and keeps one set of
 * options for the quick cases. Two tests run a request on a QThread and interrupt it, to check the
 * difference between a request that gives up at once and one that runs on to its answer.
 */
#include "common/http.h"
#include "tests/support/simsupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

using namespace tandrel;
using servicesim::Reply;

namespace {

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    QString url(const char* path) const { return QString::fromStdString(sim.url(path)); }

    servicesim::Simulator sim;
    HttpOptions fast { 2, 2 };
};

// A loopback port with nothing listening on it.
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

} // namespace

TEST_F(HttpTest, GetPageReturnsTheTrimmedBodyOnlyFor200)
{
    sim.script("/page", Reply::text("  000|您好 \r\n"));
    EXPECT_EQ(GetPage(url("/page"), fast), QStringLiteral("000|您好"));

    // Any status other than 200 gives an empty string even though a body came back, and that
    // includes 302, which is not followed.
    for (int status : { 404, 500, 302 }) {
        sim.script("/page", Reply::text("000|should not be read", status));
        EXPECT_EQ(GetPage(url("/page"), fast), QString()) << status;
    }
}

TEST_F(HttpTest, GetPageReadsNothingFromClosedPortsCutBodiesAndSilentServers)
{
    EXPECT_EQ(GetPage(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()), fast), QString());

    Reply cut = Reply::text("000|a long enough body to be cut in half");
    cut.cut = Reply::Cut::Short;
    sim.script("/page", cut);
    EXPECT_EQ(GetPage(url("/page"), fast), QString());

    Reply silent = Reply::text("000");
    silent.delayMs = 4000;
    sim.script("/page", silent);
    // The reply is held back 4 seconds, and with the tighter options {1, 1} GetPage returns an
    // empty string instead of the late body.
    EXPECT_EQ(GetPage(url("/page"), HttpOptions { 1, 1 }), QString());
}

TEST_F(HttpTest, GetPageDecodesByCharset)
{
    Reply utf8 = Reply::text("中文");
    utf8.raw = true;
    utf8.body = QStringLiteral("中文").toUtf8().toStdString();
    utf8.contentType = "text/plain";
    sim.script("/page", utf8);
    EXPECT_EQ(GetPage(url("/page"), fast), QStringLiteral("中文"));
    // Together with the raw UTF-8 reply declared as text/plain above, this checks that both
    // encodings decode to the same text.
    sim.script("/page", Reply::text("中文")); // sent as GBK with charset=gbk
    EXPECT_EQ(GetPage(url("/page"), fast), QStringLiteral("中文"));
}

TEST_F(HttpTest, QueryValuesGoOnTheWireAsBuilt)
{
    GetPage(url("/webservice/public/softlogin.asp?uid=张 三&pwd=a'b#c&proid=1"), fast);
    const auto requests = sim.requests("/webservice/public/softlogin.asp");
    ASSERT_EQ(requests.size(), 1u);
    // The query goes out with the Chinese text as GBK bytes in percent form, the space as %20 and
    // '#' as %23, while the apostrophe stays as it is; the simulator still reads the original
    // values back.
    EXPECT_EQ(requests[0].query, "uid=%D5%C5%20%C8%FD&pwd=a'b%23c&proid=1");
    EXPECT_EQ(requests[0].param("uid"), "张 三");
    EXPECT_EQ(requests[0].param("pwd"), "a'b#c");
}

TEST(FormBody, OneFieldAloneSeveralJoinedWithFinalAmpersand)
{
    // An empty list gives an empty body and a single field has no ampersand; with two or more
    // fields, each one is followed by '&', including the last.
    EXPECT_EQ(formBody({}), QByteArray());
    EXPECT_EQ(formBody({ QStringLiteral("id=demo") }), QByteArray("id=demo"));
    EXPECT_EQ(formBody({ QStringLiteral("id=demo"), QStringLiteral("pwd=x"), QStringLiteral("ac=lgapcw") }),
        QByteArray("id=demo&pwd=x&ac=lgapcw&"));
}

TEST_F(HttpTest, PostFormSendsTheBodyAndReportsFailures)
{
    sim.script("/post", Reply::text("000 ok\r\n"));
    const PostResult ok = PostForm(url("/post"), { QStringLiteral("a=1"), QStringLiteral("b=%D6%D0") }, fast);
    ASSERT_TRUE(ok.ok) << ok.error.toStdString();
    EXPECT_EQ(ok.body, QStringLiteral("000 ok\r\n")) << "the body comes back as it came";
    const auto requests = sim.requests("/post");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The already percent-encoded value is sent unchanged, not encoded a second time.
    EXPECT_EQ(requests[0].body, "a=1&b=%D6%D0&");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");

    sim.script("/post", Reply::text("oops", 500));
    const PostResult error = PostForm(url("/post"), { QStringLiteral("a=1") }, fast);
    EXPECT_FALSE(error.ok);
    EXPECT_EQ(error.status, 500);

    const PostResult refused
        = PostForm(QStringLiteral("http://127.0.0.1:%1/post").arg(closedPort()), { QStringLiteral("a=1") }, fast);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());

    Reply dropped = Reply::text("000");
    dropped.cut = Reply::Cut::Drop;
    sim.script("/post", dropped);
    EXPECT_FALSE(PostForm(url("/post"), { QStringLiteral("a=1") }, fast).ok);
}

TEST_F(HttpTest, AWorkerAskedToStopLeavesItsRequestAtOnce)
{
    Reply silent = Reply::text("000");
    silent.delayMs = 20000;
    sim.script("/slow", silent);
    QString result = QStringLiteral("untouched");
    QThread* worker = QThread::create([&] { result = GetPage(url("/slow"), HttpOptions { 2, 30 }); });
    worker->start();
    ASSERT_TRUE(test::waitUntil([&] { return sim.requests("/slow").size() == 1; }));
    worker->requestInterruption();
    // The 5-second wait is far shorter than both the 20-second delay and the 30 passed in the
    // options, so the worker can only finish in time by giving up the request.
    EXPECT_TRUE(worker->wait(5000)) << "the request must not run on to the server's answer or the time limit";
    delete worker;
    EXPECT_EQ(result, QString());
}

TEST_F(HttpTest, ARequestWhoseAnswerMustBeKnownRunsPastAStopToItsAnswer)
{
    Reply late = Reply::text("000|charged");
    late.delayMs = 300;
    sim.script("/post", late);
    HttpOptions options { 2, 30 };
    // With abandonOnStop off, the interruption does not cut the post short: it waits out the 300
    // ms delay and returns the answer.
    options.abandonOnStop = false;
    PostResult result;
    QThread* worker = QThread::create([&] { result = PostForm(url("/post"), { QStringLiteral("a=1") }, options); });
    worker->start();
    ASSERT_TRUE(test::waitUntil([&] { return sim.requests("/post").size() == 1; }));
    worker->requestInterruption();
    worker->wait();
    delete worker;
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.body, QStringLiteral("000|charged"));
}

TEST_F(HttpTest, AStreamReadsTheHeadThenTheBodyAndEndsWhenItsReaderSaysSo)
{
    const std::string body(100000, 'x');
    Reply big = Reply::text(body);
    big.headers["Content-Range"] = "bytes 5-100004/100005";
    big.ranged = true;
    sim.script("/big", big);
    sim.script("/big", big);

    HttpOptions options { 2, 30 };
    // With rangeFrom 5 the request carries "Range: bytes=5-". The head callback runs once, and the
    // body callback takes all 100000 bytes, so the returned response's body stays empty.
    options.maxBodyBytes = 0;
    options.rangeFrom = 5;
    HttpResponse head;
    int heads = 0;
    QByteArray read;
    HttpStream stream;
    stream.head = [&](const HttpResponse& h) {
        ++heads;
        head = h;
        return true;
    };
    stream.body = [&](const char* data, qint64 size) {
        read.append(data, qsizetype(size));
        return true;
    };
    const HttpResponse whole = httpExchange(url("/big"), nullptr, PostDetails(), options, &stream);
    EXPECT_TRUE(whole.transportOk);
    EXPECT_TRUE(whole.body.isEmpty()) << "the stream took the body";
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.contentLength, 100000);
    EXPECT_EQ(head.contentRange, QByteArray("bytes 5-100004/100005"));
    EXPECT_EQ(read.size(), 100000);
    EXPECT_EQ(sim.requests("/big").at(0).headers.at("range"), "bytes=5-");

    // A reader that has had enough ends the exchange, which then reads as no answer.
    read.clear();
    // A body callback that returns false stops the exchange early: transportOk is false, the
    // status from the head is kept, and less than the whole body has been read.
    stream.body = [&](const char* data, qint64 size) {
        read.append(data, qsizetype(size));
        return false;
    };
    const HttpResponse cut = httpExchange(url("/big"), nullptr, PostDetails(), options, &stream);
    EXPECT_FALSE(cut.transportOk);
    EXPECT_EQ(cut.status, 200) << "the head stays known";
    EXPECT_LT(read.size(), 100000);
}
