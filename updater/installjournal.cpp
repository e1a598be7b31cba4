#include "updater/installjournal.h"

#include "common/fileops.h"
#include "common/logging.h"
#include "updater/safefs.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <vector>

#include <unistd.h>

namespace tandrel::updater {
namespace {

// A path of the journal relative to the application folder: no "..", not absolute, not empty.
bool safeRelative(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

QString parentOf(const QString& relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

} // namespace

InstallJournal::InstallJournal(const UpdaterPaths& paths)
    : m_paths(paths)
{ }

InstallJournal::~InstallJournal() = default;

QString InstallJournal::path() const
{
    return m_paths.updateFolder() + kJournalName;
}

bool InstallJournal::begin()
{
    m_count = 0;
    m_stopped = false;
    m_file.close();
    // A journal still there is one the last start could not undo: it is kept, and nothing moves.
    if (isLink(path()) || QFileInfo::exists(path()))
        return false;
    m_file.setFileName(path());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = m_file.write("tandrel install journal 1\n") > 0 && m_file.flush() && fsync(m_file.handle()) == 0;
    return ok;
}

bool InstallJournal::announce(const QString& from, const QString& to)
{
    if (stopAfter >= 0 && m_count >= stopAfter) {
        m_stopped = true;
        return false;
    }
    const QString root = m_paths.appFolder;
    if (!m_file.isOpen() || !from.startsWith(root) || !to.startsWith(root))
        return false;
    const QByteArray line = "M " + QUrl::toPercentEncoding(from.mid(root.size())) + ' '
        + QUrl::toPercentEncoding(to.mid(root.size())) + '\n';
    if (m_file.write(line) != line.size() || !m_file.flush() || fsync(m_file.handle()) != 0) {
        qCWarning(lcUpdater) << "the install journal cannot be written:" << m_file.errorString();
        return false;
    }
    ++m_count;
    return true;
}

void InstallJournal::finish()
{
    m_file.close();
    if (!m_stopped)
        QFile::remove(path());
}

bool RecoverUnfinishedInstall(const UpdaterPaths& paths)
{
    const QString root = paths.appFolder;
    const QString journal = paths.updateFolder() + kJournalName;
    if (isLink(paths.updateFolder()) || isLink(journal) || !QFileInfo(journal).isFile())
        return false;
    QFile in(journal);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    std::vector<std::pair<QString, QString>> moves;
    while (!in.atEnd()) {
        const QList<QByteArray> fields = in.readLine().trimmed().split(' ');
        if (fields.size() != 3 || fields.at(0) != "M")
            continue; // the header, or a line cut short by the crash: its move was never made
        moves.emplace_back(QUrl::fromPercentEncoding(fields.at(1)), QUrl::fromPercentEncoding(fields.at(2)));
    }
    in.close();
    bool allUndone = true;
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        const QString& from = it->first;
        const QString& to = it->second;
        if (!safeRelative(from) || !safeRelative(to) || !noLinkBelow(root, parentOf(from))
            || !noLinkBelow(root, parentOf(to))) {
            qCWarning(lcUpdater) << "install journal: a move outside the application folder passed over";
            continue;
        }
        // Made when the source is gone and the target is there; else it never happened.
        const QFileInfo source(root + from);
        const QFileInfo target(root + to);
        if (source.exists() || source.isSymLink() || !target.exists() || isLink(root + to))
            continue;
        if (!QDir().mkpath(source.absolutePath()) || !moveReplacing(root + to, root + from)) {
            allUndone = false;
            qCWarning(lcUpdater) << "install journal: a move could not be undone";
        }
    }
    // What could not be undone keeps the journal for the next start.
    if (allUndone)
        QFile::remove(journal);
    return true;
}

} // namespace tandrel::updater
