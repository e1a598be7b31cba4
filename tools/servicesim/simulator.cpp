#include "tools/servicesim/simulator.h"
#include "tools/servicesim/faxvoicepages.h"
#include "tools/servicesim/repliespages.h"
#include "tools/servicesim/webservicepages.h"

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

namespace servicesim {

std::string toLower(std::string s)
{
    // The cast to unsigned char matters because std::tolower on a negative char is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Decodes %XX only when two hex digits follow; a lone or short "%" stays literal and "+" is not
// turned into a space. Example: "a%2Cb" gives "a,b".
std::string percentDecode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit((unsigned char)s[i + 1])
            && std::isxdigit((unsigned char)s[i + 2])) {
            out.push_back(char(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Strict UTF-8 is tried first so that UTF-8 input passes through unchanged; bytes that fail it are
// decoded as GBK.
std::string gbkToUtf8(const std::string& bytes)
{
    const QByteArray b = QByteArray::fromStdString(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString s = utf8.decode(b);
    if (!utf8.hasError())
        return s.toStdString();
    QStringDecoder gbk("GBK");
    return QString(gbk.decode(b)).toStdString();
}

// Reply bodies go out in GBK unless the Reply is marked raw.
std::string utf8ToGbk(const std::string& text)
{
    QStringEncoder gbk("GBK");
    QByteArray b = gbk.encode(QString::fromStdString(text));
    return b.toStdString();
}

namespace {

// Splits "a=1&b=2" the way the service's pages read it.
std::string valueIn(const std::string& raw, const std::string& name)
{
    // Scans the pairs left to right and returns the first whose key matches regardless of case. A
    // key without "=" gives an empty value, and an absent name gives an empty string. Values are
    // percent-decoded only after the split on "&", so an encoded "%26" stays inside its value.
    size_t pos = 0;
    while (pos <= raw.size()) {
        size_t amp = raw.find('&', pos);
        if (amp == std::string::npos)
            amp = raw.size();
        const std::string pair = raw.substr(pos, amp - pos);
        const size_t eq = pair.find('=');
        const std::string key = eq == std::string::npos ? pair : pair.substr(0, eq);
        if (toLower(key) == toLower(name))
            return gbkToUtf8(percentDecode(eq == std::string::npos ? std::string() : pair.substr(eq + 1)));
        pos = amp + 1;
    }
    return std::string();
}

// Example: 100 prints as "100.0000" and trims to "100", and 12.5 becomes "12.5"; the loop stops
// once the dot is gone, so the zeros of a whole number are kept.
std::string formatMoney(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.'))
        s.pop_back();
    return s;
}

// Characters of a text (UTF-8) for billing.
size_t charCount(const std::string& utf8)
{
    // QString size counts UTF-16 units, so a character outside the Basic Multilingual Plane is
    // billed as two.
    return size_t(QString::fromStdString(utf8).size());
}

} // namespace

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    // Every byte up to 32 counts as blank; bytes of multi-byte UTF-8 are above 127 after the cast
    // and are kept.
    while (a < b && (unsigned char)s[a] <= 32)
        ++a;
    while (b > a && (unsigned char)s[b - 1] <= 32)
        --b;
    return s.substr(a, b - a);
}

// Counts the comma-separated items that are not blank after trim: "1, ,2," counts 2.
size_t countNumbers(const std::string& list)
{
    size_t n = 0;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!trim(item).empty())
            ++n;
    return n;
}

// Reads the query string, as the GET pages do; formValue reads the request body.
std::string RecordedRequest::param(const std::string& name) const
{
    return valueIn(query, name);
}

std::string RecordedRequest::formValue(const std::string& name) const
{
    return valueIn(body, name);
}

Simulator::Simulator()
    : m_server(std::make_unique<httplib::Server>())
{
    // The page modules install their routes here, so they are in place before start serves
    // anything.
    m_webService = std::make_unique<WebService>(*this);
    installRepliesPages(*this);
    installFaxVoicePages(*this);
}

Simulator::~Simulator()
{
    stop();
}

std::string Simulator::hostPort() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

std::string Simulator::url(const std::string& path) const
{
    return "http://" + hostPort() + path;
}

bool Simulator::start(int port)
{
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        // Recorded before dispatch, so scripted replies and 404s also appear in requests().
        RecordedRequest r;
        r.method = req.method;
        const std::string& target = req.target;
        const size_t q = target.find('?');
        r.path = target.substr(0, q);
        r.query = q == std::string::npos ? std::string() : target.substr(q + 1);
        // Header names are lowercased so that lookups don't depend on the client's casing.
        for (const auto& h : req.headers)
            r.headers[toLower(h.first)] = h.second;
        r.body = req.body;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(r);
        }
        Reply reply = dispatch(r);
        if (reply.ranged) // httplib would cut the body once more by the request's Range
            const_cast<httplib::Request&>(req).ranges.clear();
        if (reply.delayMs > 0)
            sleepInterruptible(reply.delayMs);
        res.status = reply.status;
        for (const auto& h : reply.headers)
            res.set_header(h.first.c_str(), h.second);
        auto body = std::make_shared<std::string>(reply.raw ? reply.body : utf8ToGbk(reply.body));
        if (reply.cut == Reply::Cut::None) {
            res.set_content(*body, reply.contentType.c_str());
            return;
        }
        // Drop sends no byte and the other cut sends the first half: a 10-byte body sends 5 bytes,
        // then the connection closes.
        const size_t send = reply.cut == Reply::Cut::Drop ? 0 : body->size() / 2;
        res.set_content_provider(
            body->size(), reply.contentType.c_str(), [body, send](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset < send)
                    sink.write(body->data() + offset, send - offset);
                return false; // closes the connection short of Content-Length
            });
    };
    m_server->Get(".*", handler);
    // The SMS gateway takes batches of 5000 numbers in one form body; httplib refuses form bodies
    // over 8 KB unless the handler reads the body itself.
    m_server->Post("/sys_port/[Gg]ateway/index\\.asp",
        [handler](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
            httplib::Request full = req;
            read([&full](const char* data, size_t size) {
                full.body.append(data, size);
                return true;
            });
            handler(full, res);
        });
    // Registered after the gateway route, since httplib tries POST handlers in registration order
    // and this pattern matches every path.
    m_server->Post(".*", handler);
    // Allows one request per connection.
    m_server->set_keep_alive_max_count(1);
    // Port 0 lets the system choose, and bind_to_any_port returns the chosen port; any other port
    // is kept as given and bound below.
    m_port = port == 0 ? m_server->bind_to_any_port("127.0.0.1") : port;
    if (port != 0 && !m_server->bind_to_port("127.0.0.1", port))
        return false;
    if (m_port <= 0)
        return false;
    // Serves on its own thread so that start can return; stop joins it.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The socket is bound and listening already, but a stop() before the accept loop runs would be
    // lost: wait until the loop is up.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Simulator::stop()
{
    // Set before the notify so that handlers sleeping out a delay wake and skip the rest; the
    // joinable check lets stop run twice, as it does when the destructor follows an explicit stop.
    m_stopping = true;
    m_sleepCv.notify_all();
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void Simulator::sleepInterruptible(int ms)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    m_sleepCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping.load(); });
}

void Simulator::script(const std::string& path, Reply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each path keeps a queue that dispatch pops from the front: two scripted replies answer the
    // next two requests in order, after which the route or built-in page answers again.
    m_scripts[toLower(path)].push_back(std::move(reply));
}

void Simulator::clearScripts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts.clear();
}

void Simulator::route(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[toLower(path)] = std::move(handler);
}

std::vector<RecordedRequest> Simulator::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> Simulator::requests(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RecordedRequest> out;
    // Paths are compared regardless of case, matching how dispatch looks them up.
    for (const auto& r : m_requests)
        if (toLower(r.path) == toLower(path))
            out.push_back(r);
    return out;
}

void Simulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

void Simulator::addAccount(const std::string& uid, Account account)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state.accounts[uid] = std::move(account);
}

void Simulator::loadDemo()
{
    Account demo;
    demo.pwd = "demo123";
    demo.money = 100;
    demo.replies
        = { "13800138000|收到，谢谢|106900|2026-12-01 09:30:00", "13900139003|明天上午开会|106900|2026-12-01 10:02:11",
              "13800138001|好的 准时到|106900|2026-12-01 10:15:40", "13800138002|TD|106900|2026-12-01 10:21:05" };
    addAccount("demo", demo);
    // Uses the default delay, so demo replies arrive a minute after each send.
    answerSends(*this);
    withState([this](ServiceState& s) {
        s.progress["F100001"] = { "02088886666|45|0.3|成功", "02088887777|0|0|忙音" };
        s.progress["V100002"] = { "13800138000|60|0.2|成功" };
        return 0;
    });
}

Reply Simulator::dispatch(const RecordedRequest& request)
{
    // Lowercased so that "/sys_port/Gateway/index.asp" and its lowercase form reach the same page.
    const std::string path = toLower(request.path);
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_scripts.find(path);
        if (it != m_scripts.end() && !it->second.empty()) {
            Reply r = std::move(it->second.front());
            it->second.pop_front();
            return r;
        }
        auto route = m_routes.find(path);
        if (route != m_routes.end())
            handler = route->second;
    }
    // The handler was copied out and runs after m_mutex is released, so it can script, route or
    // read requests without blocking on that lock.
    if (handler)
        return handler(request);
    return builtIn(path, request);
}

Reply Simulator::builtIn(const std::string& path, const RecordedRequest& req)
{
    // Held for the whole page, including the smsAccepted call further down.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    ServiceState& s = m_state;
    auto findAccount = [&](const std::string& uid, const std::string& pwd) -> Account* {
        auto it = s.accounts.find(uid);
        if (it == s.accounts.end() || it->second.pwd != pwd)
            return nullptr;
        return &it->second;
    };

    if (path == "/webservice/public/softlogin.asp") {
        const std::string uid = req.param("uid"), pwd = req.param("pwd");
        // The empty check comes before the account check, so a missing field answers "-04" even
        // for an unknown id.
        if (uid.empty() || pwd.empty())
            return Reply::text("-04");
        Account* a = findAccount(uid, pwd);
        if (!a)
            return Reply::text("-02");
        // With no serviceUrl set, the login points clients at this simulator's own /Service.asmx.
        const std::string url = s.serviceUrl.empty() ? this->url("/Service.asmx") : s.serviceUrl;
        return Reply::text("000|" + uid + "|" + formatMoney(a->money) + "|" + a->dj + "|" + a->smslen + "|" + a->vdj
            + "|" + a->fdj + "|" + url + "|" + a->cdj + "|" + (a->timed ? "true" : "false"));
    }
    if (path == "/webservice/public/remoney.asp") {
        Account* a = findAccount(req.param("uid"), req.param("pwd"));
        return Reply::text(a ? formatMoney(a->money) : "-02");
    }
    if (path == "/webservice/public/editpwd.asp") {
        Account* a = findAccount(req.param("uid"), req.param("pwd"));
        const std::string newpwd = req.param("newpwd");
        // The account is checked first, so a wrong password with an empty newpwd answers "-02".
        if (!a)
            return Reply::text("-02");
        if (newpwd.empty())
            return Reply::text("-04");
        a->pwd = newpwd;
        return Reply::text("000");
    }
    if (path == "/webservice/public/softreg.asp") {
        const std::string uid = req.param("uid"), pwd = req.param("pwd"), mob = req.param("mob");
        if (uid.empty() || pwd.empty() || mob.empty())
            return Reply::text("-04");
        // A taken id answers "-01" before the password rule is checked; a password without both a
        // digit and a letter answers "-07".
        if (s.accounts.count(uid))
            return Reply::text("-01");
        const bool hasDigit = std::any_of(pwd.begin(), pwd.end(), [](unsigned char c) { return std::isdigit(c); });
        const bool hasLetter = std::any_of(pwd.begin(), pwd.end(), [](unsigned char c) { return std::isalpha(c); });
        if (!hasDigit || !hasLetter)
            return Reply::text("-07");
        Account a;
        a.pwd = pwd;
        s.accounts[uid] = a;
        return Reply::text("000");
    }
    if (path == "/softnews.htm")
        return Reply::text(s.notices);
    if (path == "/download/belmo.txt") {
        Reply r = Reply::text(s.versionFile);
        r.contentType = "text/plain";
        return r;
    }
    if (path == "/sys_port/gateway/index.asp") {
        const std::string uid = req.formValue("id"), pwd = req.formValue("pwd");
        const std::string to = req.formValue("to"), content = req.formValue("content");
        Account* a = findAccount(uid, pwd);
        if (!a)
            return Reply::text("-02");
        if (to.empty() || content.empty())
            return Reply::text("-04");
        // smslen is parsed with atoi; zero or unparsable text gives one character per part.
        const size_t len = std::max<size_t>(1, size_t(std::atoi(a->smslen.c_str())));
        // Example: smslen "70" and 71 characters give 2 parts; 3 numbers at dj "0.1" then cost
        // 0.6.
        const size_t parts = std::max<size_t>(1, (charCount(content) + len - 1) / len);
        const double cost = double(countNumbers(to)) * double(parts) * std::atof(a->dj.c_str());
        // The 1e-9 margin lets a balance equal to the cost pass despite rounding.
        if (cost > a->money + 1e-9)
            return Reply::text("-01");
        a->money -= cost;
        // Runs only for an accepted batch, after the charge, and receives the raw to list.
        if (s.smsAccepted)
            s.smsAccepted(uid, to);
        return Reply::text("000");
    }
    Reply notFound = Reply::text("<html><body>404 Not Found</body></html>", 404);
    return notFound;
}

} // namespace servicesim
