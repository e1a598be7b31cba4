#pragma once
// TdownloadHttp: downloads one file of the list. Execute() blocks until the attempts are over and
// runs off the user-interface thread (the update run starts it as a background job). The file
// grows as N.tmp in the update folder and is continued from its size by a Range request; a server
// that ignores the range (status 200) gets the file started over. Up to five attempts, one after
// the other. It never touches the window: it reports through signals, which the update run receives
// queued and turns into row cells, pictures and progress on the user-interface thread.
#include "common/clock.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <atomic>

namespace tandrel {
struct HttpResponse;
}

namespace tandrel::updater {

struct DownloadSettings {
    int attempts = 5;
    int readPauseMs = 1; // pause after each read, through the clock
    qint64 blockSize = 8192; // the progress bar counts blocks of this size
    long receiveBuffer = 512 * 1024; // libcurl's receive buffer: at most this much per read
};

class TdownloadHttp : public QObject {
    Q_OBJECT
public:
    // localBase: the update folder followed by the file's name (without ".tmp" / ".ok").
    // sha256: expected digest in lower-case hex, or empty for none.
    TdownloadHttp(int row, const QString& localBase, const QString& url, const QString& sha256, Clock& clock,
        DownloadSettings settings = {}, QObject* parent = nullptr);
    ~TdownloadHttp() override;

    // The download's body: up to five attempts, then markDone or markFailed.
    void Execute();

    int row() const { return m_row; }
    QString localBase() const { return m_localBase; }
    // Ends the reading loop and the attempts; tested before every read and between attempts.
    void requestStop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }

    // Read once Execute has returned.
    bool succeeded() const { return m_success; }
    qint64 total() const { return m_total; }
    qint64 received() const { return m_received; }
    QString lastError() const { return m_lastError; }

signals:
    void addToProgressMax(int row, qint64 blocks);
    void showProgress(int row, qint64 total, qint64 received, qint64 increment);
    void markDone(int row);
    void markFailed(int row, const QString& error);

private:
    enum class Decision { Receive, Complete, Fail };

    bool QuerySize(const HttpResponse& head); // status and length of the answer; false with "Error：HttpQueryInfo"
    Decision BeginReceive(); // what the files on disk and the answer make of this attempt
    bool ReceiveChunk(const char* data, qint64 size);
    void attempt();
    void judge(const HttpResponse& head);
    bool verifyDigest();
    void reportProgress(qint64 increment);

    const int m_row;
    const QString m_localBase;
    const QString m_url;
    const QString m_sha256;
    Clock& m_clock;
    const DownloadSettings m_settings;
    std::atomic<bool> m_stop { false };

    // The current attempt.
    qint64 m_rangeFrom = 0; // size of N.tmp when the attempt asked for the rest of the file
    QByteArray m_contentRange; // Content-Range of the last answer
    long m_status = 0;
    qint64 m_answerStart = 0; // first byte of the body in the file (206)
    bool m_judged = false; // headers judged, the file decided
    Decision m_decision = Decision::Fail;
    QFile m_file;
    qint64 m_blocksShown = 0;
    bool m_writeFailed = false;

    qint64 m_total = -100;
    qint64 m_received = 0;
    bool m_success = false;
    bool m_addedToMax = false;
    QString m_lastError;
};

} // namespace tandrel::updater
