/*
 * Wraps each operation of the service's web interface in a typed method that names its parameters
 * and passes them to call. call builds the envelope, posts it, reads the answer and folds every
 * outcome into a SoapOutcome instead of throwing. Each method's parameters match the operation
 * table in name and order, and byte arrays go through b so that they travel as base64. The reply
 * readers at the end turn a submission's result text into a TaskReply.
 */
#include "client/service/service1soap.h"

#include "common/logging.h"
#include "common/text.h"

namespace tandrel {

const char* const kDefaultSoapNamespace = "http://ws.tandrel.example/";

namespace {

// These short builders keep the calls below on one line: s makes a text parameter and b makes a
// base64 one, with the name read as Latin-1.
SoapParam s(const char* name, const QString& value)
{
    return SoapParam::str(QLatin1String(name), value);
}

SoapParam b(const char* name, const QByteArray& value)
{
    return SoapParam::base64(QLatin1String(name), value);
}

// The trimmed reply is the task number when it has 4 or more characters: " 12345 " gives "12345",
// while "-01" has 3 and comes back untrimmed in code.
TaskReply longerThanThree(const QString& reply)
{
    TaskReply r;
    const QString number = trimmed(reply);
    if (number.size() > 3) {
        r.accepted = true;
        r.taskNumber = number;
    } else {
        r.code = reply;
    }
    return r;
}

} // namespace

const std::vector<SoapOperation>& service1SoapOperations()
{
    // Built once, on the first call, and then shared by every caller; the names and their order
    // are the elements that the methods below send.
    static const std::vector<SoapOperation> operations = {
        { "RegineUser", { "uid", "pwd", "agent_code", "co_name", "link_man", "mob" } },
        { "GetUserInfo", { "uid", "pwd" } },
        { "EditUserPwd", { "uid", "pwd", "newpwd" } },
        { "SendMessages", { "uid", "pwd", "tos", "msg", "otime" } },
        { "SendFax", { "uid", "pwd", "faxno", "men", "title", "Bytes", "FileName" } },
        { "SendMMS", { "uid", "pwd", "mobno", "title", "content", "Bytes", "mmsFileName" } },
        { "GetMessageInfo", { "snum" } },
        { "SendVoice", { "uid", "pwd", "vto", "vtxt", "mode", "FileBytes", "svrno", "str_time", "end_time" } },
        { "GetFaxRecord", { "uid", "pwd", "num", "StartDate", "EndDate" } },
        { "GetVoiceRecord", { "uid", "pwd", "num", "StartDate", "EndDate" } },
        { "GetMessageRecord", { "uid", "pwd", "num", "StartDate", "EndDate" } },
        { "TelCall", { "uid", "pwd", "host_call", "caller" } },
    };
    return operations;
}

Service1Soap::Service1Soap(SoapEndpoint endpoint)
    : m_endpoint(std::move(endpoint))
{ }

SoapOutcome Service1Soap::call(const QString& operation, const std::vector<SoapParam>& params) const
{
    SoapOutcome outcome;
    const QByteArray envelope = soapRequest(m_endpoint.ns, operation, params);
    const HttpResponse response
        = soapPost(m_endpoint.url, soapAction(m_endpoint.ns, operation), envelope, m_endpoint.http, m_progress);
    // requestSent decides unanswered. A failure before the request went out means the service
    // never got it; a failure after it means the service may have acted.
    if (!response.transportOk) {
        outcome.error = response.error;
        outcome.unanswered = response.requestSent;
        qCWarning(lcService) << operation << "got no answer:" << response.error;
        return outcome;
    }
    // The body is read before the status is checked, so that a fault sent with status 500 can add
    // its code and text after "HTTP 500".
    const SoapAnswer answer = readSoapAnswer(response.body, operation);
    if (response.status != 200) {
        // SOAP 1.1 services send their faults with status 500; the fault says more than the status.
        outcome.error = QStringLiteral("HTTP %1").arg(response.status);
        if (answer.kind == SoapAnswer::Kind::Fault)
            outcome.error += QStringLiteral(": ") + answer.error;
    } else if (answer.kind != SoapAnswer::Kind::Result) {
        // Status 200 with a fault or an unreadable body: the answer's error becomes the outcome's
        // error.
        outcome.error = answer.error;
    } else {
        outcome.ok = true;
        outcome.result = answer.result;
        return outcome;
    }
    // Both failure branches reach this log line; the success branch returned above without
    // logging.
    qCWarning(lcService) << operation << "failed:" << outcome.error;
    return outcome;
}

// The operation name and the parameter names go into the envelope exactly as written, so each must
// match the table above and the service.
SoapOutcome Service1Soap::RegineUser(const QString& uid, const QString& pwd, const QString& agent_code,
    const QString& co_name, const QString& link_man, const QString& mob) const
{
    return call(QStringLiteral("RegineUser"),
        { s("uid", uid), s("pwd", pwd), s("agent_code", agent_code), s("co_name", co_name), s("link_man", link_man),
            s("mob", mob) });
}

SoapOutcome Service1Soap::GetUserInfo(const QString& uid, const QString& pwd) const
{
    return call(QStringLiteral("GetUserInfo"), { s("uid", uid), s("pwd", pwd) });
}

SoapOutcome Service1Soap::EditUserPwd(const QString& uid, const QString& pwd, const QString& newpwd) const
{
    return call(QStringLiteral("EditUserPwd"), { s("uid", uid), s("pwd", pwd), s("newpwd", newpwd) });
}

SoapOutcome Service1Soap::SendMessages(
    const QString& uid, const QString& pwd, const QString& tos, const QString& msg, const QString& otime) const
{
    return call(QStringLiteral("SendMessages"),
        { s("uid", uid), s("pwd", pwd), s("tos", tos), s("msg", msg), s("otime", otime) });
}

// Bytes is carried as base64 text inside its element; an empty array gives an empty element.
SoapOutcome Service1Soap::SendFax(const QString& uid, const QString& pwd, const QString& faxno, const QString& men,
    const QString& title, const QByteArray& Bytes, const QString& FileName) const
{
    return call(QStringLiteral("SendFax"),
        { s("uid", uid), s("pwd", pwd), s("faxno", faxno), s("men", men), s("title", title), b("Bytes", Bytes),
            s("FileName", FileName) });
}

SoapOutcome Service1Soap::SendMMS(const QString& uid, const QString& pwd, const QString& mobno, const QString& title,
    const QString& content, const QByteArray& Bytes, const QString& mmsFileName) const
{
    return call(QStringLiteral("SendMMS"),
        { s("uid", uid), s("pwd", pwd), s("mobno", mobno), s("title", title), s("content", content), b("Bytes", Bytes),
            s("mmsFileName", mmsFileName) });
}

SoapOutcome Service1Soap::GetMessageInfo(const QString& snum) const
{
    return call(QStringLiteral("GetMessageInfo"), { s("snum", snum) });
}

// FileBytes is the only binary parameter among the nine; the rest, the times included, go as text
// in the order of the table.
SoapOutcome Service1Soap::SendVoice(const QString& uid, const QString& pwd, const QString& vto, const QString& vtxt,
    const QString& mode, const QByteArray& FileBytes, const QString& svrno, const QString& str_time,
    const QString& end_time) const
{
    return call(QStringLiteral("SendVoice"),
        { s("uid", uid), s("pwd", pwd), s("vto", vto), s("vtxt", vtxt), s("mode", mode), b("FileBytes", FileBytes),
            s("svrno", svrno), s("str_time", str_time), s("end_time", end_time) });
}

SoapOutcome Service1Soap::GetFaxRecord(
    const QString& uid, const QString& pwd, const QString& num, const QString& StartDate, const QString& EndDate) const
{
    return call(QStringLiteral("GetFaxRecord"),
        { s("uid", uid), s("pwd", pwd), s("num", num), s("StartDate", StartDate), s("EndDate", EndDate) });
}

SoapOutcome Service1Soap::GetVoiceRecord(
    const QString& uid, const QString& pwd, const QString& num, const QString& StartDate, const QString& EndDate) const
{
    return call(QStringLiteral("GetVoiceRecord"),
        { s("uid", uid), s("pwd", pwd), s("num", num), s("StartDate", StartDate), s("EndDate", EndDate) });
}

SoapOutcome Service1Soap::GetMessageRecord(
    const QString& uid, const QString& pwd, const QString& num, const QString& StartDate, const QString& EndDate) const
{
    return call(QStringLiteral("GetMessageRecord"),
        { s("uid", uid), s("pwd", pwd), s("num", num), s("StartDate", StartDate), s("EndDate", EndDate) });
}

SoapOutcome Service1Soap::TelCall(
    const QString& uid, const QString& pwd, const QString& host_call, const QString& caller) const
{
    return call(
        QStringLiteral("TelCall"), { s("uid", uid), s("pwd", pwd), s("host_call", host_call), s("caller", caller) });
}

// Fax and MMS submissions share one rule, with no refusal codes of their own.
TaskReply readSendFaxReply(const QString& reply)
{
    return longerThanThree(reply);
}

TaskReply readSendMMSReply(const QString& reply)
{
    return longerThanThree(reply);
}

// Unlike the fax rule, three codes are refused before the length test, compared with the reply as
// received. "-010" is none of them and has 4 characters, so it is accepted as task number "-010".
TaskReply readSendVoiceReply(const QString& reply)
{
    TaskReply r;
    const QString number = trimmed(reply);
    const bool refused
        = reply == QLatin1String("-03") || reply == QLatin1String("-01") || reply == QLatin1String("-09");
    if (!refused && number.size() >= 4) {
        r.accepted = true;
        r.taskNumber = number;
    } else {
        r.code = reply;
    }
    return r;
}

} // namespace tandrel
