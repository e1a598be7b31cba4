/*
 * Fills a store through sql::execute with rows in send, mms_list, vlist, vlog, Faxlist, faxlog and
 * backsms, whose totals the statistics tests check on each store engine. Each insert runs as a
 * gtest assertion that prints its statement on failure, so a caller wraps the call in
 * ASSERT_NO_FATAL_FAILURE to stop the test when any insert failed.
 */
#pragma once
// A store with known totals for the statistics, the same rows on either engine: the user "u1" sent
// and was answered between 2026-03-02 (a Monday) and 2026-03-15, with rows just outside the period,
// rows of another user, refused records and a call-back call that must not count.
#include "client/store/sql.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace tandrel::test {

inline void fillStatistics(QSqlDatabase c)
{
    // ASSERT_TRUE inside the lambda returns only from the lambda, so later inserts still run after
    // a failure while the fatal failure stays recorded for the caller.
    auto exec = [&](const char* statement, const QVariantList& values) {
        ASSERT_TRUE(sql::execute(c, QString::fromUtf8(statement), values)) << statement;
    };
    const char* send = "insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, ?, ?, ?, ?)";
    // One second before the period, and further down one second after it: neither may count.
    exec(send, { "u1", "13700000001", 5, "早", "成功", "2026-03-01 23:59:59" });
    // At 70 characters a part these bill 1 and 2 parts per recipient, so the 2nd totals 2 × 1 + 3
    // × 2 = 8 parts.
    exec(send, { "u1", "13700000001,13700000002", 2, QString(70, QChar(u'好')), "成功", "2026-03-02 00:00:00" });
    exec(send,
        { "u1", "13900000001,13900000002,13900000003", 3, QString(71, QChar(u'好')), "成功", "2026-03-02 10:00:00" });
    // A refused record: its 10 recipients stay out of the totals while its tag is 失败.
    exec(send, { "u1", "13700000009", 10, "失败的", "失败", "2026-03-03 09:00:00" });
    exec(send, { "u1", "13800000001", 1, "回复T退订", "成功", "2026-03-10 08:00:00" });
    // An empty text at the period's last second counts 4 messages but no parts.
    exec(send, { "u1", "1,2,3,4", 4, "", "成功", "2026-03-15 23:59:59" });
    exec(send, { "u1", "13700000001", 6, "晚", "成功", "2026-03-16 00:00:00" });
    // Another user's rows, here and below, must not reach u1's totals.
    exec(send, { "u2", "13700000001", 50, "别人的", "成功", "2026-03-05 12:00:00" });

    const char* mms
        = "insert into mms_list (uid, snum, mobcount, mobno, title, tag, intime) values (?, ?, ?, ?, ?, ?, ?)";
    exec(mms, { "u1", "M1", 7, "139", "彩信", "成功", "2026-03-05 08:00:00" });
    exec(mms, { "u1", "M2", 100, "139", "彩信", "失败", "2026-03-06 08:00:00" });

    const char* voice
        = "insert into vlist (uid, snum, mode, fcount, vno, tmoney, tag, intime) values (?, ?, ?, ?, ?, ?, ?, ?)";
    exec(voice, { "u1", "V1", "1", 3, "139", "0", "成功", "2026-03-04 08:00:00" });
    // V1 gives 3 calls on the 4th; V2 with mode 5 is the call-back that must not count, neither
    // its call nor its 9 in vlog.
    exec(voice, { "u1", "V2", "5", 1, "无", "0", "成功", "2026-03-04 09:00:00" });
    const char* vlog = "insert into vlog (snum, vno, flong, tmoney, tag, intime) values (?, ?, ?, ?, ?, ?)";
    exec(vlog, { "V1", "139", "30", "0.2", "完成", "2026-03-04 08:10:00" });
    // V1's spending is its log amounts, 0.2 + 0.3 = 0.5, and stays on the list row's day though
    // this row is dated the 5th; the unanswered row below adds nothing.
    exec(vlog, { "V1", "138", "30", "0.3", "完成", "2026-03-05 08:10:00" });
    exec(vlog, { "V1", "137", "0", "未接", "未接", "2026-03-04 08:10:00" });
    exec(vlog, { "V2", "136", "60", "9", "完成", "2026-03-04 09:10:00" });

    const char* fax
        = "insert into Faxlist (uid, snum, fcount, tmoney, faxno, tag, intime) values (?, ?, ?, ?, ?, ?, ?)";
    exec(fax, { "u1", "F1", 2, "0", "010", "成功", "2026-03-12 08:00:00" });
    exec(fax, { "u2", "F2", 9, "0", "010", "成功", "2026-03-12 08:00:00" });
    const char* faxlog = "insert into faxlog (snum, faxno, flong, tmoney, tag, intime) values (?, ?, ?, ?, ?, ?)";
    // F1's two log rows give 1.5 + 1.5 = 3.0; F2 and its 100 belong to u2.
    exec(faxlog, { "F1", "010", "60", "1.5", "完成", "2026-03-12 08:10:00" });
    exec(faxlog, { "F1", "020", "60", "1.5", "完成", "2026-03-12 08:10:00" });
    exec(faxlog, { "F2", "020", "60", "100", "完成", "2026-03-12 08:10:00" });

    const char* reply = "insert into backsms (uid, mobno, msg, msp, intime) values (?, ?, ?, ?, ?)";
    // A reply from a number never sent to, at the period's first second: it counts as a reply but
    // raises no text's rate.
    exec(reply, { "u1", "13600000000", "在吗", "1069", "2026-03-02 00:00:00" });
    // 71:59:59 and 72:00:01 after the send of 10:00 on the 2nd.
    exec(reply, { "u1", "13900000002", "好的", "1069", "2026-03-05 09:59:59" });
    exec(reply, { "u1", "13900000003", "好的", "1069", "2026-03-05 10:00:01" });
    // Two answers from one number after 回复T退订 count as two replies but one who replied; the one on
    // the 16th is outside the period.
    exec(reply, { "u1", "13800000001", "谢谢", "1069", "2026-03-10 09:00:00" });
    exec(reply, { "u1", "13800000001", "T", "1069", "2026-03-10 10:00:00" });
    exec(reply, { "u1", "13800000001", "T", "1069", "2026-03-16 00:00:00" });
    exec(reply, { "u2", "13800000001", "T", "1069", "2026-03-10 10:00:00" });
}

} // namespace tandrel::test
