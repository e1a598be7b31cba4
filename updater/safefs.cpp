/*
 * Implements file work that never follows a symbolic link: it checks paths component by component
 * with lstat, clears folder trees through directory descriptors opened relative to their parent,
 * creates a 0700 folder owned by the user, and writes files only when the name holds a plain file
 * of this user.
 */
#include "updater/safefs.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel::updater {
namespace {

QByteArray native(const QString& path)
{
    // Trailing slashes are stripped, but a lone "/" is kept: lstat on "dir/link/" would follow the
    // link, while "dir/link" reports the link itself.
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return QFile::encodeName(p);
}

bool isDownloadName(const QString& name)
{
    // This is a substring match anywhere in the name, so "a.tmp.1" and "notes.okay" are kept as
    // well.
    return name.contains(QLatin1String(".tmp")) || name.contains(QLatin1String(".ok"));
}

// Clears the folder open as `dirFd` (which this call closes).
void clearOpenFolder(int dirFd, const QString& keep)
{
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st { };
        // AT_SYMLINK_NOFOLLOW reports a link to a folder as a link, so it goes to unlinkat below
        // and is never entered.
        if (fstatat(dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW and O_DIRECTORY refuse the open if the entry was swapped for a link after
            // fstatat. Sub-folders get an empty keep, so a kept name counts only at the top level.
            const int child = openat(dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                clearOpenFolder(child, QString());
            continue;
        }
        const QString text = QFile::decodeName(name);
        if (isDownloadName(text) || (!keep.isEmpty() && text == keep))
            continue;
        unlinkat(dirfd(dir), name.constData(), 0); // a link goes as a link
    }
    closedir(dir);
}

bool ownPrivateFolder(const QByteArray& path)
{
    struct stat st { };
    if (lstat(path.constData(), &st) != 0) {
        // A missing folder is created with mode 0700. Any other lstat error, or a failed mkdir,
        // refuses.
        if (errno != ENOENT || mkdir(path.constData(), 0700) != 0)
            return false;
        if (lstat(path.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // A folder of this user with wider rights, such as 0755, is narrowed to 0700. A folder of
    // another user is refused rather than changed.
    if ((st.st_mode & 0077) != 0 && chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

bool isLink(const QString& path)
{
    struct stat st { };
    return lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool noLinkBelow(const QString& root, const QString& relative)
{
    QString path = QDir::cleanPath(root);
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // i starts at -1 so that the root itself is checked first. For root "/opt/app" and "data/x",
    // the walk checks /opt/app, /opt/app/data and /opt/app/data/x; only the last may be a file.
    for (qsizetype i = -1; i < parts.size(); ++i) {
        if (i >= 0)
            path += QLatin1Char('/') + parts.at(i);
        struct stat st { };
        if (lstat(native(path).constData(), &st) != 0)
            return errno == ENOENT; // the rest is still to be created
        if (S_ISLNK(st.st_mode))
            return false;
        if (i + 1 < parts.size() && !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

void clearFolderNoFollow(const QString& folder, const QString& keep)
{
    const int fd = open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        clearOpenFolder(fd, keep);
}

QString privateFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString base;
    QString name;
    if (!runtime.isEmpty() && ownPrivateFolder(QFile::encodeName(QString::fromLocal8Bit(runtime)))) {
        base = QString::fromLocal8Bit(runtime);
        name = QStringLiteral("tandrel-update");
    } else {
        base = QDir::tempPath();
        // The user id in the name keeps users who share the temporary folder apart: uid 1000 gets
        // "tandrel-update-1000".
        name = QStringLiteral("tandrel-update-%1").arg(geteuid());
    }
    const QString folder = QDir::cleanPath(base) + QLatin1Char('/') + name;
    return ownPrivateFolder(QFile::encodeName(folder)) ? folder : QString();
}

bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    // No O_TRUNC: the file is emptied only after the checks below pass, so a refused file keeps
    // its content. O_NONBLOCK keeps a FIFO under the name from blocking the open.
    const int fd = open(native(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat st { };
    // A link count of 1 refuses a hard link, whose other name could lie outside the private
    // folder.
    const bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
    bool ok = ours && ftruncate(fd, 0) == 0;
    qsizetype done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is treated as a failure, so the loop cannot spin without progress.
        ok = n > 0;
        done += ok ? n : 0;
    }
    // The result of close counts too, since some write errors are only reported when the file is
    // closed.
    return ::close(fd) == 0 && ok;
}

void ignoreFileSizeSignal()
{
    // SIGXFSZ would otherwise end the process by default when a write passes the limit; once it is
    // ignored, the write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace tandrel::updater
