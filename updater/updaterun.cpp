#include "updater/updaterun.h"

#include "common/fileops.h"
#include "updater/fetchtext.h"
#include "updater/httpdownthread.h"
#include "updater/installfiles.h"
#include "updater/integrity.h"
#include "updater/texts.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <cmath>

namespace tandrel::updater {

QString percentText(qint64 received, qint64 total)
{
    const qint64 value = total > 0 ? qint64(std::llround(double(received) * 100.0 / double(total))) : 0;
    return (value == 0 ? QString() : QString::number(value)) + QLatin1Char('%');
}

UpdateRun::UpdateRun(const UpdaterPaths& paths, UpdateView& view, Dialogs& dialogs, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_paths(paths)
    , m_view(view)
    , m_dialogs(dialogs)
    , m_clock(clock)
{
    m_stepTimer.setInterval(1000);
    m_closeTimer.setInterval(3);
    m_closeTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &UpdateRun::tick);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { m_view.closeWindow(); });
}

UpdateRun::~UpdateRun()
{
    for (TdownloadHttp* thread : m_threads) {
        if (thread)
            thread->requestStop();
    }
    for (TdownloadHttp* thread : m_threads)
        delete thread; // waits for it
}

void UpdateRun::start()
{
    status(texts::checkingLocal);
    m_stepTimer.start();
}

void UpdateRun::windowClosing()
{
    m_stepTimer.stop();
    m_ended = true;
    for (TdownloadHttp* thread : m_threads) {
        if (thread)
            thread->requestStop();
    }
}

int UpdateRun::runningCount() const
{
    QMutexLocker lock(&m_lock);
    return m_running;
}

int UpdateRun::pendingCount() const
{
    QMutexLocker lock(&m_lock);
    return m_pending;
}

void UpdateRun::tick()
{
    m_stepTimer.stop();
    if (m_ended)
        return;
    switch (m_step) {
    case 0:
        runStep0();
        break;
    case 1:
        runStep1();
        break;
    case 2:
        runStep2();
        break;
    case 3:
        runStep3();
        break;
    case 4:
        runStep4();
        break;
    default:
        break;
    }
}

void UpdateRun::nextStep(int step)
{
    m_step = step;
    m_stepTimer.start();
}

void UpdateRun::endRun()
{
    m_step = 0;
    m_ended = true;
    m_stepTimer.stop();
    m_closeTimer.start();
}

// ---- step 0: the update list -------------------------------------------------------------------

void UpdateRun::runStep0()
{
    status(texts::readingLocal);
    m_settings = UpdaterSettings::load(m_paths.settingsFile());
    const bool loaded = LoadUpdateList();
    if (!m_stopFlag)
        setProgress(m_progressMax, 0);
    if (m_ended)
        return;
    if (loaded)
        nextStep(1);
    else
        endRun();
}

bool UpdateRun::LoadUpdateList()
{
    if (!m_paths.givenListPath.isEmpty()) {
        m_listFile = m_paths.givenListPath;
        if (m_settings.publicKey.isEmpty())
            return true;
        QFile list(m_listFile);
        QFile signature(m_listFile + QStringLiteral(".sig"));
        const QByteArray listBytes = list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray();
        const QByteArray signatureBytes = signature.open(QIODevice::ReadOnly) ? signature.readAll() : QByteArray();
        return checkSignature(listBytes, signatureBytes);
    }
    const QString url = m_settings.listUrl;
    const QString name = SplitUrl(url).lastSegment;
    if (url.isEmpty() || !isSafeFileName(name)) {
        message(texts::settingsMissing, Dialogs::Icon::Warning);
        return false;
    }
    FetchObserver observer;
    observer.status = [this](const QString& text, StatusColor color) { status(text, color); };
    observer.progress = [this](qint64 maximum, qint64 position) { setProgress(maximum, position); };
    observer.pump = [this] { m_view.processPendingInput(); };
    observer.cancelled = [this] { return m_stopFlag || m_ended; }; // stopped, or the window closed
    const QByteArray list = FetchText(url, observer);
    if (m_stopFlag || m_ended)
        return false;
    if (list.isEmpty()) {
        status(texts::upToDate, StatusColor::Red);
        message(texts::upToDate);
        return false;
    }
    if (!m_settings.publicKey.isEmpty()) {
        FetchObserver quiet;
        quiet.cancelled = observer.cancelled;
        if (!checkSignature(list, FetchText(url + QStringLiteral(".sig"), quiet)))
            return false;
    }
    m_listFile = m_paths.ownFolder + name;
    // A list named like the settings file ("update.ini") must not replace the settings.
    if (QFileInfo(m_listFile).fileName().compare(QFileInfo(m_paths.settingsFile()).fileName(), Qt::CaseInsensitive)
        == 0)
        m_listFile += QStringLiteral(".list");
    QFile::remove(m_listFile);
    QFile out(m_listFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(list) != list.size()) {
        message(texts::settingsMissing, Dialogs::Icon::Warning);
        return false;
    }
    return true;
}

bool UpdateRun::checkSignature(const QByteArray& list, const QByteArray& signature)
{
    if (m_stopFlag)
        return false;
    QString problem;
    switch (verifyListSignature(list, signature, m_settings.publicKey)) {
    case SignatureCheck::Valid:
        return true;
    case SignatureCheck::Missing:
        problem = texts::signatureMissing;
        break;
    case SignatureCheck::Invalid:
        problem = texts::signatureInvalid;
        break;
    case SignatureCheck::BadKey:
        problem = texts::publicKeyInvalid;
        break;
    }
    status(problem, StatusColor::Red);
    message(problem, Dialogs::Icon::Warning);
    return false;
}

// ---- step 1: which files need an update --------------------------------------------------------

void UpdateRun::runStep1()
{
    status(texts::parsing);
    ParseUpdateList();
    if (!m_stopFlag && !m_ended)
        setProgress(m_progressMax, 0);
}

void UpdateRun::ParseUpdateList()
{
    IniFile list;
    list.load(m_listFile);
    setProgress(list.sections().size(), 0);
    const ParsedList parsed = updater::ParseUpdateList(list, m_paths.appFolder, m_clock.now(),
        !m_settings.publicKey.isEmpty(), [this] { setProgress(m_progressMax, m_progressPos + 1); });
    for (const RefusedEntry& refused : parsed.refused)
        status((refused.missingDigest ? texts::digestMissing : texts::nameRefused).arg(refused.name), StatusColor::Red);
    for (const DownloadItem& item : parsed.items) {
        m_items.push_back(item);
        m_rows.push_back(Row {
            { item.name, texts::sizePending, QStringLiteral("0"), QStringLiteral("0%"), QString() }, PictureWaiting });
        showRow(int(m_rows.size()) - 1);
    }
    if (parsed.readError)
        message(texts::upToDate);
    if (m_items.empty()) {
        status(texts::upToDate, StatusColor::Blue);
        message(texts::upToDate);
        endRun();
        return;
    }
    // A refused name stays on the status line until the next step instead of being replaced at once.
    if (parsed.refused.empty())
        status(texts::downloadingFiles);
    if (!PrepareFolders(m_paths)) {
        message(texts::folderFailed);
        endRun();
        return;
    }
    nextStep(2);
}

// ---- step 2: the downloads ---------------------------------------------------------------------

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
    DownloadSettings settings;
    settings.readPauseMs = m_settings.readPauseMs;
    m_threads.assign(m_rows.size(), nullptr);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const DownloadItem& item = m_items[i];
        auto* thread
            = new TdownloadHttp(int(i), downloadBase(m_paths, item), item.loadUrl, item.sha256, m_clock, settings);
        connect(thread, &TdownloadHttp::addToProgressMax, this, &UpdateRun::AddToProgressMax, Qt::QueuedConnection);
        connect(thread, &TdownloadHttp::showProgress, this, &UpdateRun::ShowProgress, Qt::QueuedConnection);
        connect(thread, &TdownloadHttp::markDone, this, &UpdateRun::MarkDone, Qt::QueuedConnection);
        connect(thread, &TdownloadHttp::markFailed, this, &UpdateRun::MarkFailed, Qt::QueuedConnection);
        connect(
            thread, &QThread::finished, this, [this, row = int(i)] { DownloadEnded(row); }, Qt::QueuedConnection);
        m_threads[i] = thread;
        thread->start();
    }
    m_step = 3;
    m_view.setStopEnabled(!m_stopDisabled);
}

void UpdateRun::AddToProgressMax(int, qint64 blocks)
{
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
    if (last && !m_ended)
        m_stepTimer.start(); // step 3 on the next tick
    if (TdownloadHttp* thread = m_threads[size_t(row)]) {
        m_threads[size_t(row)] = nullptr;
        thread->wait();
        thread->deleteLater();
    }
}

// ---- step 3: back up what will be replaced -----------------------------------------------------

void UpdateRun::runStep3()
{
    setProgress(m_progressMax, 0);
    if (pendingCount() != 0) {
        setProgress(m_progressMax, m_progressMax);
        status(texts::downloadsIncomplete, StatusColor::Red);
        message(texts::incompleteEnd);
        endRun();
        return;
    }
    status(texts::backingUp);
    const BackupOutcome backup = BackupFiles(m_paths, m_items);
    if (backup.ok) {
        m_backedUp = backup.moved;
        nextStep(4);
        return;
    }
    // Nothing is installed yet: what went to the backup folder goes back into place.
    RestoreBackups(m_paths, m_items, backup.moved);
    status(texts::backupFailed, StatusColor::Red);
    message(texts::backupFailedEnd);
    endRun();
}

// ---- step 4: install, record the version, end --------------------------------------------------

void UpdateRun::runStep4()
{
    setProgress(m_progressMax, 0);
    status(texts::installing);
    m_view.setStopEnabled(false);
    const bool installed = InstallFiles(m_paths, m_items, m_backedUp, m_settings.maxUnpackBytes);
    message(installed ? texts::success : texts::installFailed);
    m_step = 0;
    status(texts::recordingVersion);
    RecordVersion(m_listFile, m_paths.settingsFile());
    status(texts::backingUpDatabase);
    BackupDatabase(m_paths);
    QFile::remove(m_listFile);
    endRun();
}

// ---- the stop button ---------------------------------------------------------------------------

void UpdateRun::StopUpdate()
{
    m_stopDisabled = true;
    m_view.setStopEnabled(false);
    if (m_ended)
        return;
    if (m_step <= 2 && m_threads.empty()) {
        m_stopFlag = true;
        endRun();
        return;
    }
    if (m_step != 3)
        return;
    setProgress(10000, 0);
    for (TdownloadHttp* thread : m_threads) {
        if (thread)
            thread->requestStop();
    }
    for (TdownloadHttp* thread : m_threads) {
        if (thread)
            thread->wait();
    }
    // Their last reports and end handlers are queued: handle them; the last one restarts the steps.
    while (runningCount() > 0)
        m_view.processPendingInput();
}

// ---- the window --------------------------------------------------------------------------------

void UpdateRun::status(const QString& text, StatusColor color)
{
    m_view.showStatus(text, color);
}

void UpdateRun::setProgress(qint64 maximum, qint64 position)
{
    m_progressMax = maximum;
    m_progressPos = position;
    m_view.showProgress(maximum, position);
}

void UpdateRun::message(const QString& text, Dialogs::Icon icon)
{
    m_dialogs.message(text, texts::hint, icon, Dialogs::Buttons::Ok);
}

void UpdateRun::showRow(int row)
{
    const Row& r = m_rows[size_t(row)];
    m_view.showRow(row, r.cells, r.picture);
}

} // namespace tandrel::updater
