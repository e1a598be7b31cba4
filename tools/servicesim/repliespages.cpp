/*
 * Keeps each account's queued replies and pays them out once through the replies page.
 * installRepliesPages routes the page to takeReplies alone. answerSends replaces that route with
 * one that first moves due entries from a shared DueReplies list into the accounts. It also hooks
 * ServiceState::smsAccepted so that every accepted batch adds entries to that list. Replies
 * therefore reach an account only when the page is polled after their due time.
 */
#include "tools/servicesim/repliespages.h"

#include "tools/servicesim/simulator.h"

#include <QDateTime>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace servicesim {

namespace {

const char* const kPath = "/sys_port/gateway/mo.asp";

// Replies of the demo's recipients waiting for their moment.
struct DueReplies {
    // One pending reply: the steady-clock moment it becomes due, the receiving account, and the
    // number and text it shows.
    struct Entry {
        std::chrono::steady_clock::time_point due;
        std::string uid;
        std::string number;
        std::string text;
    };
    // Guards entries; both release and the send hook take it while the state lock is held, so the
    // two locks are always taken in the same order.
    std::mutex mutex;
    std::vector<Entry> entries;

    // Moves the replies whose moment has come into their accounts' queues.
    void release(ServiceState& state)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        // One wall-clock stamp is used for every reply released in this call, while due times use
        // the steady clock so clock changes don't move them.
        const std::string time
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        auto it = entries.begin();
        while (it != entries.end()) {
            auto account = state.accounts.find(it->uid);
            // Entries for an account that is not present stay in the list and are tried again on
            // the next poll.
            if (it->due > now || account == state.accounts.end()) {
                ++it;
                continue;
            }
            account->second.replies.push_back(it->number + "|" + it->text + "|106900|" + time);
            it = entries.erase(it);
        }
    }
};

// Splits on commas, trims spaces, tabs and line ends, and drops blank items: " 138 , ,139" gives
// "138" and "139".
std::vector<std::string> numbersOf(const std::string& to)
{
    std::vector<std::string> out;
    std::stringstream ss(to);
    std::string item;
    while (std::getline(ss, item, ',')) {
        const auto first = item.find_first_not_of(" \r\n\t");
        if (first == std::string::npos)
            continue;
        out.push_back(item.substr(first, item.find_last_not_of(" \r\n\t") - first + 1));
    }
    return out;
}

} // namespace

std::string takeReplies(ServiceState& state, const std::string& uid, const std::string& pwd)
{
    auto it = state.accounts.find(uid);
    if (it == state.accounts.end() || it->second.pwd != pwd)
        return "-02";
    // Each record is followed by "<br>"; after the clear, a second call returns an empty string,
    // not "-02".
    std::string out;
    for (const auto& r : it->second.replies)
        out += r + "<br>";
    it->second.replies.clear();
    return out;
}

void installRepliesPages(Simulator& sim)
{
    sim.route(kPath, [&sim](const RecordedRequest& req) {
        return Reply::text(
            sim.withState([&](ServiceState& s) { return takeReplies(s, req.param("id"), req.param("pwd")); }));
    });
}

void answerSends(Simulator& sim, int delayMs)
{
    // Shared by the send hook and the page route, so the list lives as long as either of them.
    auto due = std::make_shared<DueReplies>();
    sim.withState([&](ServiceState& s) {
        // Called by the gateway under the state's lock: only the due list is touched here.
        s.smsAccepted = [due, delayMs](const std::string& uid, const std::string& to) {
            static const char* const kTexts[] = { "收到，谢谢", "好的 明天见", "请问几点开始？" };
            std::lock_guard<std::mutex> lock(due->mutex);
            const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
            const std::vector<std::string> numbers = numbersOf(to);
            // The first three numbers each get one text in kTexts order; the bound of 3 also keeps
            // the index inside kTexts. All of them share one due time.
            for (size_t i = 0; i < numbers.size() && i < 3; ++i)
                due->entries.push_back({ at, uid, numbers[i], kTexts[i] });
        };
        return 0;
    });
    // Same path as installRepliesPages, so this replaces that handler in the route table.
    sim.route(kPath, [&sim, due](const RecordedRequest& req) {
        return Reply::text(sim.withState([&](ServiceState& s) {
            due->release(s);
            return takeReplies(s, req.param("id"), req.param("pwd"));
        }));
    });
}

} // namespace servicesim
