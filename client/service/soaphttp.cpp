#include "client/service/soaphttp.h"

namespace tandrel {

const char* const kSoapUserAgent = "Tandrel SOAP 1.1 client/4.5";
const qint64 kSoapAnswerLimit = 4 * 1024 * 1024;

HttpResponse soapPost(const QString& url, const QString& action, const QByteArray& envelope, const HttpOptions& options,
    const UploadProgress& progress)
{
    PostDetails details;
    details.contentType = "text/xml; charset=\"utf-8\"";
    details.headers = { "SOAPAction: \"" + action.toUtf8() + "\"" };
    details.userAgent = kSoapUserAgent;
    details.progress = progress;
    // The operations the client calls answer with a task number or a result code: an answer beyond
    // a few MB is a fault of the other end, not something to hold in memory and parse.
    HttpOptions bounded = options;
    bounded.maxBodyBytes = kSoapAnswerLimit;
    return httpPost(url, envelope, details, bounded);
}

} // namespace tandrel
