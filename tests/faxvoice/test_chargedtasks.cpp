// Fax and voice tasks and call-back calls are charged once the service has them: each is announced
// in the spool before it goes out. A run killed while one is out, or a request that goes out and
// gets no answer, leaves a record whose outcome is unknown; a disk without room for the
// announcement sends nothing.
#include "client/fax/faxsubmit.h"
#include "client/numbers/optoutlist.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/voice/callback.h"
#include "client/voice/voicesubmit.h"
#include "tests/support/chargedrequests.h"
#include "tools/servicesim/simulator.h"
#include "tools/servicesim/webservicepages.h"

#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>

using namespace tandrel;

namespace {

const char* const kCallPage = "/voice_service/superphone.asp";

// One kind of charged request: how it is sent, how the service is told to answer it late (or
// with a task number), and the record it leaves.
struct Charged {
    const char* name;
    // Sends it to `sim` from the program folder `folder`; returns the message for the user.
    std::function<QString(Database&, servicesim::Simulator&, const QString& folder, const HttpOptions&, Clock&)> send;
    std::function<void(servicesim::Simulator&, const std::string& answer, int delayMs)> answer;
    std::function<size_t(servicesim::Simulator&)> requests; // received by the service
    const char* records; // the record's columns
    QStringList unknown; // the record whose outcome is unknown
};

SoapEndpoint endpoint(servicesim::Simulator& sim, const HttpOptions& http)
{
    SoapEndpoint e;
    e.url = QString::fromStdString(sim.url("/Service.asmx"));
    e.http = http;
    return e;
}

std::vector<Charged> chargedKinds()
{
    auto soapAnswer = [](const char* operation) {
        return [operation](servicesim::Simulator& sim, const std::string& answer, int delayMs) {
            servicesim::Reply reply = sim.webService().result(operation, answer);
            reply.delayMs = delayMs;
            sim.webService().scriptReply(reply);
        };
    };
    auto soapCalls = [](servicesim::Simulator& sim) { return sim.webService().calls().size(); };
    return {
        { "fax",
            [](Database& db, servicesim::Simulator& sim, const QString& folder, const HttpOptions& http, Clock& clock) {
                test::writeFile(folder + QStringLiteral("/a.pdf"), "%PDF-1.4");
                const FaxSubmission s { QStringLiteral("u1"), QStringLiteral("p1"), QStringLiteral("0755,0756"),
                    QStringLiteral("2"), QStringLiteral("张"), QStringLiteral("报价"),
                    folder + QStringLiteral("/a.pdf"), QStringLiteral("a.pdf") };
                return submitFax(Service1Soap(endpoint(sim, http)), s, db, clock).message;
            },
            soapAnswer("SendFax"), soapCalls, "uid, snum, fcount, faxno, linkman, subject, faxfile, tag from Faxlist",
            { "u1", "", "2", "0755,0756", QStringLiteral("张"), QStringLiteral("报价"), "a.pdf",
                QStringLiteral("结果未知") } },
        { "voice task",
            [](Database& db, servicesim::Simulator& sim, const QString&, const HttpOptions& http, Clock& clock) {
                const VoiceSubmission s { QStringLiteral("u1"), QStringLiteral("p1"), QStringLiteral("13800138000"),
                    QStringLiteral("1"), QStringLiteral("请回电话谢谢"), QStringLiteral("1"), QString(),
                    QStringLiteral("4008") };
                return submitVoice(Service1Soap(endpoint(sim, http)), s, db, clock).message;
            },
            soapAnswer("SendVoice"), soapCalls, "uid, snum, mode, fcount, vno, vtxt, vfile, tag from vlist",
            { "u1", "", "1", "1", "13800138000", QStringLiteral("请回电话谢谢"), "", QStringLiteral("结果未知") } },
        { "call",
            [](Database& db, servicesim::Simulator& sim, const QString&, const HttpOptions& http, Clock& clock) {
                const QString url = callPageUrl(QString::fromStdString(sim.hostPort()), QStringLiteral("u1"),
                    QStringLiteral("p1"), QStringLiteral("008613800000001"), QStringLiteral("008613900000002"));
                return placeCall(db, url, http, QStringLiteral("u1"), QStringLiteral("008613900000002"), clock).message;
            },
            [](servicesim::Simulator& sim, const std::string& answer, int delayMs) {
                servicesim::Reply reply = servicesim::Reply::text(answer);
                reply.delayMs = delayMs;
                sim.script(kCallPage, reply);
            },
            [](servicesim::Simulator& sim) { return sim.requests(kCallPage).size(); },
            "uid, snum, mode, fcount, vno, vtxt, vfile, tag from vlist",
            { "u1", "", "5", "1", QStringLiteral("无"), "008613900000002", "", QStringLiteral("结果未知") } },
    };
}

class ChargedTasks : public ::testing::Test {
protected:
    ChargedTasks()
    {
        EXPECT_TRUE(sim.start());
        servicesim::Account account;
        account.pwd = "p1";
        account.money = 100;
        sim.addAccount("u1", account);
    }
    sql::Rows records(const Charged& kind)
    {
        return sql::fetchAll(database.connection(), QStringLiteral("select ") + QLatin1String(kind.records));
    }
    void empty()
    {
        ASSERT_TRUE(sql::execute(database.connection(), QStringLiteral("delete from Faxlist")));
        ASSERT_TRUE(sql::execute(database.connection(), QStringLiteral("delete from vlist")));
    }

    test::TempFolder folder;
    servicesim::Simulator sim;
    Database database { folder.file(QStringLiteral("db.db")) };
};

const char* const kChild = "TANDREL_CHARGED_CHILD";

} // namespace

// The answer settles the announcement: a task number leaves its record, a refusal none; a request
// that went out and got no answer leaves the record whose outcome is unknown, one that reached no
// service leaves nothing.
TEST_F(ChargedTasks, TheAnswerSettlesTheRecord)
{
    servicesim::Simulator closed;
    ASSERT_TRUE(closed.start());
    closed.stop();
    for (const Charged& kind : chargedKinds()) {
        empty();
        const struct {
            const char* answer;
            int delayMs;
            int timeoutSec;
            bool reachable;
            QString tag; // of the record left; empty: none
        } cases[] = {
            { "T100", 0, 5, true, QStringLiteral("成功") },
            { "-01", 0, 5, true, QString() },
            { "T101", 4000, 1, true, QStringLiteral("结果未知") },
            { "T102", 0, 5, false, QString() },
        };
        for (const auto& c : cases) {
            const std::string name = std::string(kind.name) + ", answer " + c.answer;
            kind.answer(sim, c.answer, c.delayMs);
            const size_t before = records(kind).rows.size();
            if (c.reachable) {
                kind.send(database, sim, folder.path(), { 2, c.timeoutSec }, Clock::system());
            } else {
                kind.send(database, closed, folder.path(), { 2, c.timeoutSec }, Clock::system());
                sim.clearScripts();
                sim.webService().clearScripts();
            }
            const sql::Rows rows = records(kind);
            ASSERT_EQ(rows.rows.size(), before + (c.tag.isEmpty() ? 0 : 1)) << name;
            if (!c.tag.isEmpty()) {
                QStringList expected = kind.unknown;
                expected.last() = c.tag;
                if (c.tag == QStringLiteral("成功"))
                    expected[1] = QString::fromLatin1(c.answer);
                EXPECT_EQ(rows.rows.back(), expected) << name;
            }
            EXPECT_TRUE(Spool(database).pending().empty()) << name;
        }
    }
}

// Records are stamped by the program's clock, the one a test or a time zone change drives, for the
// announcement and for its settled record alike.
TEST_F(ChargedTasks, RecordsCarryTheProgramsClock)
{
    for (const Charged& kind : chargedKinds()) {
        empty();
        for (const char* answer : { "T100", "T101" }) {
            const bool late = std::string(answer) == "T101";
            ManualClock clock(QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)));
            kind.answer(sim, answer, late ? 4000 : 0);
            kind.send(database, sim, folder.path(), { 2, late ? 1 : 5 }, clock);
            const sql::Rows rows = sql::fetchAll(database.connection(),
                QStringLiteral("select intime from %1")
                    .arg(QString::fromLatin1(kind.records).section(QLatin1Char(' '), -1)));
            ASSERT_FALSE(rows.rows.empty()) << kind.name;
            EXPECT_EQ(rows.rows.front().value(0), QStringLiteral("2031-05-06 07:08:09")) << kind.name << " " << answer;
        }
    }
}

// A disk without room for the announcement has none for the record either: nothing is sent, and
// the user is told why.
TEST_F(ChargedTasks, AFullDiskSendsNothing)
{
    const std::map<std::string, QString> messages = {
        { "fax", QStringLiteral("磁盘已满，传真未发送：发送记录无法保存。请清理磁盘后再发送。") },
        { "voice task", QStringLiteral("磁盘已满，任务未发送：发送记录无法保存。请清理磁盘后再发送。") },
        { "call", QStringLiteral("磁盘已满，未发起呼叫：通话记录无法保存。请清理磁盘后再呼叫。") },
    };
    database.connection();
    for (const Charged& kind : chargedKinds()) {
        kind.answer(sim, "T100", 0);
        test::writeFile(folder.file(QStringLiteral("a.pdf")), "%PDF-1.4");
        test::FileSizeLimit limit(rlim_t(QFileInfo(Spool(database).path()).size()));
        ASSERT_TRUE(limit.set());
        const QString message = kind.send(database, sim, folder.path(), { 2, 5 }, Clock::system());
        limit.release();
        EXPECT_EQ(message, messages.at(kind.name)) << kind.name;
        EXPECT_EQ(kind.requests(sim), 0u) << kind.name;
        EXPECT_EQ(Spool::moveIn(database).moved, 0) << kind.name;
        EXPECT_TRUE(records(kind).rows.empty()) << kind.name;
        sim.clearScripts();
        sim.webService().clearScripts();
    }
}

// The child of ChargedTasks.AKilledRun...: in the folder it is given, sends the kind it is told to
// a service that never answers, and waits to be killed.
TEST(ChargedChild, Run)
{
    const QStringList task = qEnvironmentVariable(kChild).split(QLatin1Char(';'));
    if (task.size() != 2)
        GTEST_SKIP() << "started by ChargedTasks only";
    servicesim::Simulator sim;
    ASSERT_TRUE(sim.start());
    servicesim::Account account;
    account.pwd = "p1";
    account.money = 100;
    sim.addAccount("u1", account);
    Database database(task[0] + QStringLiteral("/db.db"));
    for (const Charged& kind : chargedKinds()) {
        if (task[1] != QLatin1String(kind.name))
            continue;
        kind.answer(sim, "T1", 600000);
        kind.send(database, sim, task[0], { 2, 900 }, Clock::system());
    }
    std::getchar(); // until the parent kills this process
}

// A run killed while its request waits for the service's answer leaves, at the next start, a
// record whose outcome is unknown: the user asks the service rather than sending it again blind.
TEST(ChargedKill, AKilledRunLeavesARecordWhoseOutcomeIsUnknown)
{
    for (const Charged& kind : chargedKinds()) {
        test::TempFolder folder;
        const QString file = folder.file(QStringLiteral("db.db"));
        Spool spool(Spool::besideDatabase(file));
        ASSERT_TRUE(test::killWhen("ChargedChild.Run", kChild, folder.path() + QLatin1Char(';') + kind.name, [&] {
            return !spool.pending().empty();
        })) << kind.name;

        // The next start.
        Database database(file);
        const Spool::Moved moved = Spool::moveIn(database);
        EXPECT_TRUE(moved.ok) << kind.name << ": " << moved.error.toStdString();
        const sql::Rows rows
            = sql::fetchAll(database.connection(), QStringLiteral("select ") + QLatin1String(kind.records));
        ASSERT_EQ(rows.rows.size(), 1u) << kind.name;
        EXPECT_EQ(rows.rows[0], kind.unknown) << kind.name;
        EXPECT_TRUE(spool.pending().empty()) << kind.name;
        database.closeThreadConnection();
    }
}

// Fax and voice tasks leave the numbers on the user's opt-out list out of the call and the record,
// say how many, and charge only the numbers sent to; with every number listed nothing is sent.
TEST_F(ChargedTasks, NumbersOnTheOptOutListAreLeftOut)
{
    ASSERT_EQ(optout::add(database.connection(), "u1", { "0756", "13800138001" }, "TD", "2026-01-05 09:00:00"), 2);
    test::writeFile(folder.file(QStringLiteral("a.pdf")), "%PDF-1.4");
    const HttpOptions http { 2, 5 };
    auto fax = [&](const QString& numbers, const QString& count) {
        const FaxSubmission s { QStringLiteral("u1"), QStringLiteral("p1"), numbers, count, QStringLiteral("张"),
            QStringLiteral("报价"), folder.file(QStringLiteral("a.pdf")), QStringLiteral("a.pdf") };
        return submitFax(Service1Soap(endpoint(sim, http)), s, database);
    };
    auto voice = [&](const QString& numbers, const QString& count) {
        const VoiceSubmission s { QStringLiteral("u1"), QStringLiteral("p1"), numbers, count,
            QStringLiteral("请回电话谢谢"), QStringLiteral("1"), QString(), QStringLiteral("4008") };
        return submitVoice(Service1Soap(endpoint(sim, http)), s, database);
    };
    const struct {
        const char* name;
        std::function<TaskOutcome(const QString&, const QString&)> send;
        const char* operation;
        const char* param;
        QString numbers;
        QString listed;
        const char* sent;
        const char* records;
    } cases[] = {
        { "fax", fax, "SendFax", "faxno", "0755,0756,0757", "0756", "0755,0757", "fcount, faxno from Faxlist" },
        { "voice task", voice, "SendVoice", "vto", "13800138000,13800138001", "13800138001", "13800138000",
            "fcount, vno from vlist" },
    };
    for (const auto& c : cases) {
        sim.webService().scriptResult(std::string(c.operation) == "SendFax" ? "F100001" : "V100001");
        const int listedCount = c.listed.split(',').size();
        const int total = c.numbers.split(',').size();
        const TaskOutcome outcome = c.send(c.numbers, QString::number(total));
        ASSERT_TRUE(outcome.charged()) << c.name << ": " << outcome.message.toStdString();
        EXPECT_EQ(outcome.leftOut, listedCount) << c.name;
        EXPECT_DOUBLE_EQ(outcome.share(1.0 * total), double(total - listedCount)) << c.name;
        EXPECT_TRUE(outcome.message.endsWith(optout::leftOutText(listedCount))) << c.name;
        EXPECT_EQ(sim.webService().calls().back().param(c.param), c.sent) << c.name;
        const sql::Rows rows = sql::fetchAll(database.connection(), QStringLiteral("select ") + c.records);
        ASSERT_EQ(rows.rows.size(), 1u) << c.name;
        EXPECT_EQ(rows.rows[0], QStringList({ QString::number(total - listedCount), c.sent })) << c.name;

        const size_t calls = sim.webService().calls().size();
        const TaskOutcome none = c.send(c.listed, QStringLiteral("1"));
        EXPECT_EQ(none.kind, TaskOutcome::Kind::AllOptedOut) << c.name;
        EXPECT_FALSE(none.charged()) << c.name;
        EXPECT_EQ(sim.webService().calls().size(), calls) << c.name;
    }
}
