#include "updater/updaterun.h"

#include "common/fileops.h"
#include "common/logging.h"
#include "updater/fetchtext.h"
#include "updater/httpdownthread.h"
#include "updater/installfiles.h"
#include "updater/installjournal.h"
#include "updater/integrity.h"
#include "updater/texts.h"

#include <QDir>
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
    for (TdownloadHttp* download : m_threads) {
        if (download)
            download->requestStop();
    }
    m_jobs.shutdown(30000); // an install in progress is allowed to finish its moves
    // A download still inside a call (it was given the time above) keeps its object.
    if (m_jobs.running() == 0) {
        for (TdownloadHttp* download : m_threads)
            delete download;
    }
}

void UpdateRun::start()
{
    // A run cut short in its backup or install step is undone first: every file back in place.
    if (RecoverUnfinishedInstall(m_paths))
        qCWarning(lcUpdater) << "an unfinished install of an earlier run was undone";
    status(texts::checkingLocal);
    m_stepTimer.start();
}

bool UpdateRun::windowClosing()
{
    if (m_installing)
        return false;
    m_stepTimer.stop();
    m_ended = true;
    m_fetch.cancel();
    m_downloadsStopped = true;
    for (TdownloadHttp* thread : m_threads) {
        if (thread)
            thread->requestStop();
    }
    return true;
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
    m_fetch.cancel();
    m_stepTimer.stop();
    m_closeTimer.start();
}

// ---- step 0: the update list -------------------------------------------------------------------

void UpdateRun::runStep0()
{
    status(texts::readingLocal);
    m_settings = UpdaterSettings::load(m_paths.settingsFile());
    LoadUpdateList();
}

// Step 0 ends here, at once or when the fetch job has answered.
void UpdateRun::listLoaded(bool loaded)
{
    if (!m_stopFlag)
        setProgress(m_progressMax, 0);
    if (m_ended)
        return;
    if (loaded)
        nextStep(1);
    else
        endRun();
}

void UpdateRun::LoadUpdateList()
{
    if (!m_paths.givenListPath.isEmpty()) {
        m_listFile = m_paths.givenListPath;
        if (m_settings.publicKey.isEmpty()) {
            listLoaded(true);
            return;
        }
        QFile list(m_listFile);
        QFile signature(m_listFile + QStringLiteral(".sig"));
        const QByteArray listBytes = list.open(QIODevice::ReadOnly) ? list.read(kMaxTextBytes) : QByteArray();
        const QByteArray signatureBytes
            = signature.open(QIODevice::ReadOnly) ? signature.read(kMaxTextBytes) : QByteArray();
        listLoaded(checkSignature(listBytes, signatureBytes));
        return;
    }
    const QString url = m_settings.listUrl;
    const QString name = SplitUrl(url).lastSegment;
    if (url.isEmpty() || !isSafeFileName(name)) {
        message(texts::settingsMissing, Dialogs::Icon::Warning);
        listLoaded(false);
        return;
    }
    // The fetch runs as a background job; what it shows reaches the window through posts, and the
    // stop button or closing the window cancels it.
    const bool signed_ = !m_settings.publicKey.isEmpty();
    m_fetch = m_jobs.run<Fetched>(
        this,
        [this, url, signed_](Job& job) {
            FetchObserver observer;
            observer.status = [this, &job](const QString& text, StatusColor color) {
                job.post([this, text, color] { status(text, color); });
            };
            observer.progress = [this, &job](qint64 maximum, qint64 position) {
                job.post([this, maximum, position] { setProgress(maximum, position); });
            };
            observer.cancelled = [&job] { return job.stopRequested(); };
            Fetched fetched;
            fetched.list = FetchText(url, observer);
            if (signed_ && !fetched.list.isEmpty() && !job.stopRequested()) {
                FetchObserver quiet;
                quiet.cancelled = observer.cancelled;
                fetched.signature = FetchText(url + QStringLiteral(".sig"), quiet);
            }
            return fetched;
        },
        [this, url](const Fetched& fetched) { listFetched(url, fetched); });
}

void UpdateRun::listFetched(const QString& url, const Fetched& fetched)
{
    if (m_stopFlag || m_ended)
        return;
    const QByteArray& list = fetched.list;
    if (list.isEmpty()) {
        status(texts::upToDate, StatusColor::Red);
        message(texts::upToDate);
        listLoaded(false);
        return;
    }
    if (!m_settings.publicKey.isEmpty() && !checkSignature(list, fetched.signature)) {
        listLoaded(false);
        return;
    }
    m_listFile = m_paths.ownFolder + SplitUrl(url).lastSegment;
    // A list named like the settings file ("update.ini") must not replace the settings.
    if (QFileInfo(m_listFile).fileName().compare(QFileInfo(m_paths.settingsFile()).fileName(), Qt::CaseInsensitive)
        == 0)
        m_listFile += QStringLiteral(".list");
    QFile::remove(m_listFile);
    QFile out(m_listFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(list) != list.size()) {
        message(texts::settingsMissing, Dialogs::Icon::Warning);
        listLoaded(false);
        return;
    }
    listLoaded(true);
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
    // The updater's own files are never list entries: its settings, the list itself, its work folders.
    const QStringList ownFiles = { m_paths.settingsFile(), m_listFile, m_paths.updateFolder(), m_paths.backupFolder() };
    const ParsedList parsed = updater::ParseUpdateList(
        list, m_paths.appFolder, m_clock.now(), !m_settings.publicKey.isEmpty(),
        [this] { setProgress(m_progressMax, m_progressPos + 1); }, ownFiles);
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
    // A linked update or backup folder would carry the file work elsewhere: nothing is touched.
    const QString linked = linkedWorkFolder(m_paths);
    if (!linked.isEmpty()) {
        status(texts::folderLinked.arg(QDir::toNativeSeparators(linked)), StatusColor::Red);
        message(texts::folderFailed);
        endRun();
        return;
    }
    if (!PrepareFolders(m_paths)) {
        message(texts::folderFailed);
        endRun();
        return;
    }
    nextStep(2);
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
    // Every move from here to the end of the install is announced in the journal first.
    m_journal = std::make_shared<InstallJournal>(m_paths);
    const BackupOutcome backup
        = m_journal->begin() ? BackupFiles(m_paths, m_items, m_journal.get()) : BackupOutcome { false, {} };
    if (backup.ok) {
        m_backedUp = backup.moved;
        nextStep(4);
        return;
    }
    // Nothing is installed yet: what went to the backup folder goes back into place.
    RestoreBackups(m_paths, m_items, backup.moved, m_journal.get());
    m_journal->finish();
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
    // Unpacking and moving run off the user-interface thread; the window stays open until they end.
    m_installing = true;
    m_jobs.run<bool>(
        this,
        [paths = m_paths, items = m_items, backedUp = m_backedUp, bound = m_settings.maxUnpackBytes,
            journal = m_journal](Job&) { return InstallFiles(paths, items, backedUp, bound, nullptr, journal.get()); },
        [this](const bool& ok) { installed(ok); });
}

void UpdateRun::installed(bool ok)
{
    m_installing = false;
    if (m_journal)
        m_journal->finish();
    // Everything is in place: the bar stands full while the closing box is read.
    if (ok)
        setProgress(qMax<qint64>(1, m_progressMax), qMax<qint64>(1, m_progressMax));
    message(ok ? texts::success : texts::installFailed);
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
        endRun(); // cancels a list fetch in progress
        return;
    }
    if (m_step != 3)
        return;
    // Every download is asked to stop and the waiting ones never start; the last thread to end
    // restarts the steps, and step 3 finds the downloads incomplete.
    setProgress(10000, 0);
    stopDownloads();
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
