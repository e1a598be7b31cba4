#include "client/shell/startup.h"

#include "common/dialogs.h"
#include "common/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tandrel {

SingleInstanceGuard::SingleInstanceGuard(const QString& name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    m_path = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool SingleInstanceGuard::acquire()
{
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // a copy that died leaves a stale file; the PID check clears it
    return m_lock->tryLock(0);
}

bool refuseSecondCopy(SingleInstanceGuard& guard, Dialogs& dialogs)
{
    if (guard.acquire())
        return false;
    dialogs.message(
        QStringLiteral("软件正在运行！"), QStringLiteral("温馨提示"), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    return true;
}

QString updaterPath(const QString& programFolder)
{
#ifdef Q_OS_WIN
    return QDir(programFolder).filePath(QStringLiteral("update.exe"));
#else
    return QDir(programFolder).filePath(QStringLiteral("update"));
#endif
}

bool StartUpdater(const QString& programFolder)
{
    const QDir dir(programFolder);
    // An install that the updater left unfinished is undone at its next start from the copies in
    // both folders (its journal "install.journal" in the update folder says so): they stay.
    if (!QFileInfo(dir.filePath(QStringLiteral("updatedir/install.journal"))).isFile()) {
        for (const QString& name : { QStringLiteral("backup"), QStringLiteral("updatedir") }) {
            const QString path = dir.filePath(name);
            // A link in place of a folder goes as a link; what it points to is never touched.
            if (QFileInfo(path).isSymLink())
                QFile::remove(path);
            else
                removeFolderTree(path);
        }
    }
    return QProcess::startDetached(updaterPath(programFolder), {}, dir.absolutePath());
}

} // namespace tandrel
