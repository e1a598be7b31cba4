#pragma once
// The worker thread of one SMS send job. It hands every result to the thread that created it
// through queued signals and never touches a window.
#include "client/sms/sendjob.h"

#include <QThread>

namespace tandrel {

class SendsmsThread : public QThread {
    Q_OBJECT
public:
    SendsmsThread(SendInput input, Database& database, Clock& clock, SendOptions options, QObject* parent = nullptr);
    ~SendsmsThread() override;

    // Ends the job after the batch in flight and waits for it.
    void stopAndWait();

    SendResult result() const { return m_result; }

signals:
    void logLine(const QString& line);
    void balanceChanged(const QString& balance);
    void numbersCleared();
    // The job has ended, whichever way; result() tells how.
    void jobEnded();

protected:
    void run() override;

private:
    class SignalSink;

    Database& m_database;
    std::unique_ptr<SignalSink> m_sink;
    std::unique_ptr<SendJob> m_job;
    SendResult m_result;
};

} // namespace tandrel
