#include "client/service/soaphttp.h"

namespace tandrel {

const char* const kSoapUserAgent = "Tandrel SOAP 1.1 client/4.5";

HttpResponse soapPost(const QString& url, const QString& action, const QByteArray& envelope, const HttpOptions& options,
    const UploadProgress& progress)
{
    PostDetails details;
    details.contentType = "text/xml; charset=\"utf-8\"";
    details.headers = { "SOAPAction: \"" + action.toUtf8() + "\"" };
    details.userAgent = kSoapUserAgent;
    details.progress = progress;
    // Record listings come back through the web service and grow with the account's history, so
    // its answers are read whole, however long.
    HttpOptions whole = options;
    whole.maxBodyBytes = 0;
    return httpPost(url, envelope, details, whole);
}

} // namespace tandrel
