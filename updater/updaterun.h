#pragma once
// The update run: five steps driven by the step timer, one tick at a time on the user-interface
// thread. 0 reads the update list, 1 picks the files that need an update, 2 starts one download
// thread per file, 3 (after the last thread) backs up the copies to be replaced, 4 installs, records
// the version and ends. Ending the run starts the close timer, which closes the window.
//
// Tests drive the steps by calling tick() while stepTimer() is active, and wait for the download
// threads with waitUntil on runningCount().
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
#include <vector>

namespace tandrel::updater {

class TdownloadHttp;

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
    // The window closes: no further steps; running downloads are stopped.
    void windowClosing();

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

private:
    void runStep0();
    void runStep1();
    void runStep2();
    void runStep3();
    void runStep4();
    bool LoadUpdateList();
    bool checkSignature(const QByteArray& list, const QByteArray& signature);
    void ParseUpdateList();
    void StartDownloads();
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

    QTimer m_stepTimer; // stepby_timer
    QTimer m_closeTimer; // AlphaBlendtimer
    int m_step = 0;
    bool m_stopFlag = false;
    bool m_stopDisabled = false; // the stop button was used: it stays off
    bool m_ended = false;

    QString m_listFile;
    std::vector<DownloadItem> m_items;
    std::vector<Row> m_rows;
    std::vector<TdownloadHttp*> m_threads; // by row; cleared when a thread has ended
    std::vector<size_t> m_backedUp;
    qint64 m_progressMax = 100;
    qint64 m_progressPos = 0;

    mutable QMutex m_lock; // the running and pending counts
    int m_running = 0;
    int m_pending = 0;
};

} // namespace tandrel::updater
