#include "client/shell/updatecheck.h"

#include "client/service/reply.h"
#include "client/shell/startup.h"
#include "common/backgroundjob.h"
#include "common/text.h"
#include "common/versionnote.h"

namespace tandrel {

std::optional<QString> versionInFile(const QString& text)
{
    // The reply-line rule with a line feed as delimiter, but spaces must separate items instead of
    // turning into "^": a tab, which ends an item as well, stands in for each of them.
    QString tabbed = text;
    tabbed.replace(QLatin1Char(' '), QLatin1Char('\t'));
    const QStringList items = SplitReply(tabbed, QLatin1Char('\n'));
    if (items.size() < 2)
        return std::nullopt;
    QString version = items[1];
    version.replace(QLatin1Char('\t'), QLatin1Char(' ')); // a quoted item keeps its spaces
    version.remove(QStringLiteral("version="));
    return trimmed(version);
}

GETHTTPThread::GETHTTPThread(
    QString webHost, QString programFolder, QString ownExecutable, HttpOptions http, Clock& clock)
    : m_webHost(std::move(webHost))
    , m_programFolder(std::move(programFolder))
    , m_ownExecutable(std::move(ownExecutable))
    , m_http(http)
    , m_clock(&clock)
{ }

bool GETHTTPThread::operator()(const Job& job) const
{
    // Without the maker's web host in the settings there is nobody to ask.
    if (m_webHost.isEmpty())
        return false;
    if (!job.sleep(*m_clock, 5000))
        return false;
    return CheckForUpdate(&job);
}

bool GETHTTPThread::CheckForUpdate(const Job* job) const
{
    const std::optional<QString> own = readVersionNote(m_ownExecutable);
    if (!own || m_webHost.isEmpty())
        return false;
    const QString file = GetPage(QStringLiteral("http://") + m_webHost + QStringLiteral("/download/belmo.txt"), m_http);
    const std::optional<QString> offered = versionInFile(file);
    if (!offered || *offered == trimmed(*own) || (job && job->stopRequested()))
        return false;
    StartUpdater(m_programFolder);
    return true;
}

} // namespace tandrel
