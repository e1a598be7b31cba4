#pragma once
// The web service of the simulator at "/Service.asmx": SOAP 1.1 document/literal calls of the
// operations of Service1Soap. It reads the envelope strictly (the SOAPAction header, the operation
// element in the service's namespace, its parameters by name and in order), answers SendMMS,
// SendFax and SendVoice from the accounts, or from a script, and keeps every call with its decoded
// parameters for the tests. It also serves the MMS sample page at "/mms/sample.htm".
#include "tools/servicesim/simulator.h"

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace servicesim {

// One call as the service read it.
struct SoapCall {
    std::string operation; // the element inside the body
    std::string action; // the SOAPAction header as sent, quotes included
    std::string contentType;
    std::string userAgent;
    // Parameters in the order sent: texts as UTF-8, base64 parameters decoded to their bytes.
    std::vector<std::pair<std::string, std::string>> params;
    std::string envelope; // the request body as received
    std::string problem; // why the call was refused as malformed; empty when it was read

    std::string param(const std::string& name) const;
    std::vector<std::string> paramNames() const;
};

class WebService {
public:
    static constexpr const char* DefaultNamespace = "http://ws.tandrel.example/";

    explicit WebService(Simulator& sim, std::string path = "/Service.asmx");

    void setNamespace(std::string ns);
    std::string ns() const;

    // The next calls are answered with this result text, in order, instead of the accounts' answer.
    void scriptResult(std::string text);
    // The next calls are answered with this reply as it stands (a fault, an HTTP error, a delay, a
    // dropped connection). The call is still read and kept.
    void scriptReply(Reply reply);
    void clearScripts();

    // A SOAP 1.1 fault.
    static Reply fault(const std::string& faultString, int status = 500, const std::string& faultCode = "soap:Server");
    // The answer envelope of an operation with its result text.
    Reply result(const std::string& operation, const std::string& text) const;

    std::vector<SoapCall> calls() const;
    void clearCalls();

private:
    Reply serve(const RecordedRequest& request);
    Reply answerFromAccounts(const SoapCall& call);

    Simulator& m_sim;
    mutable std::mutex m_mutex;
    std::string m_ns = DefaultNamespace;
    std::deque<Reply> m_replies;
    std::deque<std::string> m_results;
    std::vector<SoapCall> m_calls;
};

} // namespace servicesim
