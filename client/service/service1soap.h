#pragma once
// Service1Soap: the service's web-service interface for tasks that carry a file (MMS, fax, voice).
// Each call is one SOAP 1.1 document/literal request to the web-service URL; it blocks its thread,
// so the windows make it inside a background job. The reply forms that the windows judge the
// results by are the small functions at the end.
#include "client/service/soapenvelope.h"
#include "client/service/soaphttp.h"
#include "common/http.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tandrel {

// The namespace of the service's interface unless the settings name another ([service] namespace).
extern const char* const kDefaultSoapNamespace;

struct SoapEndpoint {
    QString url; // service_url of the account state
    QString ns = QString::fromLatin1(kDefaultSoapNamespace);
    HttpOptions http;
};

// The outcome of one call: the service's result text, or why there is none (no answer, an HTTP
// error status, a SOAP fault, an answer that cannot be read). Never thrown.
struct SoapOutcome {
    bool ok = false;
    QString result; // as received
    QString error;
    // No answer came although the whole request went out (a time limit, a cut connection): the
    // service may have taken it.
    bool unanswered = false;
};

// The operations of the interface, with their parameters in order.
struct SoapOperation {
    const char* name;
    std::vector<const char*> params;
};
const std::vector<SoapOperation>& service1SoapOperations();

class Service1Soap {
public:
    explicit Service1Soap(SoapEndpoint endpoint);

    // Told of the bytes of each request sent; returning false abandons the call.
    void setUploadProgress(UploadProgress progress) { m_progress = std::move(progress); }

    // One call by name with its parameters in order.
    SoapOutcome call(const QString& operation, const std::vector<SoapParam>& params) const;

    SoapOutcome RegineUser(const QString& uid, const QString& pwd, const QString& agent_code, const QString& co_name,
        const QString& link_man, const QString& mob) const;
    SoapOutcome GetUserInfo(const QString& uid, const QString& pwd) const;
    SoapOutcome EditUserPwd(const QString& uid, const QString& pwd, const QString& newpwd) const;
    SoapOutcome SendMessages(
        const QString& uid, const QString& pwd, const QString& tos, const QString& msg, const QString& otime) const;
    SoapOutcome SendFax(const QString& uid, const QString& pwd, const QString& faxno, const QString& men,
        const QString& title, const QByteArray& Bytes, const QString& FileName) const;
    SoapOutcome SendMMS(const QString& uid, const QString& pwd, const QString& mobno, const QString& title,
        const QString& content, const QByteArray& Bytes, const QString& mmsFileName) const;
    SoapOutcome GetMessageInfo(const QString& snum) const;
    SoapOutcome SendVoice(const QString& uid, const QString& pwd, const QString& vto, const QString& vtxt,
        const QString& mode, const QByteArray& FileBytes, const QString& svrno, const QString& str_time,
        const QString& end_time) const;
    SoapOutcome GetFaxRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
        const QString& EndDate) const;
    SoapOutcome GetVoiceRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
        const QString& EndDate) const;
    SoapOutcome GetMessageRecord(const QString& uid, const QString& pwd, const QString& num, const QString& StartDate,
        const QString& EndDate) const;
    SoapOutcome TelCall(const QString& uid, const QString& pwd, const QString& host_call, const QString& caller) const;

private:
    SoapEndpoint m_endpoint;
    UploadProgress m_progress;
};

// A task submission's reply as the windows read it: a task number when accepted, otherwise the
// reply as received (the result code the windows compare exactly).
struct TaskReply {
    bool accepted = false;
    QString taskNumber; // trimmed
    QString code; // the reply as received, when not accepted
};

// SendFax and SendMMS: accepted when the trimmed reply is longer than 3 characters.
TaskReply readSendFaxReply(const QString& reply);
TaskReply readSendMMSReply(const QString& reply);
// SendVoice: "-03", "-01" and "-09" (as received) are refusals; otherwise accepted when the trimmed
// reply has at least 4 characters. " -01" is thus a short reply, not "-01".
TaskReply readSendVoiceReply(const QString& reply);

} // namespace tandrel
