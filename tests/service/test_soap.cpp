// The web-service client against the simulator's web service: what goes on the wire for each
// operation, and every way a call can fail.
#include "client/service/service1soap.h"
#include "tests/support/simsupport.h"
#include "tools/servicesim/webservicepages.h"

#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <curl/curl.h>
#include <gtest/gtest.h>

using namespace tandrel;
using servicesim::Reply;
using servicesim::SoapCall;
using servicesim::WebService;

namespace {

class SoapTest : public ::testing::Test {
protected:
    // Every test starts from one account, u1 with password "pw" and a balance of 10, and the
    // charging checks below count down from that balance. A simulator that fails to start ends the
    // test here.
    void SetUp() override
    {
        servicesim::Account account;
        account.pwd = "pw";
        account.money = 10;
        sim.addAccount("u1", account);
        ASSERT_TRUE(sim.start());
    }
    // Builds an endpoint at the simulator's /Service.asmx page. Tests that need a call to give up
    // sooner or wait longer replace the default options {2, 5}.
    SoapEndpoint endpoint(HttpOptions http = { 2, 5 }) const
    {
        SoapEndpoint e;
        e.url = QString::fromStdString(sim.url("/Service.asmx"));
        e.http = http;
        return e;
    }
    // Returns the simulator's record of the most recent request. With none recorded it returns a
    // default SoapCall, so later assertions fail instead of reading past an empty list.
    SoapCall lastCall()
    {
        const auto calls = sim.webService().calls();
        return calls.empty() ? SoapCall() : calls.back();
    }
    // Reads u1's balance through withState, the same route the tests use to change account state.
    double money()
    {
        return sim.withState([](servicesim::ServiceState& s) { return s.accounts["u1"].money; });
    }

    servicesim::Simulator sim;
};

// Converts a QString so gtest can print it and compare it with the simulator's std::string fields.
std::string q(const QString& s)
{
    return s.toStdString();
}

// A request as a client other than ours might send it: the SOAPAction header exactly as given.
void rawPost(const QString& url, const QByteArray& action, const QByteArray& body)
{
    CURL* curl = curl_easy_init();
    const QByteArray address = url.toUtf8();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, ("SOAPAction: " + action).constData());
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    // An explicit size makes curl send the body as given; without it curl would measure the body
    // to its first NUL.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    // The unary plus turns the captureless lambda into the plain function pointer that the
    // variadic curl_easy_setopt needs. The callback claims every byte, so the answer is swallowed
    // rather than written out.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    // The result is not checked, because the tests read what the simulator recorded instead.
    curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

} // namespace

TEST_F(SoapTest, EachOperationArrivesWithItsHeadersAndParametersInOrder)
{
    const Service1Soap soap(endpoint());
    // The length 9 is passed explicitly so the leading NUL and the final 0xff byte stay in the
    // array; built from the literal alone, a QByteArray ends at the first NUL.
    const QByteArray bytes("\x00\x01GIF89a\xff", 9);
    struct Case {
        const char* operation;
        std::function<SoapOutcome()> call;
        std::vector<std::pair<std::string, std::string>> params;
    } cases[] = {
        { "SendMMS",
            [&] { return soap.SendMMS("u1", "pw", "13800000001,13800000002", "标题", "内容", bytes, "a.gif"); },
            { { "uid", "u1" }, { "pwd", "pw" }, { "mobno", "13800000001,13800000002" }, { "title", "标题" },
                { "content", "内容" }, { "Bytes", bytes.toStdString() }, { "mmsFileName", "a.gif" } } },
        { "SendFax", [&] { return soap.SendFax("u1", "pw", "02088886666", "张三", "报价", bytes, "报价.pdf"); },
            { { "uid", "u1" }, { "pwd", "pw" }, { "faxno", "02088886666" }, { "men", "张三" }, { "title", "报价" },
                { "Bytes", bytes.toStdString() }, { "FileName", "报价.pdf" } } },
        { "SendVoice",
            [&] { return soap.SendVoice("u1", "pw", "13800000001", "您好", "1", bytes, "4008806523", "", ""); },
            { { "uid", "u1" }, { "pwd", "pw" }, { "vto", "13800000001" }, { "vtxt", "您好" }, { "mode", "1" },
                { "FileBytes", bytes.toStdString() }, { "svrno", "4008806523" }, { "str_time", "" },
                { "end_time", "" } } },
    };
    // Each case makes its call and then reads the simulator's record of that same request, so the
    // calls must run one at a time.
    for (const Case& c : cases) {
        const SoapOutcome outcome = c.call();
        EXPECT_TRUE(outcome.ok) << c.operation << " " << q(outcome.error);
        EXPECT_GT(outcome.result.trimmed().size(), 3) << c.operation;
        const SoapCall call = lastCall();
        EXPECT_EQ(call.problem, "") << c.operation;
        EXPECT_EQ(call.operation, c.operation);
        // The SOAPAction header must be the namespace followed by the operation name, wrapped in
        // double quotes.
        EXPECT_EQ(call.action, std::string("\"http://ws.tandrel.example/") + c.operation + "\"");
        EXPECT_EQ(call.contentType, "text/xml; charset=\"utf-8\"");
        EXPECT_EQ(call.userAgent, kSoapUserAgent);
        // params is a vector of name/value pairs, so this fails on any reordering as well as on a
        // wrong value. The byte parameters are compared as the raw bytes the simulator decoded.
        EXPECT_EQ(call.params, c.params) << c.operation;
    }
}

TEST_F(SoapTest, TheEnvelopeIsDocumentLiteral)
{
    const Service1Soap soap(endpoint());
    // The check below compares the whole envelope as one string, so any added whitespace, changed
    // declaration or changed namespace prefix fails it.
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                             "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                             "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
    const std::string tail = "</soap:Body></soap:Envelope>";
    struct Case {
        std::function<void()> call;
        std::string body;
    } cases[] = {
        { [&] { soap.SendMMS("u1", "pw", "13800000001", "t", "c", QByteArray("GIF"), "a.gif"); },
            "<SendMMS xmlns=\"http://ws.tandrel.example/\"><uid>u1</uid><pwd>pw</pwd><mobno>13800000001</mobno>"
            "<title>t</title><content>c</content><Bytes>R0lG</Bytes><mmsFileName>a.gif</mmsFileName></SendMMS>" },
        { [&] { soap.SendFax("u1", "pw", "02088886666", "m", "t", QByteArray("%PDF"), "a.pdf"); },
            "<SendFax xmlns=\"http://ws.tandrel.example/\"><uid>u1</uid><pwd>pw</pwd><faxno>02088886666</faxno>"
            "<men>m</men><title>t</title><Bytes>JVBERg==</Bytes><FileName>a.pdf</FileName></SendFax>" },
        { [&] { soap.SendVoice("u1", "pw", "13800000001", "v", "0", QByteArray(), "400", "", ""); },
            "<SendVoice xmlns=\"http://ws.tandrel.example/\"><uid>u1</uid><pwd>pw</pwd><vto>13800000001</vto>"
            "<vtxt>v</vtxt><mode>0</mode><FileBytes/><svrno>400</svrno><str_time/><end_time/></SendVoice>" },
    };
    // In the expected bodies, byte parameters travel as base64: the three bytes of "GIF" become
    // four characters, and the four bytes of "%PDF" pad out to eight. An empty byte array or empty
    // string becomes a self-closing element such as <FileBytes/>.
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(lastCall().envelope, head + c.body + tail);
        EXPECT_EQ(lastCall().problem, "");
    }
}

TEST_F(SoapTest, EveryByteAndEveryCharacterArrivesIntact)
{
    QByteArray picture;
    // The pattern steps by 7 modulo 256, and 7 is odd, so the first 256 bytes already hold every
    // byte value.
    for (int i = 0; i < 100000; ++i)
        picture.append(char((i * 7 + i / 256) & 0xff));
    // The text mixes XML special characters, an already escaped entity, the CDATA terminator
    // "]]>", an emoji needing a UTF-16 surrogate pair and other non-ASCII letters. All of them
    // must come back unchanged in each string parameter.
    const QString awkward = QStringLiteral("\"引号\" 'x' <b>&amp; ]]> 😀 ẞ ŉ \u0F00");
    const SoapOutcome outcome
        = Service1Soap(endpoint()).SendMMS("u1", "pw", "13800000001", awkward, awkward, picture, awkward);
    ASSERT_TRUE(outcome.ok) << q(outcome.error);
    const SoapCall call = lastCall();
    EXPECT_EQ(call.param("Bytes"), picture.toStdString());
    EXPECT_EQ(call.param("title"), q(awkward));
    EXPECT_EQ(call.param("content"), q(awkward));
    EXPECT_EQ(call.param("mmsFileName"), q(awkward));
    // The exact base64 of the whole picture must appear in the envelope, so the encoding may not
    // insert line breaks or split the data.
    EXPECT_NE(call.envelope.find(picture.toBase64().toStdString()), std::string::npos);
}

TEST_F(SoapTest, TheNamespaceIsASetting)
{
    // The simulator now expects another namespace, so a client still on its default must be
    // refused until the endpoint's ns is changed to match.
    sim.webService().setNamespace("http://other.example/ws/");
    SoapEndpoint e = endpoint();
    EXPECT_FALSE(Service1Soap(e).SendMMS("u1", "pw", "13800000001", "t", "c", {}, "").ok);
    e.ns = QStringLiteral("http://other.example/ws/");
    const SoapOutcome outcome = Service1Soap(e).SendMMS("u1", "pw", "13800000001", "t", "c", {}, "");
    EXPECT_TRUE(outcome.ok) << q(outcome.error);
    EXPECT_EQ(lastCall().action, "\"http://other.example/ws/SendMMS\"");
}

TEST_F(SoapTest, FailuresComeBackAsErrorsWithTheirText)
{
    // Listening on port 0 takes a free local port, and closing it at once leaves a port that
    // refuses connections, which the unreachable case uses.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const int closedPort = closed.serverPort();
    closed.close();

    struct Case {
        const char* name;
        std::function<void()> script;
        QString url;
        const char* errorPart;
    } cases[] = {
        { "fault", [&] { sim.webService().scriptReply(WebService::fault("Server was unable to process request.")); },
            {}, "Server was unable to process request." },
        { "http 500 without a fault", [&] { sim.webService().scriptReply(Reply::text("Internal error", 500)); }, {},
            "HTTP 500" },
        { "http 404", [&] { sim.webService().scriptReply(Reply::text("not here", 404)); }, {}, "HTTP 404" },
        { "not xml", [&] { sim.webService().scriptReply(Reply::text("-01")); }, {}, "not XML" },
        { "no result element",
            [&] {
                // A fault built with status 200 is only the starting value. Its body is replaced
                // by a well-formed answer whose SendMMSResponse holds no SendMMSResult.
                Reply r = WebService::fault("x", 200);
                r.body
                    = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                      "<soap:Body><SendMMSResponse xmlns=\"http://ws.tandrel.example/\"/></soap:Body></soap:Envelope>";
                sim.webService().scriptReply(r);
            },
            {}, "SendMMSResult" },
        { "other operation's answer",
            [&] { sim.webService().scriptReply(sim.webService().result("SendFax", "F1234")); }, {}, "SendMMSResponse" },
        { "dropped",
            [&] {
                Reply r = sim.webService().result("SendMMS", "M123456");
                r.cut = Reply::Cut::Drop;
                sim.webService().scriptReply(r);
            },
            {}, "" },
        { "unreachable", [] {}, QStringLiteral("http://127.0.0.1:%1/Service.asmx").arg(closedPort), "" },
        { "silent server",
            [&] {
                Reply r = sim.webService().result("SendMMS", "M123456");
                // Held back 3000 ms, the answer outlasts the {1, 1} options every case here runs
                // with.
                r.delayMs = 3000;
                sim.webService().scriptReply(r);
            },
            {}, "" },
    };
    // Scripts are cleared before each case so that a reply one case left unused cannot answer the
    // next. An empty errorPart is contained in any string, so those cases only require a non-empty
    // error.
    for (const Case& c : cases) {
        sim.webService().clearScripts();
        c.script();
        // The short options keep the dropped and silent cases from holding up the test.
        SoapEndpoint e = endpoint({ 1, 1 });
        if (!c.url.isEmpty())
            e.url = c.url;
        const SoapOutcome outcome = Service1Soap(e).SendMMS("u1", "pw", "13800000001", "t", "c", {}, "");
        EXPECT_FALSE(outcome.ok) << c.name;
        EXPECT_FALSE(outcome.error.isEmpty()) << c.name;
        EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.errorPart))) << c.name << ": " << q(outcome.error);
    }
    EXPECT_EQ(money(), 10); // nothing was charged by scripted answers
}

TEST_F(SoapTest, AnswersAreReadUpToAFewMegabytesOnly)
{
    // The result padded with spaces inside its element: the task number still reads, but the
    // answer grows. Past the bound the call fails before the answer is held whole.
    struct Case {
        const char* name;
        qsizetype padding;
        bool accepted;
    } cases[] = {
        { "a task number", 0, true },
        { "3 MB of padding", 3 << 20, true },
        { "just over the bound", kSoapAnswerLimit, false },
        { "64 MB", qsizetype(64) << 20, false },
    };
    for (const Case& c : cases) {
        sim.webService().clearScripts();
        // The padding goes inside the result element. 3 << 20 is 3145728 spaces, and that answer
        // is accepted. Padding of kSoapAnswerLimit alone, plus the envelope around it, already
        // exceeds the bound.
        Reply r = sim.webService().result("SendMMS", "M123456" + std::string(size_t(c.padding), ' '));
        r.raw = true;
        sim.webService().scriptReply(std::move(r));
        const SoapOutcome outcome = Service1Soap(endpoint()).SendMMS("u1", "pw", "13800000001", "t", "c", {}, "");
        EXPECT_EQ(outcome.ok, c.accepted) << c.name << ": " << q(outcome.error);
        if (c.accepted) {
            // The reader yields the trimmed text, so the task number reads as M123456 however many
            // spaces follow it.
            EXPECT_EQ(readSendMMSReply(outcome.result).taskNumber, QStringLiteral("M123456")) << c.name;
        } else {
            EXPECT_TRUE(outcome.error.contains(QStringLiteral("longer than"))) << c.name << ": " << q(outcome.error);
            // A refused answer also leaves result empty, so nothing partial reaches the caller.
            EXPECT_TRUE(outcome.result.isEmpty()) << c.name;
        }
    }
}

TEST_F(SoapTest, AnInterruptedWorkerAbandonsTheCallAtOnce)
{
    // With the reply held back a full minute and endpoint options of 60, the call can only end
    // early through the interruption.
    Reply silent = sim.webService().result("SendMMS", "M123456");
    silent.delayMs = 60000;
    sim.webService().scriptReply(silent);
    SoapOutcome outcome;
    std::atomic<bool> started { false };
    QThread* worker = QThread::create([&] {
        started = true;
        outcome = Service1Soap(endpoint({ 60, 60 })).SendMMS("u1", "pw", "13800000001", "t", "c", {}, "");
    });
    worker->start();
    // Interrupting only after the simulator has recorded the request ensures the worker is already
    // inside the call rather than about to begin it.
    ASSERT_TRUE(test::waitUntil([&] { return started && !sim.webService().calls().empty(); }));
    worker->requestInterruption();
    EXPECT_TRUE(worker->wait(10000)); // far below the one-minute limits
    // outcome is read only after wait has returned, so the worker's write to it is finished.
    delete worker;
    EXPECT_FALSE(outcome.ok);
}

TEST_F(SoapTest, UploadProgressCountsUpToTheWholeRequestAndCanAbandonIt)
{
    Service1Soap soap(endpoint());
    qint64 lastSent = -1, total = -1;
    bool backwards = false;
    // Records whether the sent count ever decreases, and keeps the last sent and total figures.
    // Returning true lets the upload go on.
    soap.setUploadProgress([&](qint64 sent, qint64 all) {
        backwards = backwards || sent < lastSent;
        lastSent = sent;
        total = all;
        return true;
    });
    ASSERT_TRUE(soap.SendMMS("u1", "pw", "13800000001", "t", "c", QByteArray(60000, 'x'), "a.gif").ok);
    EXPECT_FALSE(backwards);
    // 60000 bytes become 80000 base64 characters, so a total above 80000 shows the count covers
    // the whole request, envelope included. lastSent equal to total shows the final report reached
    // the end.
    EXPECT_GT(total, 80000);
    EXPECT_EQ(lastSent, total);

    // A callback returning false abandons the upload, so the same send must now fail.
    soap.setUploadProgress([](qint64, qint64) { return false; });
    EXPECT_FALSE(soap.SendMMS("u1", "pw", "13800000001", "t", "c", QByteArray(60000, 'x'), "a.gif").ok);
}

TEST_F(SoapTest, TheServiceAnswersFromTheAccount)
{
    const Service1Soap soap(endpoint());
    // Returns the result text whether or not the call counts as ok, since refusals arrive as codes
    // in result.
    auto mms = [&](const char* pwd, const char* numbers) {
        return q(soap.SendMMS("u1", pwd, numbers, "t", "c", {}, "").result);
    };
    // A wrong password gives "-03" and an empty number list gives "-04"; neither changes the
    // balance.
    EXPECT_EQ(mms("bad", "13800000001"), "-03");
    EXPECT_EQ(mms("pw", ""), "-04");
    EXPECT_EQ(mms("pw", "13800000001,13800000002,13800000003,13800000004"), "M100001");
    // Only the four-number send is charged, taking 1.2 from the starting 10.
    EXPECT_NEAR(money(), 8.8, 1e-9);
    // Thirty numbers, only ten of them distinct, each followed by a comma.
    std::string many;
    for (int i = 0; i < 30; ++i)
        many += "1380000000" + std::to_string(i % 10) + ",";
    EXPECT_EQ(mms("pw", many.c_str()), "-01");
    // The lambda assigns false to the account's mms flag; its returned value is unused.
    sim.withState([](servicesim::ServiceState& s) { return s.accounts["u1"].mms = false; });
    EXPECT_EQ(mms("pw", "13800000001"), "-02");
    // A scripted result takes the place of the account's own handling, so SendFax returns "-09"
    // exactly as given.
    sim.webService().scriptResult("-09");
    EXPECT_EQ(q(soap.SendFax("u1", "pw", "02088886666", "", "", "x", "").result), "-09");
}

TEST_F(SoapTest, TheServiceRefusesMisshapenCalls)
{
    const QString url = QString::fromStdString(sim.url("/Service.asmx"));
    const QByteArray ns = "http://ws.tandrel.example/";
    auto envelope = [&](const QByteArray& inner) {
        return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
            + inner + "</s:Body></s:Envelope>";
    };
    const QByteArray good = "<GetMessageInfo xmlns=\"" + ns + "\"><snum>M1</snum></GetMessageInfo>";
    // Each case breaks one rule the simulator checks: the quoting or operation of SOAPAction, the
    // order or presence of parameters, the namespace of the operation element, or XML itself.
    struct Case {
        const char* name;
        QByteArray action;
        QByteArray body;
        const char* problem;
    } cases[] = {
        { "good", "\"" + ns + "GetMessageInfo\"", envelope(good), "" },
        { "action without quotes", ns + "GetMessageInfo", envelope(good), "SOAPAction" },
        { "action of another operation", "\"" + ns + "SendMMS\"", envelope(good), "SOAPAction" },
        { "parameters out of order", "\"" + ns + "TelCall\"",
            envelope("<TelCall xmlns=\"" + ns + "\"><pwd/><uid/><host_call/><caller/></TelCall>"), "parameter 1" },
        { "missing parameter", "\"" + ns + "TelCall\"",
            envelope("<TelCall xmlns=\"" + ns + "\"><uid/><pwd/><host_call/></TelCall>"), "missing parameter caller" },
        { "other namespace", "\"" + ns + "GetMessageInfo\"",
            envelope("<GetMessageInfo xmlns=\"urn:x\"><snum>M1</snum></GetMessageInfo>"), "namespace" },
        { "not xml", "\"" + ns + "GetMessageInfo\"", "uid=1&pwd=2", "not XML" },
    };
    for (const Case& c : cases) {
        // Calls are cleared first so that lastCall is this case's request. find of "" always gives
        // 0, so the first check passes trivially for the good case, and the second check is what
        // demands an empty problem there and a non-empty one elsewhere.
        sim.webService().clearCalls();
        rawPost(url, c.action, c.body);
        const std::string problem = lastCall().problem;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        EXPECT_EQ(problem.empty(), std::string(c.problem).empty()) << c.name;
    }
}

TEST(ReplyForms, TaskNumbersAndResultCodes)
{
    // These cases agree with acceptance by trimmed length above three, whatever the characters.
    // "1234" passes, " 123 " and "-09 " do not, and "  -0001  " trims to five characters and
    // passes.
    struct Case {
        const char* reply;
        bool fax, mms, voice; // accepted by each reader
    } cases[] = {
        { "M100001", true, true, true },
        { "1234", true, true, true },
        { " 123 ", false, false, false },
        { "-02", false, false, false },
        { "-01", false, false, false },
        { " -01", false, false, false },
        { "-09 ", false, false, false }, // the length counts once trimmed
        { "", false, false, false },
        { "  -0001  ", true, true, true },
    };
    for (const Case& c : cases) {
        const QString reply = QString::fromUtf8(c.reply);
        EXPECT_EQ(readSendFaxReply(reply).accepted, c.fax) << c.reply;
        EXPECT_EQ(readSendMMSReply(reply).accepted, c.mms) << c.reply;
        EXPECT_EQ(readSendVoiceReply(reply).accepted, c.voice) << c.reply;
        const TaskReply voice = readSendVoiceReply(reply);
        // An accepted reply gives the trimmed text as its task number, while a refused one keeps
        // the untrimmed text as its code.
        EXPECT_EQ(voice.accepted ? voice.taskNumber : voice.code, voice.accepted ? reply.trimmed() : reply) << c.reply;
    }
}
