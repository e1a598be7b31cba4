#pragma once
// The loader of the service's notices, started each time the send window is shown. It fetches the
// notice page on its own thread and hands the text over with a signal; the receiver, on the user
// interface thread, appends it to the notice box.
#include "client/service/http.h"

#include <QString>
#include <QThread>

namespace tandrel {

class Clock;

// The notice page's text as the notice box shows it: every "<br>" a line break.
QString noticeText(const QString& page);

class load_http_new_Thread : public QThread {
    Q_OBJECT
public:
    load_http_new_Thread(QString serviceHost, HttpOptions http, Clock& clock, QObject* parent = nullptr);

signals:
    // Connect with Qt::QueuedConnection (the default across threads): emitted on this thread.
    void noticeLoaded(const QString& text);

protected:
    void run() override;

private:
    QString m_host;
    HttpOptions m_http;
    Clock& m_clock;
};

} // namespace tandrel
