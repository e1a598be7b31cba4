#pragma once
// The update run: five steps driven by the step timer, one tick at a time on the user-interface
// thread. 0 reads the update list, 1 picks the files that need an update, 2 starts the downloads
// (a download job per file, at most kDownloadLanes at a time), 3 (after the last one) backs up
// the copies to be replaced, 4 installs, records the version and ends. Ending the run starts the
// close timer, which closes the window. The list fetch and the install (with its unpacking) run as
// background jobs: the window never waits on the network or the disk. Before anything else, a start
// undoes an install that an earlier run left unfinished (installjournal.h).
//
// Tests drive the steps by calling tick() while stepTimer() is active, and wait for the jobs and
// the download threads with waitUntil.
#include "common/backgroundjob.h"
#include "common/clock.h"
#include "common/dialogs.h"
#include "updater/updatelist.h"
#include "updater/updaterpaths.h"
#include "updater/updatesettings.h"
#include "updater/updateview.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

namespace tandrel::updater {

class TdownloadHttp;
class InstallJournal;

// Downloads running at the same time; the others wait for a free lane.
inline constexpr int kDownloadLanes = 5;

// The 百分比 cell: received / total × 100 rounded to a whole number and followed by "%", with no
// digits for 0 ("%" alone).
QString percentText(qint64 received, qint64 total);

class UpdateRun : public QObject {
    Q_OBJECT
public:
    UpdateRun(const UpdaterPaths& paths, UpdateView& view, Dialogs& dialogs, Clock& clock, QObject* parent = nullptr);
    ~UpdateRun() override;

    // The window is shown: the first status line, then the step timer (its first tick runs step 0).
    void start();
    // The step timer's tick: switches the timer off and runs the current step.
    void tick();
    // The stop button.
    void StopUpdate();
    // The window is asked to close: no further steps; running downloads are stopped. False while
    // files are being moved into place: the window stays open until that has ended.
    bool windowClosing();

    struct Row {
        QStringList cells;
        int picture = PictureWaiting;
    };

    int step() const { return m_step; }
    bool stopFlag() const { return m_stopFlag; }
    bool ended() const { return m_ended; }
    int runningCount() const;
    int pendingCount() const;
    QTimer& stepTimer() { return m_stepTimer; }
    QTimer& closeTimer() { return m_closeTimer; }
    const std::vector<DownloadItem>& items() const { return m_items; }
    const std::vector<Row>& rows() const { return m_rows; }
    qint64 progressMaximum() const { return m_progressMax; }
    qint64 progressPosition() const { return m_progressPos; }
    QString listFile() const { return m_listFile; }
    // The most download threads that ran at the same time.
    int peakDownloads() const { return m_peakDownloads; }
    // A background job (list fetch, install) is running.
    bool busy() const { return m_jobs.running() > 0; }

private:
    void runStep0();
    void runStep1();
    void runStep2();
    void runStep3();
    void runStep4();
    struct Fetched {
        QByteArray list;
        QByteArray signature;
    };
    void LoadUpdateList();
    void listLoaded(bool loaded);
    void listFetched(const QString& url, const Fetched& fetched);
    bool checkSignature(const QByteArray& list, const QByteArray& signature);
    void ParseUpdateList();
    void StartDownloads();
    void startNextDownload();
    void stopDownloads();
    void installed(bool ok);
    void endRun();
    void nextStep(int step);

    void status(const QString& text, StatusColor color = StatusColor::Normal);
    void setProgress(qint64 maximum, qint64 position);
    void message(const QString& text, Dialogs::Icon icon = Dialogs::Icon::Information);
    void showRow(int row);

    // The download threads' reports, on the user-interface thread.
    void AddToProgressMax(int row, qint64 blocks);
    void ShowProgress(int row, qint64 total, qint64 received, qint64 increment);
    void MarkDone(int row);
    void MarkFailed(int row, const QString& error);
    void DownloadEnded(int row);

    const UpdaterPaths m_paths;
    UpdateView& m_view;
    Dialogs& m_dialogs;
    Clock& m_clock;
    UpdaterSettings m_settings;

    BackgroundJobs m_jobs; // the list fetch, the downloads and the install
    JobHandle m_fetch;
    bool m_installing = false;
    std::shared_ptr<InstallJournal> m_journal;

    QTimer m_stepTimer; // stepby_timer
    QTimer m_closeTimer; // AlphaBlendtimer
    int m_step = 0;
    bool m_stopFlag = false;
    bool m_stopDisabled = false; // the stop button was used: it stays off
    bool m_ended = false;

    QString m_listFile;
    std::vector<DownloadItem> m_items;
    std::vector<Row> m_rows;
    std::vector<TdownloadHttp*> m_threads; // by row; set while its download runs
    size_t m_nextDownload = 0; // the first row whose download has not started
    int m_activeDownloads = 0;
    int m_peakDownloads = 0;
    bool m_downloadsStopped = false;
    std::vector<qint64> m_rowBlocks; // by row: the blocks each file adds to the bar, and those shown
    std::vector<qint64> m_rowShown;
    std::vector<size_t> m_backedUp;
    qint64 m_progressMax = 100;
    qint64 m_progressPos = 0;

    mutable QMutex m_lock; // the running and pending counts
    int m_running = 0;
    int m_pending = 0;
};

} // namespace tandrel::updater
