/*
 * Implements the shared file operations on std::filesystem with error codes, so no call throws.
 * Folder removal recurses depth first and ignores each failure. Moves try a rename before a copy.
 * The program folder comes from an environment override, then the application, then the working
 * directory.
 */
#include "common/fileops.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tandrel {

void removeFolderTree(const QString& path)
{
    std::error_code ec;
    const fs::path root(path.toStdString());
    // symlink_status keeps a link to a folder from being entered. A missing path or a status error
    // returns at once.
    if (!fs::is_directory(fs::symlink_status(root, ec)))
        return;
    // Iteration stops at the first error and leaves the remaining entries in place.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (fs::is_directory(st)) {
            removeFolderTree(QString::fromStdString(it->path().string()));
        } else {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
    std::error_code ignored;
    fs::remove(root, ignored); // fails, silently, when something stayed behind
}

bool moveReplacing(const QString& from, const QString& to, QString* error)
{
    std::error_code ec;
    const fs::path src(from.toStdString());
    const fs::path dst(to.toStdString());
    fs::rename(src, dst, ec);
    if (!ec)
        return true;
    // Different volumes (or another reason rename refuses): copy, then remove the source.
    std::error_code copyError;
    // The copy replaces an existing target.
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing, copyError);
    if (copyError) {
        if (error)
            *error = QString::fromStdString(copyError.message());
        return false;
    }
    std::error_code removeError;
    fs::remove(src, removeError);
    return true;
}

void makeOwnerOnly(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString programFolder()
{
    // The environment override wins even when an application object exists.
    const QByteArray overridden = qgetenv("TANDREL_PROGRAM_DIR");
    if (!overridden.isEmpty())
        return QDir(QString::fromLocal8Bit(overridden)).absolutePath();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Reached only without a QCoreApplication.
    return QDir::currentPath();
}

} // namespace tandrel
