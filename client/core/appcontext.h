#pragma once
// The one application context: created by the shell at start and handed to every window. It owns
// the settings, the account state and the database, and points at the dialog seam and the clock.
#include "client/core/accountstate.h"
#include "client/core/notifier.h"
#include "client/core/settings.h"
#include "client/core/spoolmover.h"
#include "client/store/database.h"
#include "common/backgroundjob.h"
#include "common/clock.h"
#include "common/dialogs.h"

#include <QString>
#include <memory>

namespace tandrel {

class PasswordStore;

class AppContext {
public:
    AppContext(QString programFolder, Dialogs& dialogs, Clock& clock = Clock::system());
    ~AppContext();

    const QString& programFolder() const { return m_programFolder; }
    // programFolder + "/" + name
    QString programFile(const QString& name) const;

    Settings& settings() { return m_settings; }
    AccountState& account() { return m_account; }
    Database& database() { return m_database; }
    Dialogs& dialogs() { return *m_dialogs; }
    Clock& clock() { return *m_clock; }

    // Endpoints and time limits, read from the settings once at start.
    const ServiceEndpoints& endpoints() const { return m_endpoints; }
    HttpOptions http() const { return m_endpoints.http; }
    void reloadEndpoints();

    // Remembered passwords; null until the shell installs one.
    PasswordStore* passwords() const { return m_passwords.get(); }
    void setPasswordStore(std::unique_ptr<PasswordStore> store);

    // Where desktop notifications go; nowhere until the shell sets its tray icon.
    Notifier& notifier() { return m_notifier ? *m_notifier : m_silent; }
    void setNotifier(Notifier* notifier) { m_notifier = notifier; }
    // The background jobs of the run; stopped before anything else of the context goes.
    BackgroundJobs& jobs() { return m_jobs; }

    // Moves the rows waiting in the spool into the database once it takes them again.
    SpoolMover& spoolMover() { return m_spoolMover; }

private:
    QString m_programFolder;
    Settings m_settings;
    AccountState m_account;
    Database m_database;
    Dialogs* m_dialogs;
    Clock* m_clock;
    ServiceEndpoints m_endpoints;
    std::unique_ptr<PasswordStore> m_passwords;
    struct Silent : Notifier {
        void notify(const QString&, const QString&) override { }
    } m_silent;
    Notifier* m_notifier = nullptr;
    SpoolMover m_spoolMover; // its jobs end before it goes
    BackgroundJobs m_jobs; // last: destroyed first
};

} // namespace tandrel
