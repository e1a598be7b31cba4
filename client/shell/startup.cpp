#include "client/shell/startup.h"

#include "client/core/appcontext.h"
#include "client/store/database.h"
#include "client/store/databasecheck.h"
#include "client/store/storecopy.h"

#include "common/dialogs.h"
#include "common/fileops.h"
#include "common/logging.h"
#include "common/windowthread.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tandrel {

namespace {

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

const QByteArray kRing = QByteArrayLiteral("raise\n");

// Watches a window's paint events until the first one, then hands over to the next turn.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QObject* window, std::function<void()> then)
        : QObject(window)
        , m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> then = std::move(m_then);
                deleteLater();
                then();
            });
        }
        return false;
    }

private:
    std::function<void()> m_then;
    bool m_painted = false;
};

} // namespace

void afterFirstPaint(QObject* window, std::function<void()> then)
{
    new FirstPaintWatch(window, std::move(then));
}

void exitAtFirstPaintIfAsked(QObject* window)
{
    if (!qEnvironmentVariableIsSet("TANDREL_EXIT_AT_FIRST_PAINT"))
        return;
    afterFirstPaint(window, [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("first paint %lld\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stdout);
        // At once: the start is what is measured, not the rest of the run or its end.
        std::_Exit(0);
    });
}

SingleInstanceGuard::SingleInstanceGuard(const QString& name, const QString& programFolder)
    : m_name(name)
    , m_path(runtimeFolder() + QLatin1Char('/') + name + QStringLiteral(".lock"))
    , m_folderPath(
          programFolder.isEmpty() ? QString() : QDir(programFolder).absoluteFilePath(QStringLiteral("quorvane.lock")))
{ }

SingleInstanceGuard::~SingleInstanceGuard() = default;

RunningCopyBell::RunningCopyBell(const QString& guardName, QObject* parent)
    : QObject(parent)
    , m_path(socketPath(guardName))
{ }

QString RunningCopyBell::socketPath(const QString& guardName)
{
    return runtimeFolder() + QLatin1Char('/') + guardName + QStringLiteral(".bell");
}

bool RunningCopyBell::listen()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A copy that died left its socket behind; the guard says no other copy runs now.
    QLocalServer::removeServer(m_path);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            // One fixed line, read once; anything else is dropped with the connection.
            auto check = [this, socket] {
                if (socket->property("read").toBool())
                    return;
                if (socket->bytesAvailable() < kRing.size() && socket->state() == QLocalSocket::ConnectedState)
                    return;
                socket->setProperty("read", true);
                if (socket->read(kRing.size()) == kRing)
                    emit rung();
                socket->disconnectFromServer();
            };
            connect(socket, &QLocalSocket::readyRead, this, check);
            connect(socket, &QLocalSocket::disconnected, this, [socket, check] {
                check();
                socket->deleteLater();
            });
            check();
        }
    });
    return m_server->listen(m_path);
}

bool RunningCopyBell::ring(const QString& guardName, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(guardName));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRing);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstanceGuard::acquire()
{
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // a copy that died leaves a stale file; the PID check clears it
    if (!m_lock->tryLock(0))
        return false;
    if (m_folderPath.isEmpty())
        return true;
    m_folderLock = std::make_unique<QLockFile>(m_folderPath);
    m_folderLock->setStaleLockTime(0);
    if (m_folderLock->tryLock(0))
        return true;
    if (m_folderLock->error() == QLockFile::LockFailedError) {
        m_folderLock.reset();
        m_lock->unlock();
        return false;
    }
    qCWarning(lcShell) << "no lock file can be made in the program folder:" << m_folderPath;
    m_folderLock.reset();
    return true;
}

bool refuseSecondCopy(SingleInstanceGuard& guard, Dialogs& dialogs)
{
    if (guard.acquire())
        return false;
    dialogs.message(
        QStringLiteral("软件正在运行！"), QStringLiteral("温馨提示"), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    // Once the box is read, the running copy's window comes to the front.
    RunningCopyBell::ring(guard.name());
    return true;
}

bool storeUsableAtStart(Database& database, Dialogs& dialogs, const StartWait& wait)
{
    if (!database.isServer() && database.store().problems.isEmpty())
        return true;
    QString message;
    if (wait && database.isServer() && database.store().problems.isEmpty()) {
        // Connecting at start is the one wait on a server: it runs on a thread of its own (which
        // keeps no connection) while the user is told what the start waits for.
        const std::optional<bool> reached
            = wait(QStringLiteral("正在连接数据库服务器 %1，请稍候…").arg(database.store().describe()), [&] {
                  const bool ok = database.reachable(&message);
                  database.closeThreadConnection();
                  return ok;
              });
        if (!reached) {
            qCInfo(lcShell) << "the start was left while the store's server was being reached";
            return false;
        }
        if (*reached)
            return true;
    } else {
        // No window is shown yet: the attempt runs here.
        const AllowWindowThreadWrites beforeAnyWindow;
        if (database.reachable(&message))
            return true;
    }
    qCWarning(lcShell) << "the store cannot be used:" << message;
    dialogs.message(message + QStringLiteral("\n\n程序将退出。"), QStringLiteral("提示"), Dialogs::Icon::Error,
        Dialogs::Buttons::Ok);
    return false;
}

void prepareStoreAtStart(AppContext& context)
{
    Database& database = context.database();
    // No window exists yet and none waits for this thread: the preparation is the one writer here.
    const AllowWindowThreadWrites beforeAnyWindow;
    if (!database.isServer()) {
        prepareDatabaseFile(context.programFolder());
        // A database that cannot be used is never silent: the user learns what is wrong and chooses.
        checkDatabaseAtStart(database.file(), context.dialogs());
    }
    database.connection();
    context.spoolMover().start();
}

int runStoreCopy(const QString& programFolder, const QString& settingsFile)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!QFileInfo(settingsFile).isFile()) {
        err << QStringLiteral("找不到设置文件 %1").arg(settingsFile) << Qt::endl;
        return 2;
    }
    const QString file = QDir(programFolder).filePath(QStringLiteral("db.db"));
    const StoreSettings server = StoreSettings::fromFile(settingsFile);
    out << QStringLiteral("正在把 %1 并入数据库服务器 %2 ……").arg(file, server.describe()) << Qt::endl;
    const StoreCopyResult result = copyStoreTo(file, server, [&](const QString& table, qint64 rows) {
        out << QStringLiteral("  %1：%2 条").arg(table).arg(rows) << Qt::endl;
    });
    if (!result.ok) {
        // What went wrong in the terms of the server goes to the log; the user is told the outcome.
        qCWarning(lcStore) << "the copy of" << file << "into" << server.describe() << "failed:" << result.error;
        err << QStringLiteral("并入失败，服务器上未添加任何记录（详情已写入日志）。") << Qt::endl;
        return 1;
    }
    if (result.alreadyBroughtIn) {
        out << QStringLiteral("此数据库文件的同样内容已于 %1 并入，这次未添加任何记录。").arg(result.broughtInAt)
            << Qt::endl;
        return 0;
    }
    qint64 total = 0;
    for (const auto& table : result.copied)
        total += table.second;
    qCInfo(lcStore) << "brought" << total << "rows of" << file << "into" << server.describe() << "content key"
                    << result.sourceKey;
    out << QStringLiteral("共并入 %1 条记录，各表条数核对无误；%2 未作改动。").arg(total).arg(file) << Qt::endl;
    return 0;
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
