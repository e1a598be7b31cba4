// Step 2 of the update run and the downloads' reports: the downloads run as background jobs on a
// bounded set of lanes, each reporting through queued signals to the user-interface thread.
#include "common/fileops.h"
#include "updater/httpdownthread.h"
#include "updater/installfiles.h"
#include "updater/texts.h"
#include "updater/updaterun.h"

#include <QFileInfo>
#include <QMutexLocker>

namespace tandrel::updater {

void UpdateRun::runStep2()
{
    status(texts::listDownloading);
    StartDownloads();
    if (!m_stopFlag)
        setProgress(m_progressMax, 0);
}

void UpdateRun::StartDownloads()
{
    m_view.setStopEnabled(false);
    {
        QMutexLocker lock(&m_lock);
        m_running = m_pending = int(m_rows.size());
    }
    setProgress(0, 0);
    m_threads.assign(m_rows.size(), nullptr);
    m_rowBlocks.assign(m_rows.size(), 0);
    m_rowShown.assign(m_rows.size(), 0);
    m_nextDownload = 0;
    m_downloadsStopped = false;
    while (m_activeDownloads < kDownloadLanes && m_nextDownload < m_items.size())
        startNextDownload();
    m_step = 3;
    m_view.setStopEnabled(!m_stopDisabled);
}

void UpdateRun::startNextDownload()
{
    const size_t i = m_nextDownload++;
    const DownloadItem& item = m_items[i];
    DownloadSettings settings;
    settings.readPauseMs = m_settings.readPauseMs;
    auto* download
        = new TdownloadHttp(int(i), downloadBase(m_paths, item), item.loadUrl, item.sha256, m_clock, settings);
    connect(download, &TdownloadHttp::addToProgressMax, this, &UpdateRun::AddToProgressMax, Qt::QueuedConnection);
    connect(download, &TdownloadHttp::showProgress, this, &UpdateRun::ShowProgress, Qt::QueuedConnection);
    connect(download, &TdownloadHttp::markDone, this, &UpdateRun::MarkDone, Qt::QueuedConnection);
    connect(download, &TdownloadHttp::markFailed, this, &UpdateRun::MarkFailed, Qt::QueuedConnection);
    m_threads[i] = download;
    m_peakDownloads = qMax(m_peakDownloads, ++m_activeDownloads);
    // Its reports are queued before the end is posted, so DownloadEnded comes after the last one.
    m_jobs.start(this, [this, download, row = int(i)](Job& job) {
        download->Execute();
        job.post([this, row] { DownloadEnded(row); });
    });
}

void UpdateRun::stopDownloads()
{
    m_downloadsStopped = true;
    // The rows still waiting for a lane end here, without a thread; they stay pending.
    const int neverStarted = int(m_items.size() - m_nextDownload);
    m_nextDownload = m_items.size();
    bool last = false;
    {
        QMutexLocker lock(&m_lock);
        m_running -= neverStarted;
        last = neverStarted > 0 && m_running == 0;
    }
    for (TdownloadHttp* download : m_threads) {
        if (download)
            download->requestStop();
    }
    if (last && !m_ended)
        m_stepTimer.start();
}

void UpdateRun::AddToProgressMax(int row, qint64 blocks)
{
    m_rowBlocks[size_t(row)] = blocks;
    setProgress(m_progressMax + blocks, m_progressPos);
}

void UpdateRun::ShowProgress(int row, qint64 total, qint64 received, qint64 increment)
{
    Row& r = m_rows[size_t(row)];
    r.picture = PictureDownloading;
    r.cells[ColumnSize] = QString::number(total);
    r.cells[ColumnReceived] = QString::number(received);
    r.cells[ColumnPercent] = percentText(received, total);
    showRow(row);
    m_rowShown[size_t(row)] += increment;
    setProgress(m_progressMax, m_progressPos + increment);
}

void UpdateRun::MarkDone(int row)
{
    const QString base = downloadBase(m_paths, m_items[size_t(row)]);
    const QString partial = base + QStringLiteral(".tmp");
    if (QFileInfo::exists(partial) && !moveReplacing(partial, base + QStringLiteral(".ok"))) {
        MarkFailed(row, QString());
        return;
    }
    {
        QMutexLocker lock(&m_lock);
        --m_pending;
    }
    Row& r = m_rows[size_t(row)];
    r.picture = PictureDone;
    r.cells[ColumnState] = texts::downloadDone;
    showRow(row);
    // A complete file fills its share of the bar, its last part block included.
    const qint64 rest = m_rowBlocks[size_t(row)] - m_rowShown[size_t(row)];
    if (rest > 0) {
        m_rowShown[size_t(row)] += rest;
        setProgress(m_progressMax, m_progressPos + rest);
    }
}

void UpdateRun::MarkFailed(int row, const QString& error)
{
    Row& r = m_rows[size_t(row)];
    r.picture = PictureFailed;
    r.cells[ColumnState] = texts::downloadError + error;
    r.cells[ColumnSize] = QStringLiteral("0");
    showRow(row);
}

void UpdateRun::DownloadEnded(int row)
{
    bool last = false;
    {
        QMutexLocker lock(&m_lock);
        last = --m_running == 0;
    }
    if (TdownloadHttp* download = m_threads[size_t(row)]) {
        m_threads[size_t(row)] = nullptr;
        --m_activeDownloads;
        download->deleteLater(); // its job has let go of it
    }
    // The lane is free for the next waiting row.
    if (!m_downloadsStopped && !m_ended && m_nextDownload < m_items.size())
        startNextDownload();
    if (last && !m_ended)
        m_stepTimer.start(); // step 3 on the next tick
}

} // namespace tandrel::updater
