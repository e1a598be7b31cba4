#include "client/core/keychainpasswordstore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace tandrel {
namespace {

struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Runs a keychain job to its end. The secret service may take a moment (or never answer on a
// broken session bus), so the wait is bounded. The job deletes itself when it finishes: one that
// outlives the wait must stay alive, since the secret store still calls back into it.
JobOutcome runJob(QKeychain::Job* job, bool& noBackend)
{
    JobOutcome out;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&out, &loop](QKeychain::Job* done) {
        out.finished = true;
        out.error = done->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            out.text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    if (!out.finished)
        loop.exec();
    if (out.finished && (out.error == QKeychain::NoBackendAvailable || out.error == QKeychain::NotImplemented))
        noBackend = true;
    return out;
}

} // namespace

KeychainPasswordStore::KeychainPasswordStore(QString service)
    : m_service(std::move(service))
{ }

std::optional<QString> KeychainPasswordStore::load(const QString& uid)
{
    if (m_unavailable)
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(uid);
    const JobOutcome out = runJob(job, m_unavailable);
    if (!out.finished || out.error != QKeychain::NoError)
        return std::nullopt;
    return out.text;
}

bool KeychainPasswordStore::save(const QString& uid, const QString& password)
{
    if (m_unavailable)
        return false;
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(uid);
    job->setTextData(password);
    const JobOutcome out = runJob(job, m_unavailable);
    return out.finished && out.error == QKeychain::NoError;
}

void KeychainPasswordStore::remove(const QString& uid)
{
    if (m_unavailable)
        return;
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(uid);
    runJob(job, m_unavailable);
}

} // namespace tandrel
