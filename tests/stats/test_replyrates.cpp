// Replies matched to the sends they answer: the latest send to the number within the window
// before the reply, one count per send and number.
#include "client/stats/replyrates.h"

#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

constexpr qint64 kHour = 3600;

TEST(ReplyMatcher, EachReplyCountsForTheLatestSendToItsNumberWithinTheWindow)
{
    stats::ReplyMatcher matcher(72 * kHour);
    const struct {
        const char* number;
        qint64 at;
    } replies[] = {
        { "1", 1 * kHour }, // after A only
        { "1", 2 * kHour }, // the same number again: still one who replied to A
        { "2", 11 * kHour }, // after A and B: B is the latest
        { "3", 72 * kHour }, // the window's last second after A
        { "5", 72 * kHour + 1 }, // one second past it
        { "4", 5 * kHour }, // a number nobody sent to
        { "6", -1 * kHour }, // before any send
        { " 7 ", 3 * kHour }, // spaces around the number
    };
    for (const auto& r : replies)
        matcher.addReply(QString::fromLatin1(r.number), r.at);
    matcher.addSend(u"2", 1, QStringLiteral("B"), 10 * kHour);
    matcher.addSend(u"1,2, 3,5,6,7", 6, QStringLiteral("A"), 0);
    matcher.addSend(u"", 0, QStringLiteral("C"), 0);
    const std::vector<stats::TextRate> rates = matcher.rates();
    ASSERT_EQ(rates.size(), 3u);
    EXPECT_EQ(rates[0].text, QStringLiteral("A"));
    EXPECT_EQ(rates[0].recipients, 6);
    EXPECT_EQ(rates[0].replied, 3); // 1, 3 and 7
    EXPECT_DOUBLE_EQ(rates[0].rate(), 0.5);
    EXPECT_EQ(rates[1].text, QStringLiteral("B"));
    EXPECT_EQ(rates[1].replied, 1);
    EXPECT_EQ(rates[2].text, QStringLiteral("C"));
    EXPECT_DOUBLE_EQ(rates[2].rate(), 0.0);
}

TEST(ReplyMatcher, DateTimeTextsReadToSeconds)
{
    EXPECT_EQ(stats::secondsOf(u"2026-03-05 10:00:01") - stats::secondsOf(u"2026-03-02 10:00:00"), 72 * kHour + 1);
    EXPECT_EQ(stats::secondsOf(u"2024-03-01 00:00:00") - stats::secondsOf(u"2024-02-28 23:59:59"), 86400 + 1);
    for (const char16_t* bad :
        { u"", u"2026-03-05", u"2026-13-05 10:00:00", u"2026-03-05T10:00:0x", u"abcd-ef-gh ij:kl:mn" })
        EXPECT_EQ(stats::secondsOf(bad), -1);
}

} // namespace
} // namespace tandrel::test
