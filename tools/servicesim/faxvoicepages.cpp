/*
 * Serves the fax and voice log pages and the call-back page from the simulator's shared state,
 * each inside Simulator::withState and each checking the id and password first. The log pages read
 * a task's scripted items from ServiceState::progress and move a per-task cursor in
 * ServiceState::progressShown, so successive polls hand out the items in turn. A call placed
 * through the call page scripts its items under a new task id, which either log page then returns.
 */
#include "tools/servicesim/faxvoicepages.h"

#include "tools/servicesim/simulator.h"

#include <algorithm>

namespace servicesim {

namespace {

// Returns the account only when the id exists and the password matches exactly; otherwise the
// caller answers "-02".
Account* findAccount(ServiceState& s, const std::string& uid, const std::string& pwd)
{
    auto it = s.accounts.find(uid);
    if (it == s.accounts.end() || it->second.pwd != pwd)
        return nullptr;
    return &it->second;
}

Reply progressPage(Simulator& sim, const RecordedRequest& req)
{
    return sim.withState([&](ServiceState& s) {
        if (!findAccount(s, req.param("uid"), req.param("pwd")))
            return Reply::text("-02");
        const std::string task = req.param("snum");
        const auto it = s.progress.find(task);
        if (it == s.progress.end())
            return Reply::text("");
        // Per-task cursor of items already handed out; operator[] starts it at zero on a task's
        // first poll.
        size_t& shown = s.progressShown[task];
        // Example: five items, two shown, progressPerPoll 2 gives waiting 3 and take 2; the next
        // poll takes the last one and later polls return empty text. min keeps waiting at zero if
        // the cursor passed the end.
        const size_t waiting = it->second.size() - std::min(shown, it->second.size());
        const size_t take = s.progressPerPoll > 0 ? std::min(waiting, size_t(s.progressPerPoll)) : waiting;
        std::string out;
        for (size_t i = 0; i < take; ++i)
            out += "000|" + task + "|" + it->second[shown + i] + "\\";
        shown += take;
        return Reply::text(out);
    });
}

Reply callPage(Simulator& sim, const RecordedRequest& req)
{
    return sim.withState([&](ServiceState& s) {
        Account* a = findAccount(s, req.param("id"), req.param("pwd"));
        if (!a)
            return Reply::text("-02");
        const std::string to = req.param("to_no");
        // Both numbers must be at least 10 bytes long; the balance is only checked here and never
        // reduced.
        if (req.param("from_no").size() < 10 || to.size() < 10)
            return Reply::text("-04");
        if (a->money < 10)
            return Reply::text("-01");
        // Task ids come from one shared counter, so each call gets a new id.
        const std::string task = "C" + std::to_string(s.nextTask++);
        // The call shows in the call progress once it has ended.
        s.progress[task] = { to + "|1|0.2|接通", to + "|35|0.2|通话结束" };
        return Reply::text(task);
    });
}

} // namespace

void installFaxVoicePages(Simulator& simulator)
{
    Simulator* sim = &simulator;
    simulator.route("/faxservice/faxlog.asp", [sim](const RecordedRequest& req) { return progressPage(*sim, req); });
    simulator.route("/voice_service/vlog.asp", [sim](const RecordedRequest& req) { return progressPage(*sim, req); });
    simulator.route("/voice_service/superphone.asp", [sim](const RecordedRequest& req) { return callPage(*sim, req); });
}

} // namespace servicesim
