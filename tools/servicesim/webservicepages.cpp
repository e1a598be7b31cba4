/*
 * Serves a SOAP 1.1 web service on a Simulator route, plus a static MMS sample page. serve parses
 * each POSTed envelope and checks it against a fixed table of operations and ordered parameters,
 * decoding base64 parameters. It records every call, good or bad, and answers in a fixed priority.
 * A scripted Reply comes first, then a fault for a malformed call, then a scripted result text,
 * then an answer computed from the Simulator's account state. m_mutex guards the namespace, both
 * script queues and the recorded calls; account changes happen under the Simulator's state lock.
 */
#include "tools/servicesim/webservicepages.h"

#include <QByteArray>
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace servicesim {

namespace {

const char* const kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

// Parameters must arrive in exactly this order with exactly these names, and at most one of them
// is base64 binary.
struct Operation {
    const char* name;
    std::vector<const char*> params;
    const char* binary; // the parameter carried as base64, or null
};

// The published interface, as the service declares it.
const std::vector<Operation>& operations()
{
    static const std::vector<Operation> ops = {
        { "RegineUser", { "uid", "pwd", "agent_code", "co_name", "link_man", "mob" }, nullptr },
        { "GetUserInfo", { "uid", "pwd" }, nullptr },
        { "EditUserPwd", { "uid", "pwd", "newpwd" }, nullptr },
        { "SendMessages", { "uid", "pwd", "tos", "msg", "otime" }, nullptr },
        { "SendFax", { "uid", "pwd", "faxno", "men", "title", "Bytes", "FileName" }, "Bytes" },
        { "SendMMS", { "uid", "pwd", "mobno", "title", "content", "Bytes", "mmsFileName" }, "Bytes" },
        { "GetMessageInfo", { "snum" }, nullptr },
        { "SendVoice", { "uid", "pwd", "vto", "vtxt", "mode", "FileBytes", "svrno", "str_time", "end_time" },
            "FileBytes" },
        { "GetFaxRecord", { "uid", "pwd", "num", "StartDate", "EndDate" }, nullptr },
        { "GetVoiceRecord", { "uid", "pwd", "num", "StartDate", "EndDate" }, nullptr },
        { "GetMessageRecord", { "uid", "pwd", "num", "StartDate", "EndDate" }, nullptr },
        { "TelCall", { "uid", "pwd", "host_call", "caller" }, nullptr },
    };
    return ops;
}

const Operation* findOperation(const std::string& name)
{
    for (const Operation& op : operations()) {
        if (name == op.name)
            return &op;
    }
    return nullptr;
}

std::string localName(const pugi::xml_node& node)
{
    // Drops any "prefix:" so that "soap:Envelope" and "Envelope" compare equal.
    const std::string name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string namespaceOf(const pugi::xml_node& node)
{
    const std::string name = node.name();
    const size_t colon = name.find(':');
    // The namespace is found by walking up to the nearest declaring ancestor: "soap:Envelope"
    // looks for xmlns:soap, an unprefixed element for the default xmlns; with no declaration the
    // result is empty.
    const std::string attribute = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (const pugi::xml_attribute a = n.attribute(attribute.c_str()))
            return a.value();
    }
    return std::string();
}

std::vector<pugi::xml_node> elements(const pugi::xml_node& parent)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        // Only element children count, so whitespace, text and comments between elements do not
        // shift parameter positions.
        if (n.type() == pugi::node_element)
            out.push_back(n);
    }
    return out;
}

std::string textOf(const pugi::xml_node& node)
{
    std::string text;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        // Only direct text and CDATA children are joined; text inside nested elements is not part
        // of the value.
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            text += n.value();
    }
    return text;
}

std::string header(const RecordedRequest& request, const std::string& name)
{
    // RecordedRequest stores header names in lower case, so callers must pass lower-case names.
    const auto it = request.headers.find(name);
    return it == request.headers.end() ? std::string() : it->second;
}

std::string xmlEnvelope(const std::function<void(pugi::xml_node body)>& fill)
{
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node envelope = doc.append_child("soap:Envelope");
    envelope.append_attribute("xmlns:soap") = kEnvelopeNs;
    envelope.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    fill(envelope.append_child("soap:Body"));
    std::ostringstream out;
    // format_raw writes the envelope without indentation or line breaks.
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

Reply xmlReply(std::string body, int status)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    // raw keeps the body as UTF-8, matching the declared charset, instead of the GBK conversion
    // other pages get.
    r.raw = true;
    r.contentType = "text/xml; charset=utf-8";
    return r;
}

const char* const kSamplePage = "<html><head><meta charset=\"utf-8\"><title>彩信示例</title></head><body>"
                                "<h3>彩信示例文件</h3><p>GIF、JPEG、BMP、PNG 图片，50K 之内。</p></body></html>";

} // namespace

std::string SoapCall::param(const std::string& name) const
{
    // Returns the first parameter of that name; an absent parameter and an empty value both yield
    // an empty string.
    for (const auto& p : params) {
        if (p.first == name)
            return p.second;
    }
    return std::string();
}

std::vector<std::string> SoapCall::paramNames() const
{
    std::vector<std::string> names;
    for (const auto& p : params)
        names.push_back(p.first);
    return names;
}

WebService::WebService(Simulator& sim, std::string path)
    : m_sim(sim)
{
    // The sample page is routed beside the service so the MMS pages can link to it on the same
    // host.
    sim.route(path, [this](const RecordedRequest& request) { return serve(request); });
    sim.route("/mms/sample.htm", [](const RecordedRequest&) {
        Reply r = Reply::text(kSamplePage);
        r.raw = true;
        r.contentType = "text/html; charset=utf-8";
        return r;
    });
}

void WebService::setNamespace(std::string ns)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ns = std::move(ns);
}

std::string WebService::ns() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ns;
}

void WebService::scriptResult(std::string text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_results.push_back(std::move(text));
}

void WebService::scriptReply(Reply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back(std::move(reply));
}

void WebService::clearScripts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.clear();
    m_results.clear();
}

std::vector<SoapCall> WebService::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void WebService::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

Reply WebService::fault(const std::string& faultString, int status, const std::string& faultCode)
{
    return xmlReply(xmlEnvelope([&](pugi::xml_node body) {
        pugi::xml_node f = body.append_child("soap:Fault");
        f.append_child("faultcode").text().set(faultCode.c_str());
        f.append_child("faultstring").text().set(faultString.c_str());
        // An empty detail element is included after faultcode and faultstring.
        f.append_child("detail");
    }),
        status);
}

Reply WebService::result(const std::string& operation, const std::string& text) const
{
    // The namespace is copied under the lock once, before the XML is built.
    const std::string space = ns();
    return xmlReply(xmlEnvelope([&](pugi::xml_node body) {
        pugi::xml_node response = body.append_child((operation + "Response").c_str());
        response.append_attribute("xmlns") = space.c_str();
        pugi::xml_node result = response.append_child((operation + "Result").c_str());
        // An empty text leaves an empty Result element rather than omitting it.
        if (!text.empty())
            result.append_child(pugi::node_pcdata).set_value(text.c_str());
    }),
        200);
}

Reply WebService::serve(const RecordedRequest& request)
{
    // Any method but POST gets a plain HTML page with status 200, and the request is not recorded
    // as a call.
    if (request.method != "POST")
        return Reply::text("<html><body>Service1: POST SOAP 1.1 requests here.</body></html>");
    SoapCall call;
    call.action = header(request, "soapaction");
    call.contentType = header(request, "content-type");
    call.userAgent = header(request, "user-agent");
    call.envelope = request.body;
    const std::string space = ns();

    // Reads the call; the first thing that does not fit is the problem.
    auto read = [&]() -> std::string {
        if (call.contentType.rfind("text/xml", 0) != 0)
            return "content type is not text/xml: " + call.contentType;
        pugi::xml_document doc;
        if (!doc.load_buffer(request.body.data(), request.body.size()))
            return "the request is not XML";
        const pugi::xml_node envelope = doc.document_element();
        if (localName(envelope) != "Envelope" || namespaceOf(envelope) != kEnvelopeNs)
            return "the request is not a SOAP 1.1 envelope";
        const std::vector<pugi::xml_node> parts = elements(envelope);
        if (parts.empty() || localName(parts.back()) != "Body")
            return "the envelope has no body";
        const std::vector<pugi::xml_node> body = elements(parts.back());
        if (body.size() != 1)
            return "the body must hold one operation element";
        call.operation = localName(body[0]);
        const Operation* op = findOperation(call.operation);
        if (!op)
            return "unknown operation " + call.operation;
        if (namespaceOf(body[0]) != space)
            return "operation element not in the namespace " + space;
        if (call.action != "\"" + space + call.operation + "\"")
            return "SOAPAction " + call.action + " does not name " + call.operation;
        const std::vector<pugi::xml_node> args = elements(body[0]);
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string name = localName(args[i]);
            // An extra trailing parameter is reported against "none"; any name out of place stops
            // the check at its position.
            if (i >= op->params.size() || name != op->params[i])
                return "parameter " + std::to_string(i + 1) + " is " + name + ", expected "
                    + (i < op->params.size() ? op->params[i] : "none");
            std::string value = textOf(args[i]);
            if (op->binary && name == op->binary) {
                const auto decoded = QByteArray::fromBase64Encoding(
                    QByteArray::fromStdString(value), QByteArray::AbortOnBase64DecodingErrors);
                // AbortOnBase64DecodingErrors makes any invalid character a failure rather than
                // being skipped, and the parameter's value becomes the decoded bytes.
                if (!decoded)
                    return "parameter " + name + " is not base64";
                value = decoded.decoded.toStdString();
            }
            call.params.emplace_back(name, value);
        }
        if (args.size() != op->params.size())
            return "missing parameter " + std::string(op->params[args.size()]);
        return std::string();
    };
    // On a problem, params holds only the parameters read before the failing check.
    call.problem = read();

    Reply scripted;
    std::string scriptedText;
    bool hasReply = false, hasText = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Every call is recorded before answering, including malformed ones, so tests can inspect
        // what the client sent.
        m_calls.push_back(call);
        if (!m_replies.empty()) {
            scripted = std::move(m_replies.front());
            m_replies.pop_front();
            hasReply = true;
        } else if (!m_results.empty() && call.problem.empty()) {
            scriptedText = std::move(m_results.front());
            m_results.pop_front();
            hasText = true;
        }
    }
    if (hasReply)
        return scripted;
    if (!call.problem.empty())
        return fault("Server did not recognize the request: " + call.problem, 500, "soap:Client");
    if (hasText)
        return result(call.operation, scriptedText);
    // With nothing scripted, only the send operations change state; every other operation gets an
    // empty result.
    return answerFromAccounts(call);
}

Reply WebService::answerFromAccounts(const SoapCall& call)
{
    const std::string& op = call.operation;
    if (op != "SendMMS" && op != "SendFax" && op != "SendVoice")
        return result(op, "");
    // The account checks and the balance deduction run inside one withState call, so they happen
    // under the state lock together.
    const std::string reply = m_sim.withState([&](ServiceState& s) -> std::string {
        auto it = s.accounts.find(call.param("uid"));
        if (it == s.accounts.end() || it->second.pwd != call.param("pwd"))
            return "-03";
        Account& a = it->second;
        std::string numbers, price, prefix;
        if (op == "SendMMS") {
            if (!a.mms)
                return "-02";
            if (call.param("title").empty())
                return "-04";
            numbers = call.param("mobno"), price = a.cdj, prefix = "M";
        } else if (op == "SendFax") {
            if (!a.fax)
                return "-02";
            if (call.param("Bytes").empty())
                return "-04";
            numbers = call.param("faxno"), price = a.fdj, prefix = "F";
        } else {
            // Voice has no service switch to check, so it skips the "-02" and "-04" checks the
            // other two make.
            numbers = call.param("vto"), price = a.vdj, prefix = "V";
        }
        // Numbers are the non-blank entries of the comma list, e.g. "a,b,,c" counts 3; at a fax
        // price of ".3" that costs 0.9.
        const size_t count = countNumbers(numbers);
        if (count == 0)
            return "-04";
        const double cost = double(count) * std::atof(price.c_str());
        // The small tolerance lets a balance exactly equal to the cost pass despite floating-point
        // rounding.
        if (cost > a.money + 1e-9)
            return "-01";
        a.money -= cost;
        // The task number joins the prefix and the next counter, e.g. "F100001", and the counter
        // advances for every accepted send.
        const std::string task = prefix + std::to_string(s.nextTask++);
        // Fax and voice tasks get their progress items at once, as if every call went through.
        if (op != "SendMMS") {
            std::stringstream list(numbers);
            std::string number;
            while (std::getline(list, number, ','))
                if (!trim(number).empty())
                    s.progress[task].push_back(trim(number) + "|60|" + price + "|成功");
        }
        return task;
    });
    return result(op, reply);
}

} // namespace servicesim
