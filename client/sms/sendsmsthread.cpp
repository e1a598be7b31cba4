/*
 * Runs one SendJob on a worker QThread and turns the job's log, balance and number-clearing
 * reports into signals through the nested SignalSink. The sink is handed to the job, so m_sink is
 * declared, and therefore built, before m_job.
 */
#include "client/sms/sendsmsthread.h"

#include "client/store/database.h"

namespace tandrel {

class SendsmsThread::SignalSink : public SendSink {
public:
    explicit SignalSink(SendsmsThread& thread)
        : m_thread(thread)
    { }
    void log(const QString& line) override { emit m_thread.logLine(line); }
    void setBalance(const QString& balance) override { emit m_thread.balanceChanged(balance); }
    void clearNumbers() override { emit m_thread.numbersCleared(); }

private:
    SendsmsThread& m_thread;
};

SendsmsThread::SendsmsThread(SendInput input, Database& database, Clock& clock, SendOptions options, QObject* parent)
    : QThread(parent)
    , m_database(database)
    , m_sink(std::make_unique<SignalSink>(*this))
    , m_job(std::make_unique<SendJob>(std::move(input), database, clock, *m_sink, options))
{ }

SendsmsThread::~SendsmsThread()
{
    // A QThread must not be destroyed while running, so the job is stopped and awaited first.
    stopAndWait();
}

void SendsmsThread::stopAndWait()
{
    m_job->requestStop();
    wait();
}

void SendsmsThread::run()
{
    // The result is stored before jobEnded, so result() is ready for its receivers.
    m_result = m_job->run();
    m_database.closeThreadConnection();
    emit jobEnded();
}

} // namespace tandrel
