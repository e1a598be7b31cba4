/*
 * Exercises the voice-task, call-back and record-keeping helpers of the client. The pure functions
 * (input checks, reply judging, the countdown, number strings) are fed case tables, and their
 * message and focus results are compared. The storage tests write records into a database in a
 * temporary folder and read them back with plain SQL. The last test holds an outside lock on the
 * database file so that each store falls back to the spool; it then releases the lock and checks
 * that Spool::moveIn puts the record into its table. Its steps must run in that order: count,
 * lock, store, check the spool, unlock, move in, count.
 */
#include "client/fax/faxtask.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/tasks/sendtask.h"
#include "client/voice/callback.h"
#include "client/voice/voicetask.h"
#include "tests/support/databaselock.h"
#include "tests/support/testsupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tandrel;

// The minimum is measured in GBK bytes, where a Chinese character is two bytes and an ASCII letter
// one. "你好" is 4 bytes and fails, "你好啊" is 6 and passes. "abcd" fails and "abcde" passes, so the
// threshold lies between 4 and 5 bytes.
TEST(VoiceTask, ChecksCountGbkBytesOfTheSpokenText)
{
    // Each case gives the number count, the mode string, the text, the recording path, and the
    // expected message and focus. A zero count is rejected with focus on the list even though its
    // text is long enough. Mode "3" without a recording yields a message but no focus field.
    const struct {
        int count;
        const char* mode;
        const char* text;
        const char* recording;
        const char* message;
        VoiceCheck::Focus focus;
    } cases[] = {
        { 0, "1", "你好你好你好", "", "被叫号码不能为空！", VoiceCheck::Focus::List },
        { 1, "1", "你好", "", "语音文字不能少于5个字符 ", VoiceCheck::Focus::Text }, // 4 bytes
        { 1, "1", "你好啊", "", "", VoiceCheck::Focus::None }, // 6 bytes
        { 1, "1", "abcd", "", "语音文字不能少于5个字符 ", VoiceCheck::Focus::Text },
        { 1, "1", "abcde", "", "", VoiceCheck::Focus::None },
        { 1, "3", "", "", " 请选择录音文件，大小最好不要超过2M。格式是*.WAV ", VoiceCheck::Focus::None },
        { 1, "3", "", "/tmp/a.wav", "", VoiceCheck::Focus::None }, // no text needed for a recording
    };
    // Each case is checked on its own; checkVoiceTask keeps no state between calls.
    for (const auto& c : cases) {
        const VoiceCheck check = checkVoiceTask(
            c.count, QString::fromUtf8(c.mode), QString::fromUtf8(c.text), QString::fromUtf8(c.recording));
        // Streaming c.text names the failing case in the gtest output.
        EXPECT_EQ(check.message, QString::fromUtf8(c.message)) << c.text;
        EXPECT_EQ(check.focus, c.focus) << c.text;
    }
    // Both "\r\n" and a lone "\n" are dropped outright rather than turned into spaces, so the two
    // words are joined.
    EXPECT_EQ(normaliseVoiceText(QStringLiteral("你好\r\n世界\n")), QStringLiteral("你好世界"));
    // These are the two mode strings the cases above use; "3" is the mode in which a recording
    // path stands in for text.
    EXPECT_EQ(voiceMode(true), QStringLiteral("3"));
    EXPECT_EQ(voiceMode(false), QStringLiteral("1"));
}

// The codes -01, -02, -03, -04 and -09 are refusals with their own wording, and only -03 gets the
// caption "发送提示". A reply with a leading space is not trimmed, so " -01" falls to the generic
// message with the space kept. An empty reply is also refused, and any other reply such as "V1001"
// is accepted and quoted as the task number.
TEST(VoiceTask, RepliesAreJudgedAsReceivedThenByLength)
{
    const struct {
        const char* reply;
        bool accepted;
        const char* message;
        const char* caption;
    } cases[] = {
        { "-03", false, "任务发送失败！账号或密码错误！请重新登录！错误码：-03", "发送提示" },
        { "-01", false, "任务发送失败！您的余额不足以支持本次操作！错误码：-01", "登录提示" },
        { "-09", false, "任务发送失败！系统维护中.请销侯再试。错误码：-09", "登录提示" },
        { "-02", false, "任务发送失败！错误码：-02", "登录提示" },
        { "-04", false, "任务发送失败！错误码：-04", "登录提示" },
        { " -01", false, "任务发送失败！错误码： -01", "登录提示" },
        { "", false, "任务发送失败！错误码：", "登录提示" },
        { "V1001", true, "任务发送成功！任务号：V1001", "登录提示" },
    };
    // Streaming the raw reply labels the failing case.
    for (const auto& c : cases) {
        const VoiceReply reply = judgeVoiceReply(QString::fromUtf8(c.reply));
        EXPECT_EQ(reply.accepted, c.accepted) << c.reply;
        EXPECT_EQ(reply.message, QString::fromUtf8(c.message)) << c.reply;
        EXPECT_EQ(reply.caption, QString::fromUtf8(c.caption)) << c.reply;
    }
}

// Stores one voice task and one call for user u1 into a fresh database, checks the vlist columns
// each one fills, then runs the dated listing over the same table.
TEST(VoiceTask, RecordsOfTasksAndCalls)
{
    // A fresh folder gives a database that holds only the two rows written below.
    test::TempFolder folder;
    Database database(folder.file(QStringLiteral("db.db")));
    // The fields go in this order: user, task number, mode, count, numbers, text, recording path.
    // The readback shows that only the file name of the path is kept.
    VoiceRecord record { QStringLiteral("u1"), QStringLiteral("V9"), QStringLiteral("3"), QStringLiteral("2"),
        QStringLiteral("13800138000,13900139000"), QStringLiteral("请回电"),
        QStringLiteral("/home/u/声音文件/欢迎.wav") };
    ASSERT_TRUE(storeVoiceTask(database, record));
    ASSERT_TRUE(
        storeCall(database, QStringLiteral("u1"), QStringLiteral(" C77 "), QStringLiteral(" 008613800138000 ")));

    // The rows are read directly, ordered by vid, so they come back in storage order whatever
    // order the listing uses.
    const sql::Rows all = sql::fetchAll(database.connection(),
        QStringLiteral("select snum, mode, fcount, vno, tmoney, vtxt, vfile, tag from vlist order by vid"));
    ASSERT_EQ(all.rows.size(), 2u);
    // The voice task keeps its mode and count, has a tmoney of "0" and the tag "成功", and its vfile
    // column holds "欢迎.wav" without the folders.
    EXPECT_EQ(
        all.rows[0], QStringList({ "V9", "3", "2", "13800138000,13900139000", "0", "请回电", "欢迎.wav", "成功" }));
    // The call is trimmed to "C77", given mode "5" and count "1", and "无" as its numbers. Its
    // called number, also trimmed, goes into vtxt, and vfile stays empty.
    EXPECT_EQ(all.rows[1], QStringList({ "C77", "5", "1", "无", "0", "008613800138000", "", "成功" }));

    // The date range is taken from the current date because the rows were just stored.
    const QDate today = QDate::currentDate();
    // voiceRecords returns a statement plus bound values rather than rows, so the test runs it
    // itself. The padded user name " u1 " still matches the stored "u1".
    const DatedListing listing = voiceRecords(QStringLiteral(" u1 "), today.addDays(-7), today);
    const sql::Rows rows = sql::fetchAll(database.connection(), listing.statement, listing.values);
    ASSERT_EQ(rows.rows.size(), 2u);
    // The column is found by name. C77 was stored second and comes back first.
    EXPECT_EQ(rows.rows[0].value(rows.columns.indexOf(QStringLiteral("snum"))), QStringLiteral("C77")); // newest first
}

// A number that is ten characters long after trimming passes, while nine characters or "0086"
// gives the dialing-rule message. The balance is judged only when both numbers pass: 9.99 is
// refused and exactly 10 passes with an empty message.
TEST(CallBack, ChecksNumbersThenBalance)
{
    // Exactly ten characters: the shortest length these cases accept.
    const QString ten = QStringLiteral("0086138001");
    const struct {
        QString own;
        QString other;
        double balance;
        const char* message;
    } cases[] = {
        { QStringLiteral(" 008613800 "), ten, 100, "号码有误！请查阅拔号规则。" }, // 9 characters once trimmed
        { ten, QStringLiteral("0086"), 100, "号码有误！请查阅拔号规则。" },
        { ten, ten, 9.99, "抱歉！您的余额低于10元。不能使用通话功能！" },
        { ten, ten, 10, "" },
    };
    // Streaming the balance labels the case.
    for (const auto& c : cases)
        EXPECT_EQ(checkCall(c.own, c.other, c.balance).message, QString::fromUtf8(c.message)) << c.balance;
    // The arguments are host with port, user, password, calling number and called number. The
    // calling number is trimmed before it goes into the query string.
    EXPECT_EQ(callPageUrl(QStringLiteral("h:1"), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral(" 0086 "),
                  QStringLiteral("0087")),
        QStringLiteral("http://h:1/voice_service/superphone.asp?id=u&pwd=p&from_no=0086&to_no=0087"));
    // The surrounding spaces do not stop " -01 " from being judged as not placed.
    EXPECT_FALSE(judgeCallReply(QStringLiteral(" -01 ")).placed);
    // The failure message ends with the reply as received.
    EXPECT_EQ(judgeCallReply(QStringLiteral("-01")).message, QStringLiteral("呼叫失败！错误码：-01"));
    // An empty reply leaves only the prefix, with no code after it.
    EXPECT_EQ(judgeCallReply(QString()).message, QStringLiteral("呼叫失败！错误码："));
    // A successful reply yields its task number with the spaces trimmed.
    EXPECT_EQ(judgeCallReply(QStringLiteral(" C123 ")).taskNumber, QStringLiteral("C123"));
}

// tick(now) returns the status line with the seconds left, starting at 10 one second after start.
// A late tick jumps to the value the clock gives: at 11000 ms it shows 0, skipping 8 through 1.
// The next tick returns an empty string and stops the countdown. The second half shows that a tick
// with no clock movement still steps down by one.
TEST(CallBack, CountdownFollowsTheClock)
{
    // A fixed start time keeps the test independent of the real clock, since each tick is handed
    // its own time.
    const QDateTime start(QDate(2026, 1, 5), QTime(9, 0));
    CallCountdown countdown;
    countdown.start(start);
    EXPECT_EQ(countdown.tick(start.addMSecs(1000)), QStringLiteral("正在呼叫，请稍侯..10"));
    EXPECT_EQ(countdown.tick(start.addMSecs(2000)), QStringLiteral("正在呼叫，请稍侯..9"));
    EXPECT_EQ(countdown.tick(start.addMSecs(11000)), QStringLiteral("正在呼叫，请稍侯..0")); // a late tick catches up
    EXPECT_TRUE(countdown.running());
    EXPECT_EQ(countdown.tick(start.addMSecs(12000)), QString());
    EXPECT_FALSE(countdown.running());
    // Once the countdown has stopped, elapsed reads 0.
    EXPECT_EQ(countdown.elapsed(), 0);

    // Calling start again on the same object begins a new countdown.
    countdown.start(start); // ticks on time without the clock moving still count down
    // Eleven ticks give 10 down to 0, one step per tick.
    for (int i = 0; i < 11; ++i)
        EXPECT_FALSE(countdown.tick(start).isEmpty());
    // The twelfth tick ends the countdown with an empty string.
    EXPECT_TRUE(countdown.tick(start).isEmpty());
}

// numberString removes spaces and ends each line with a comma, including the last, so "138
// 001\r\n139\n" becomes "138001,139,". The trailing newline does not produce an empty entry.
TEST(SendTask, NumberStringAndUnreadableUploads)
{
    EXPECT_EQ(numberString(QStringLiteral("138 001\r\n139\n")), QStringLiteral("138001,139,"));
    QByteArray bytes;
    QString message;
    // A missing file makes readUpload return false. The text meant for the user comes back through
    // the message pointer and names the file.
    EXPECT_FALSE(readUpload(QStringLiteral("/nonexistent/a.wav"), &bytes, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("a.wav")));
    // The message for a task that could not be recorded quotes its task number.
    EXPECT_TRUE(unrecordedTaskMessage(QStringLiteral("F77")).contains(QStringLiteral("F77")));
}

// Charged tasks and calls whose records the database cannot take yet (another program holds it)
// wait in the spool, and the next move puts them in.
TEST(ChargedTaskRecords, WaitInTheSpoolWhileTheDatabaseIsLocked)
{
    // Each case stores one record while the file is locked and then moves it in, so the pending
    // count can be checked exactly.
    test::TempFolder folder;
    Database database(folder.file(QStringLiteral("db.db")));
    // Opening a connection once creates the database file before the lock helper takes hold of it.
    database.connection();
    // A 10 ms busy timeout makes a store against the locked file give up almost at once instead of
    // waiting.
    database.setBusyTimeoutMs(10);
    // Closing this thread's connection means the calls below open a new one.
    database.closeThreadConnection();
    // Each case gives a label, the store to try, and the table its record lands in.
    const struct {
        const char* name;
        std::function<bool()> store;
        const char* table;
    } cases[] = {
        { "fax task",
            [&] {
                // This is the fax counterpart of the voice record, stored through the same spool
                // fallback.
                return storeFaxTask(database,
                    { QStringLiteral("u1"), QStringLiteral("F1"), QStringLiteral("2"), QStringLiteral("0755,0756"),
                        QStringLiteral("张"), QStringLiteral("报价"), QStringLiteral("a.pdf") });
            },
            "Faxlist" },
        { "voice task",
            [&] {
                return storeVoiceTask(database,
                    { QStringLiteral("u1"), QStringLiteral("V1"), QStringLiteral("3"), QStringLiteral("1"),
                        QStringLiteral("13800138000"), QStringLiteral("请回电"), QStringLiteral("a.wav") });
            },
            "vlist" },
        { "call",
            [&] { return storeCall(database, QStringLiteral("u1"), QStringLiteral("C1"), QStringLiteral("0086138")); },
            "vlist" },
    };
    // Each case leaves the spool empty after its move-in, so the next case again expects exactly
    // one pending entry.
    for (const auto& c : cases) {
        // The table name is a C string literal, hence QLatin1String.
        const QString count = QStringLiteral("select count(*) from ") + QLatin1String(c.table);
        // The row count is taken before the lock is held, so reading it does not run into the busy
        // timeout.
        const QString before = sql::fetchAll(database.connection(), count).rows.at(0).at(0);
        // The lock sits in a unique_ptr so that reset() can release it partway through the
        // iteration.
        auto lock = std::make_unique<test::DatabaseLock>(database.file());
        ASSERT_TRUE(lock->held()) << c.name;
        // The store reports true even though the table cannot be written, because the record is
        // kept in the spool.
        EXPECT_TRUE(c.store()) << c.name << ": the record is kept";
        EXPECT_EQ(Spool(database).pending().size(), 1u) << c.name;
        lock.reset();
        // With the lock gone, moveIn copies the spooled record into the database.
        const Spool::Moved moved = Spool::moveIn(database);
        EXPECT_TRUE(moved.ok) << c.name;
        EXPECT_EQ(moved.moved, 1) << c.name;
        // fetchAll returns text, so both counts are converted with toInt before adding one.
        EXPECT_EQ(sql::fetchAll(database.connection(), count).rows.at(0).at(0).toInt(), before.toInt() + 1) << c.name;
    }
}
