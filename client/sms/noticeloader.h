#pragma once
// The loader of the service's notices, started each time the send window is shown. It fetches the
// notice page as a background job; the text goes to the notice box on the user-interface thread.
#include "common/http.h"

#include <QString>
#include <optional>

namespace tandrel {

class Clock;
class Job;

// The notice page's text as the notice box shows it: every "<br>" a line break.
QString noticeText(const QString& page);

// The loader's work: a short pause, then the page. Nothing when the job was stopped meanwhile.
class load_http_new_Thread {
public:
    load_http_new_Thread(QString serviceHost, HttpOptions http, Clock& clock);
    std::optional<QString> operator()(const Job& job) const;

private:
    QString m_host;
    HttpOptions m_http;
    Clock* m_clock;
};

} // namespace tandrel
