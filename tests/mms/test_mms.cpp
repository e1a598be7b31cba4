// The MMS operations: the checks of Submit, the SendMMS call and its record, the record listing.
#include "client/core/appcontext.h"
#include "client/mms/mmssubmit.h"
#include "client/numbers/optoutlist.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "tests/support/chargedrequests.h"
#include "tests/support/databaselock.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/simclient.h"
#include "tools/servicesim/webservicepages.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>

using namespace tandrel;

namespace {

// Builds a string of n copies of c for the text-length cases.
QString ascii(int n, char c = 'a')
{
    return QString(n, QLatin1Char(c));
}

// Writes three picture files: a small one, and one on each side of the size limit, at 100000 and
// 100001 bytes.
class MmsChecks : public ::testing::Test {
protected:
    MmsChecks()
    {
        // Only the size and the readability of these files matter to the cases, so the content is
        // filler.
        test::writeFile(folder.file("p.gif"), QByteArray(1000, 'g'));
        test::writeFile(folder.file("limit.gif"), QByteArray(100000, 'g'));
        test::writeFile(folder.file("over.gif"), QByteArray(100001, 'g'));
    }
    // Returns a form that passes every check, so each case below changes one thing. The cost is 4
    // × 0.3 = 1.2, well under the balance of 10. textLength is set apart from text, and the length
    // cases set both.
    MmsForm valid() const
    {
        MmsForm f;
        f.kind = MmsKind::Picture;
        f.numbers = QStringLiteral("13800000001\n13800000002\n13800000003\n13800000004");
        f.count = 4;
        f.title = QStringLiteral("标题");
        f.text = QStringLiteral("内容");
        f.textLength = 2;
        f.picturePath = folder.file("p.gif");
        f.balance = 10;
        f.price = 0.3;
        return f;
    }
    test::TempFolder folder;
};

} // namespace

// Each case changes one field of valid(), which shows the message and focus that field brings
// about. "empty list with a count" passes, so the emptiness check reads count and not the numbers
// text. A picture message allows 500 characters and a text-only one 1000. The cost cases turn on 4
// × 0.3 = 1.2: a balance of 1.19 fails and 1.2 passes. A text-only form skips every picture check,
// even for a missing file.
TEST_F(MmsChecks, SubmitChecksInOrder)
{
    const QString numbers = QStringLiteral("接收彩信的手机号码为空。");
    const QString title = QStringLiteral("请填写好彩信标题。");
    const QString length = QStringLiteral("内容超过长度。");
    const QString balance = QStringLiteral("您余额不足以本次操作,为了不影响您的工作请充值或减少发送量。");
    const QString noPicture = QStringLiteral("没有选择彩信图片文件");
    const QString tooBig = QStringLiteral("彩信图片太大，建议在50K之内。");
    using F = MmsCheck::Field;
    // An empty message means the form passes; focus names the field the check points at.
    struct Case {
        const char* name;
        std::function<void(MmsForm&)> change;
        QString message; // empty: passes
        F focus;
    } cases[] = {
        { "valid", [](MmsForm&) {}, {}, F::None },
        { "empty list", [](MmsForm& f) { f.numbers.clear(), f.count = 0; }, numbers, F::Numbers },
        { "empty list with a count", [](MmsForm& f) { f.numbers.clear(); }, {}, F::None },
        { "empty title", [](MmsForm& f) { f.title.clear(); }, title, F::Title },
        { "title hint", [](MmsForm& f) { f.title = QString::fromUtf8(kMmsTitleHint); }, title, F::Title },
        { "500 characters", [](MmsForm& f) { f.text = ascii(500), f.textLength = 500; }, {}, F::None },
        { "501 characters", [](MmsForm& f) { f.text = ascii(501), f.textLength = 501; }, length, F::Text },
        { "501 characters, text only",
            [](MmsForm& f) { f.kind = MmsKind::Text, f.text = ascii(501), f.textLength = 501; }, {}, F::None },
        { "1000 characters, text only",
            [](MmsForm& f) { f.kind = MmsKind::Text, f.text = ascii(1000), f.textLength = 1000; }, {}, F::None },
        { "1001 characters, text only",
            [](MmsForm& f) { f.kind = MmsKind::Text, f.text = ascii(1001), f.textLength = 1001; }, length, F::Text },
        { "cost above the balance", [](MmsForm& f) { f.balance = 1.19; }, balance, F::None },
        { "cost equal to the balance", [](MmsForm& f) { f.balance = 1.2; }, {}, F::None },
        { "no picture", [](MmsForm& f) { f.picturePath.clear(); }, noPicture, F::Picture },
        { "no picture, text only", [](MmsForm& f) { f.kind = MmsKind::Text, f.picturePath.clear(); }, {}, F::None },
        { "100000 bytes", [this](MmsForm& f) { f.picturePath = folder.file("limit.gif"); }, {}, F::None },
        { "100001 bytes", [this](MmsForm& f) { f.picturePath = folder.file("over.gif"); }, tooBig, F::Picture },
        { "picture gone", [this](MmsForm& f) { f.picturePath = folder.file("gone.gif"); },
            QStringLiteral("无法读取彩信图片文件：") + folder.file("gone.gif"), F::Picture },
        { "picture gone, text only",
            [this](MmsForm& f) { f.kind = MmsKind::Text, f.picturePath = folder.file("gone.gif"); }, {}, F::None },
    };
    // A fresh valid form for each case keeps one case's change out of the next.
    for (const Case& c : cases) {
        MmsForm form = valid();
        c.change(form);
        const MmsCheck check = checkMms(form);
        // ok must agree with whether a message is given.
        EXPECT_EQ(check.ok, c.message.isEmpty()) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
        EXPECT_EQ(check.focus, c.focus) << c.name;
    }
}

// Shows what a passing form turns into. Numbers lose spaces and line breaks and are joined by
// commas with no trailing comma. Title and content are trimmed, the picture file is read in and
// its base name kept, and the cost is count times price.
TEST_F(MmsChecks, WhatIsSent)
{
    MmsForm form = valid();
    // CRLF and LF line ends, inner spaces and a trailing newline, which must all be tidied away.
    form.numbers = QStringLiteral(" 13800000001\r\n138 0000 0002\n13800000003\n");
    form.count = 3;
    form.title = QStringLiteral("  标题 ");
    form.text = QStringLiteral(" 内容 ");
    MmsCheck check = checkMms(form);
    ASSERT_TRUE(check.ok);
    EXPECT_EQ(check.submission.mobno, "13800000001,13800000002,13800000003");
    EXPECT_EQ(check.submission.title, "标题");
    EXPECT_EQ(check.submission.content, "内容");
    EXPECT_EQ(check.submission.bytes, QByteArray(1000, 'g'));
    EXPECT_EQ(check.submission.fileName, "p.gif");
    // 3 × 0.3 is not exact in binary floating point, hence the tolerance.
    EXPECT_NEAR(check.submission.cost, 0.9, 1e-9);

    // A text-only message sends no bytes, but the name of whatever the path holds.
    form.kind = MmsKind::Text;
    // A backslash path still gives its last component as the name, and no file is read for a
    // text-only message.
    form.picturePath = QStringLiteral("C:\\图片\\旧.gif");
    check = checkMms(form);
    ASSERT_TRUE(check.ok);
    EXPECT_TRUE(check.submission.bytes.isEmpty());
    EXPECT_EQ(check.submission.fileName, "旧.gif");

    // The sent lines are removed only when the list begins with them line for line. "1\n3" and
    // "1\n23" are left whole, because whole lines are compared. A trailing newline on the sent
    // list is tolerated.
    EXPECT_EQ(listAfterSending(QStringLiteral("1\n2"), QStringLiteral("1\n2")), "");
    EXPECT_EQ(listAfterSending(QStringLiteral("1\n2\n3\n4"), QStringLiteral("1\n2")), "3\n4");
    EXPECT_EQ(listAfterSending(QStringLiteral("1\n3"), QStringLiteral("1\n2")), "1\n3");
    EXPECT_EQ(listAfterSending(QStringLiteral("1\n23"), QStringLiteral("1\n2")), "1\n23");
    EXPECT_EQ(listAfterSending(QStringLiteral("1\n2\n3"), QStringLiteral("1\n2\n")), "3");
    // CRLF, LF and a lone CR are all dropped.
    EXPECT_EQ(normaliseMmsText(QStringLiteral("a\r\nb\nc\rd")), "abcd");
    // Commas become line ends, while spaces and CR are dropped: "138 1,139\r2," gives
    // "1381\n1392\n", trailing newline included.
    EXPECT_EQ(mmsRecordNumbersText(QStringLiteral("138 1,139\r2,")), "1381\n1392\n");
}

namespace {

// Runs submitMms against the simulated web service. The title and content carry quotes, markup
// characters, "]]>", an emoji and ẞ, so they must survive the SOAP round trip and the record
// unchanged.
class MmsSubmit : public test::SimClientTest {
protected:
    MmsSubmit()
        : SimClientTest("pw", 10, QDateTime::currentDateTime())
    {
        submission.mobno = QStringLiteral("13800000001,13800000002,13800000003,13800000004");
        submission.title = QStringLiteral("标题 'x' \"y\" <&]]> 😀 ẞ");
        submission.content = QStringLiteral("内容 ]]> 😀");
        // The explicit length of 10 keeps the NUL byte and the bytes after it.
        submission.bytes = QByteArray("\x89PNG\r\n\x1a\n\x00\xff", 10);
        submission.fileName = QStringLiteral("图 '1'.png");
        submission.count = 4;
        submission.cost = 1.2;
    }
    // By default the request goes to the simulator's service path, and the url parameter points it
    // elsewhere. The namespace and the database come from the shared context, so records land
    // where stored() reads them.
    MmsOutcome submit(const std::string& url = std::string(), HttpOptions http = { 2, 5 })
    {
        SoapEndpoint e;
        e.url = QString::fromStdString(url.empty() ? sim.url("/Service.asmx") : url);
        e.ns = context->endpoints().soapNamespace;
        e.http = http;
        return submitMms(Service1Soap(e), QStringLiteral("u1"), QStringLiteral("pw"), submission, context->database());
    }
    // Reads the record columns that the assertions compare, in a fixed order.
    sql::Rows stored()
    {
        return fetch(QStringLiteral("select uid, snum, mobcount, mobno, title, coutent, mmsfiles, tag from mms_list"));
    }

    // Each test may change this before calling submit().
    MmsSubmission submission;
};

} // namespace

// The simulator accepts the task as M100001. The record keeps the count, numbers, title, content
// and file name as submitted, with the tag "成功".
TEST_F(MmsSubmit, AnAcceptedTaskIsRecordedAsSent)
{
    const MmsOutcome outcome = submit();
    ASSERT_EQ(outcome.end, MmsOutcome::End::Sent) << outcome.error.toStdString();
    EXPECT_EQ(outcome.taskNumber, "M100001");
    EXPECT_EQ(mmsOutcomeMessage(outcome), "彩信的提交成功！手机收到仍需要一段时间,请您耐心等侯！");
    const sql::Rows rows = stored();
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0],
        QStringList({ "u1", "M100001", "4", submission.mobno, submission.title, submission.content, submission.fileName,
            "成功" }));
    // The last call the simulator received shows what actually went over the wire.
    const auto call = sim.webService().calls().back();
    EXPECT_EQ(call.param("title"), submission.title.toStdString());
    // The raw bytes, NUL and 0xff included, arrive as they were sent.
    EXPECT_EQ(call.param("Bytes"), submission.bytes.toStdString());
    EXPECT_EQ(call.param("mmsFileName"), submission.fileName.toStdString());
}

// Numbers on the user's opt-out list are left out of the call, its record and its cost, and the
// message says how many; with every number listed nothing is sent.
TEST_F(MmsSubmit, NumbersOnTheOptOutListAreLeftOutAndTold)
{
    // For u1, numbers 2 and 4 are opted out. Number 1 is opted out only for u2, so it is still
    // sent for u1.
    test::seeding([&] {
        optout::add(
            context->database().connection(), "u1", { "13800000002", "13800000004" }, "TD", "2026-01-05 09:00:00");
        optout::add(context->database().connection(), "u2", { "13800000001" }, "TD", "2026-01-05 09:00:00");
    });
    MmsOutcome outcome = submit();
    ASSERT_EQ(outcome.end, MmsOutcome::End::Sent) << outcome.error.toStdString();
    // Two of the four numbers are left out, so the cost is 2 × 0.3 = 0.6.
    EXPECT_EQ(outcome.leftOut, 2);
    EXPECT_DOUBLE_EQ(outcome.cost, 0.6);
    EXPECT_EQ(sim.webService().calls().back().param("mobno"), "13800000001,13800000003");
    // mid(2, 2) picks mobcount and mobno, which both reflect only the numbers that were sent.
    EXPECT_EQ(stored().rows.at(0).mid(2, 2), QStringList({ "2", "13800000001,13800000003" }));
    EXPECT_EQ(mmsOutcomeMessage(outcome),
        QStringLiteral("彩信的提交成功！手机收到仍需要一段时间,请您耐心等侯！\n已略过退订名单中的 2 个号码。"));

    // The call count is saved so the check below can show that the next submit makes no call.
    const size_t calls = sim.webService().calls().size();
    submission.mobno = QStringLiteral("13800000002,13800000004");
    submission.count = 2;
    outcome = submit();
    // With every number opted out, submit ends without reaching the service.
    EXPECT_EQ(outcome.end, MmsOutcome::End::AllOptedOut);
    EXPECT_EQ(sim.webService().calls().size(), calls);
    EXPECT_EQ(mmsOutcomeMessage(outcome), QStringLiteral("接收号码都在退订名单中，彩信未发送。"));
}

// The known codes map to their messages. An unknown code, a reply with a leading space, and an
// empty reply are still refusals but carry no message. A SOAP fault, an HTTP 500 and a body that
// is not XML all count as failures with "本地错误". A refusal or a failed request writes no record.
TEST_F(MmsSubmit, RefusalsAndFailuresStoreNothing)
{
    struct Case {
        std::function<void()> script;
        MmsOutcome::End end;
        QString message;
    } cases[] = {
        { [&] { sim.webService().scriptResult("-01"); }, MmsOutcome::End::Refused,
            QStringLiteral("余额不足以本次操作,请重新登录再试") },
        { [&] { sim.webService().scriptResult("-02"); }, MmsOutcome::End::Refused,
            QStringLiteral("很抱歉！您尚未开通彩信服务，如需开通请与我们联系！祝您工作愉快！") },
        { [&] { sim.webService().scriptResult("-03"); }, MmsOutcome::End::Refused,
            QStringLiteral("发送失败!密码验证失败，请重新登录 -03") },
        { [&] { sim.webService().scriptResult("-04"); }, MmsOutcome::End::Refused, QStringLiteral("参数不足") },
        { [&] { sim.webService().scriptResult("-09"); }, MmsOutcome::End::Refused,
            QStringLiteral("系统维护中..请稍侯再试！ -9") },
        { [&] { sim.webService().scriptResult("-05"); }, MmsOutcome::End::Refused, QString() },
        { [&] { sim.webService().scriptResult(" -01"); }, MmsOutcome::End::Refused, QString() },
        { [&] { sim.webService().scriptResult(""); }, MmsOutcome::End::Refused, QString() },
        { [&] { sim.webService().scriptReply(servicesim::WebService::fault("boom")); }, MmsOutcome::End::Failed,
            QStringLiteral("本地错误") },
        { [&] { sim.webService().scriptReply(servicesim::Reply::text("oops", 500)); }, MmsOutcome::End::Failed,
            QStringLiteral("本地错误") },
        { [&] { sim.webService().scriptReply(servicesim::Reply::text("M100001 but not XML")); },
            MmsOutcome::End::Failed, QStringLiteral("本地错误") },
    };
    for (const Case& c : cases) {
        // Each script applies to the next call only.
        c.script();
        const MmsOutcome outcome = submit();
        EXPECT_EQ(outcome.end, c.end) << c.message.toStdString();
        EXPECT_EQ(mmsOutcomeMessage(outcome), c.message);
    }
    // Checked once, after every case has run.
    EXPECT_TRUE(stored().rows.empty());
}

TEST_F(MmsSubmit, AnAcceptedTaskThatCannotBeStoredIsNamed)
{
    // Neither the database nor the spool beside it can take the record.
    ASSERT_TRUE(sql::execute(context->database().connection(), QStringLiteral("drop table mms_list")));
    // A directory placed where the spool file would go stops the spool from being written as well.
    ASSERT_TRUE(QDir().mkdir(Spool::besideDatabase(context->database().file())));
    const MmsOutcome outcome = submit();
    EXPECT_EQ(outcome.end, MmsOutcome::End::SentNotStored);
    // The message still quotes the task number, so the accepted task is not lost to the user.
    EXPECT_TRUE(mmsOutcomeMessage(outcome).contains(QStringLiteral("M100001")));
}

// Same lock pattern as for voice and fax records: the send succeeds, the record waits in the
// spool, and moveIn brings it in with its task number once the lock is gone.
TEST_F(MmsSubmit, AnAcceptedTaskIsKeptWhileTheDatabaseIsLocked)
{
    // A short busy timeout, then a fresh connection for the submit.
    context->database().setBusyTimeoutMs(10);
    context->database().closeThreadConnection();
    auto lock = std::make_unique<test::DatabaseLock>(context->database().file());
    ASSERT_TRUE(lock->held());
    const MmsOutcome outcome = submit();
    EXPECT_EQ(outcome.end, MmsOutcome::End::Sent) << "the record waits in the spool";
    EXPECT_FALSE(Spool(context->database()).pending().empty());
    lock.reset();
    const Spool::Moved moved = Spool::moveIn(context->database());
    ASSERT_TRUE(moved.ok);
    EXPECT_EQ(moved.moved, 1);
    ASSERT_EQ(stored().rows.size(), 1u);
    EXPECT_EQ(stored().rows[0].value(1), "M100001");
}

// A call that went out and got no answer may have been taken and charged: its record says that the
// outcome is unknown. One that reached no service leaves nothing.
TEST_F(MmsSubmit, ACallWithoutAnAnswerIsRecordedWithItsOutcomeUnknown)
{
    // Starting and stopping a simulator yields a URL with no running server behind it.
    servicesim::Simulator closed;
    ASSERT_TRUE(closed.start());
    const std::string nowhere = closed.url("/Service.asmx");
    closed.stop();
    // The accepted reply is held back for 5000 ms.
    servicesim::Reply late = sim.webService().result("SendMMS", "M7");
    late.delayMs = 5000;
    sim.webService().scriptReply(late);
    // Here the request reached the service but no answer came back, which leaves the one record
    // with an empty task number and the tag "结果未知".
    EXPECT_EQ(submit(std::string(), { 2, 1 }).end, MmsOutcome::End::Failed);
    // Here no service was reached, so no record is added.
    EXPECT_EQ(submit(nowhere).end, MmsOutcome::End::Failed);
    const sql::Rows rows = stored();
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0],
        QStringList({ "u1", "", "4", submission.mobno, submission.title, submission.content, submission.fileName,
            QStringLiteral("结果未知") }));
    // The unknown-outcome record went into the table; none is left in the spool.
    EXPECT_TRUE(Spool(context->database()).pending().empty());
}

// A disk without room for the announcement has none for the record either: nothing is sent.
TEST_F(MmsSubmit, AFullDiskSendsNothing)
{
    // The connection is opened before the file-size limit is set.
    QSqlDatabase db = context->database().connection();
    const QString spool = Spool::besideDatabase(context->database().file());
    // The limit equals the spool's current size, so the spool file cannot grow.
    test::FileSizeLimit limit(rlim_t(QFileInfo(spool).size()));
    // If set() fails, the test stops here.
    ASSERT_TRUE(limit.set());
    const MmsOutcome outcome = submit();
    // The limit is released right after the submit so the checks below can read and write.
    limit.release();
    EXPECT_EQ(outcome.end, MmsOutcome::End::NoRoom);
    EXPECT_EQ(
        mmsOutcomeMessage(outcome), QStringLiteral("磁盘已满，彩信未发送：发送记录无法保存。请清理磁盘后再发送。"));
    // The service received no call: the send is stopped before the request goes out.
    EXPECT_TRUE(sim.webService().calls().empty());
    // Nothing reached the spool.
    EXPECT_EQ(Spool::moveIn(context->database()).moved, 0);
    EXPECT_TRUE(stored().rows.empty());
}

namespace {

// One environment variable both hands the child its folder and marks a run as the child.
const char* const kMmsChild = "TANDREL_MMS_CHILD";

} // namespace

// The child of MmsKill: in the folder it is given, sends an MMS that the service never answers and
// waits to be killed.
TEST(MmsChild, Run)
{
    const QString folder = qEnvironmentVariable(kMmsChild);
    // Without the variable set this test skips, so an ordinary run of the suite does nothing here.
    if (folder.isEmpty())
        GTEST_SKIP() << "started by MmsKill only";
    servicesim::Simulator sim;
    ASSERT_TRUE(sim.start());
    servicesim::Account account;
    account.pwd = "pw";
    account.money = 10;
    sim.addAccount("u1", account);
    servicesim::Reply never = sim.webService().result("SendMMS", "M1");
    // The reply is held back for 600000 ms, and e.http below is { 2, 900 }, so the child is still
    // waiting when the parent kills it.
    never.delayMs = 600000;
    sim.webService().scriptReply(never);
    // The database sits in the folder the parent passed, so the parent finds the spool beside it.
    Database database(folder + QStringLiteral("/db.db"));
    SoapEndpoint e;
    e.url = QString::fromStdString(sim.url("/Service.asmx"));
    e.http = { 2, 900 };
    MmsSubmission submission;
    submission.mobno = QStringLiteral("13800000001,13800000002");
    submission.title = QStringLiteral("标题");
    submission.content = QStringLiteral("内容");
    submission.bytes = QByteArray("GIF89a");
    submission.fileName = QStringLiteral("p.gif");
    submission.count = 2;
    submitMms(Service1Soap(e), QStringLiteral("u1"), QStringLiteral("pw"), submission, database);
    std::getchar(); // until the parent kills this process
}

// A run killed while its MMS waits for the service's answer leaves, at the next start, a record
// whose outcome is unknown: the user asks the service rather than sending it again blind.
TEST(MmsKill, AKilledRunLeavesARecordWhoseOutcomeIsUnknown)
{
    test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("db.db"));
    Spool spool(Spool::besideDatabase(file));
    // killWhen runs MmsChild.Run as a child process with the folder in kMmsChild, and kills it
    // once the spool holds an entry. That entry is the record written before the call.
    ASSERT_TRUE(test::killWhen("MmsChild.Run", kMmsChild, folder.path(), [&] { return !spool.pending().empty(); }));

    // The next start.
    Database database(file);
    // A new Database with moveIn stands for the next start: it takes in what the killed run left
    // behind.
    const Spool::Moved moved = Spool::moveIn(database);
    EXPECT_TRUE(moved.ok) << moved.error.toStdString();
    const sql::Rows rows = sql::fetchAll(
        database.connection(), QStringLiteral("select uid, snum, mobcount, mobno, title, tag from mms_list"));
    ASSERT_EQ(rows.rows.size(), 1u);
    // The record has no task number and the tag "结果未知", with the count and numbers of the
    // interrupted send.
    EXPECT_EQ(rows.rows[0],
        QStringList({ "u1", "", "2", "13800000001,13800000002", QStringLiteral("标题"), QStringLiteral("结果未知") }));
    EXPECT_TRUE(spool.pending().empty());
    // Closes this thread's connection before the database and the folder go out of scope.
    database.closeThreadConnection();
}

// Rows on the first day at midnight and on the last day at 23:59:59 are listed, so both end days
// count whole. Rows a second outside the range and rows of u2 are left out. The order follows
// insertion, newest first: "middle" was inserted last and comes first although its time lies
// between the other two.
TEST_F(MmsSubmit, TheListingHoldsBothDaysWholeNewestFirst)
{
    QSqlDatabase db = context->database().connection();
    const QString insert = QStringLiteral("insert into mms_list(uid, snum, intime) values(?, ?, ?)");
    const QList<QStringList> rows
        = { { "u1", "before", "2025-12-31 23:59:59" }, { "u1", "first", "2026-01-01 00:00:00" },
              { "u1", "last", "2026-01-03 23:59:59" }, { "u2", "other user", "2026-01-02 12:00:00" },
              { "u1", "after", "2026-01-04 00:00:00" }, { "u1", "middle", "2026-01-02 08:00:00" } };
    for (const QStringList& r : rows)
        ASSERT_TRUE(sql::execute(db, insert, { r[0], r[1], r[2] }));
    const sql::Rows listed = sql::fetchAll(
        db, mmsRecordStatement(), mmsRecordValues(QStringLiteral("u1"), QDate(2026, 1, 1), QDate(2026, 1, 3)));
    ASSERT_TRUE(listed.ok) << listed.error.toStdString();
    // The column is found by name rather than by position.
    const int snum = int(listed.columns.indexOf(QStringLiteral("snum")));
    QStringList order;
    for (const QStringList& r : listed.rows)
        order << r[snum];
    EXPECT_EQ(order, QStringList({ "middle", "last", "first" }));
}

// Without a settings file the endpoints carry the built-in namespace. After the ini file in the
// folder sets namespace under [service], a new AppContext reads that value instead.
TEST(MmsSettings, TheWebServiceNamespaceIsASettingWithAFixedDefault)
{
    test::TempFolder folder;
    test::RecordingDialogs dialogs;
    EXPECT_EQ(AppContext(folder.path(), dialogs).endpoints().soapNamespace, "http://ws.tandrel.example/");
    // The ini text uses CRLF line ends.
    test::writeFile(folder.file("pelto.ini"), "[service]\r\nnamespace=http://other.example/ws/\r\n");
    EXPECT_EQ(AppContext(folder.path(), dialogs).endpoints().soapNamespace, "http://other.example/ws/");
}
