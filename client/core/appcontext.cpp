#include "client/core/appcontext.h"

#include "client/core/passwordstore.h"

#include <QDir>

namespace tandrel {

AppContext::AppContext(QString programFolder, Dialogs& dialogs, Clock& clock)
    : m_programFolder(QDir(programFolder).absolutePath())
    , m_settings(m_programFolder + QStringLiteral("/pelto.ini"))
    , m_database(m_programFolder + QStringLiteral("/db.db"),
          StoreSettings::fromFile(m_programFolder + QStringLiteral("/pelto.ini")))
    , m_dialogs(&dialogs)
    , m_clock(&clock)
    , m_spoolMover(m_database, m_jobs, clock, dialogs)
{
    reloadEndpoints();
    m_account.set(AccountState::ServiceHost, m_endpoints.host);
    m_account.set(AccountState::ServiceUrl, m_endpoints.url);
}

AppContext::~AppContext()
{
    // The jobs point into this context, so every one has ended before anything of it goes. None
    // takes long once asked to stop: a request ends at once (a charged post at its time limit), a
    // statement waits no longer than the database's busy time.
    m_jobs.shutdown(-1);
}

QString AppContext::programFile(const QString& name) const
{
    return m_programFolder + QLatin1Char('/') + name;
}

void AppContext::reloadEndpoints()
{
    m_endpoints = m_settings.endpoints();
}

void AppContext::setPasswordStore(std::unique_ptr<PasswordStore> store)
{
    m_passwords = std::move(store);
}

} // namespace tandrel
