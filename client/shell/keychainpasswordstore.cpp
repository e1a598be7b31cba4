/*
 * Keeps one password per uid in the desktop keychain under a single service name, and runs each
 * keychain job to its end through runJob before returning. Once any job reports no backend or not
 * implemented, m_unavailable stays set for the object's life, and every later load, save and
 * remove returns at once without touching the keychain.
 */
#include "client/shell/keychainpasswordstore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace tandrel {
namespace {

// Runs a keychain job to its end. The secret service may take a moment (or never answer on a
// broken session bus), so the wait is bounded.
bool runJob(QKeychain::Job& job, bool& noBackend)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    // Auto-delete is off because the job lives on the caller's stack. The insecure fallback is off
    // so that no plaintext fallback store is used.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.start();
    // The job may finish inside start(), so the loop runs only if it has not. A job that times out
    // returns false but does not mark the backend unavailable.
    if (!finished)
        loop.exec();
    if (!finished)
        return false;
    if (job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented)
        noBackend = true;
    return job.error() == QKeychain::NoError;
}

} // namespace

KeychainPasswordStore::KeychainPasswordStore(QString service)
    : m_service(std::move(service))
{ }

std::optional<QString> KeychainPasswordStore::load(const QString& uid)
{
    if (m_unavailable)
        return std::nullopt;
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(uid);
    if (!runJob(job, m_unavailable))
        return std::nullopt;
    return job.textData();
}

bool KeychainPasswordStore::save(const QString& uid, const QString& password)
{
    if (m_unavailable)
        return false;
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(uid);
    job.setTextData(password);
    return runJob(job, m_unavailable);
}

void KeychainPasswordStore::remove(const QString& uid)
{
    if (m_unavailable)
        return;
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(uid);
    runJob(job, m_unavailable);
}

} // namespace tandrel
