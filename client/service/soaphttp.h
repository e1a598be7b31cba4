#pragma once
// The HTTP side of a web-service call: one SOAP 1.1 request posted with libcurl, with the content
// type "text/xml; charset=\"utf-8\"", the SOAPAction in double quotes and the client's user agent.
// Server certificates are verified (libcurl's default); plain http:// addresses need none.
#include "common/http.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace tandrel {

extern const char* const kSoapUserAgent;
// The longest answer read; a longer one ends the call as no answer ("reply longer than ... bytes").
extern const qint64 kSoapAnswerLimit;

// Posts the envelope and waits for the whole answer, at most kSoapAnswerLimit bytes of it. Like the page requests of
// common/http.h, a call on a worker thread whose interruption was requested ends at once as no answer.
HttpResponse soapPost(const QString& url, const QString& action, const QByteArray& envelope, const HttpOptions& options,
    const UploadProgress& progress = UploadProgress());

} // namespace tandrel
