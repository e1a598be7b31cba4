#pragma once
// A local stand-in for the messaging service: the account server's pages, the SMS gateway, the
// replies, call-back and progress pages, and the maker's web host, all on 127.0.0.1. Tests start
// it in-process on a free port, script its answers and read back the raw requests it received.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace servicesim {

class WebService;

struct RecordedRequest {
    std::string method;
    std::string path; // without the query, as sent
    std::string query; // raw text after "?", as sent (still percent-encoded)
    std::map<std::string, std::string> headers; // names in lower case
    std::string body; // raw bytes

    // A query or form value by name, percent-decoded, the bytes taken as GBK (or UTF-8 when valid)
    // and returned as UTF-8. The raw text is split at "&" and "=" as the service's pages do.
    std::string param(const std::string& name) const;
    std::string formValue(const std::string& name) const;
};

struct Reply {
    enum class Cut {
        None,
        Drop, // headers with the full Content-Length, then the connection closes with no body
        Short, // the first half of the body, then the connection closes
    };
    int status = 200;
    std::string body; // UTF-8; sent as GBK unless raw is set
    bool raw = false; // send body bytes as they are
    std::string contentType = "text/html; charset=gbk";
    int delayMs = 0; // silence before answering
    Cut cut = Cut::None;
    std::map<std::string, std::string> headers;
    bool ranged = false; // the page has answered a Range header itself (206/416): send the body as given

    static Reply text(std::string body, int status = 200)
    {
        Reply r;
        r.body = std::move(body);
        r.status = status;
        return r;
    }
};

// One account of the service.
struct Account {
    std::string pwd;
    double money = 0;
    std::string dj = ".1"; // SMS price, as the login reply writes it
    std::string cdj = ".3"; // MMS
    std::string vdj = ".2"; // voice, per minute
    std::string fdj = ".3"; // fax, per minute
    std::string smslen = "70";
    bool timed = true;
    bool mms = true, fax = true; // the web service's MMS and fax services are opened (else "-02")
    std::vector<std::string> replies; // "number|text|port|time" records not yet fetched
};

// What the service knows: its accounts and the texts of its pages.
struct ServiceState {
    std::map<std::string, Account> accounts;
    std::string notices = "欢迎使用 Tandrel 短信平台<br>春节期间短信通道正常开放<br>";
    std::string versionFile = "[Tandrel]\r\nversion=" TANDREL_VERSION "\r\n"; // the client's own: no update
    std::string serviceUrl; // field 7 of the login reply; the simulator's own /Service.asmx when empty
    int nextTask = 100001;
    std::map<std::string, std::vector<std::string>> progress; // task number -> "no|long|cost|state"
    std::map<std::string, size_t> progressShown; // items of each task the log pages handed out
    int progressPerPoll = 1; // items a log page hands out per request (0: all that wait)
    std::vector<std::string> agentCodes; // registrations accepted with these codes (any when empty)
    std::function<void(const std::string& uid, const std::string& to)> smsAccepted; // after each accepted batch
};

class Simulator {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    Simulator();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Listens on 127.0.0.1 (port 0: a free port). Returns false when it cannot listen.
    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }
    std::string hostPort() const; // "127.0.0.1:PORT"
    std::string url(const std::string& path) const;

    // One-shot answers for a path (case-insensitive), used in order before the page's own answer.
    void script(const std::string& path, Reply reply);
    void clearScripts();
    // Replaces the page's own answer for a path (later features add their pages this way).
    void route(const std::string& path, Handler handler);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string& path) const;
    void clearRequests();

    // The service's state, under its lock.
    template <typename F> auto withState(F&& f)
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        return f(m_state);
    }
    void addAccount(const std::string& uid, Account account);

    // A demo account ("demo" / "demo123") with a balance, prices, notices and replies.
    void loadDemo();

    // The web service at "/Service.asmx" (webservicepages.h).
    WebService& webService() { return *m_webService; }

private:
    Reply dispatch(const RecordedRequest& request);
    Reply builtIn(const std::string& lowerPath, const RecordedRequest& request);
    void sleepInterruptible(int ms);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCv;

    mutable std::mutex m_mutex; // scripts, routes, requests
    std::map<std::string, std::deque<Reply>> m_scripts;
    std::map<std::string, Handler> m_routes;
    std::vector<RecordedRequest> m_requests;

    std::mutex m_stateMutex;
    ServiceState m_state;
    std::unique_ptr<WebService> m_webService;
};

// Helpers for pages added by later features.
std::string toLower(std::string s);
std::string percentDecode(const std::string& s);
std::string gbkToUtf8(const std::string& bytes); // bytes as GBK (or UTF-8 when valid) -> UTF-8
std::string utf8ToGbk(const std::string& text);
std::string trim(const std::string& s); // without leading and trailing blanks and controls
size_t countNumbers(const std::string& list); // the non-blank entries of a comma-separated list

} // namespace servicesim
