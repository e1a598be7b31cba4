#include "client/core/keychainpasswordstore.h"

#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace tandrel {
namespace {

struct Answer {
    bool finished = false; // false: no answer within the limit
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Starts a keychain job and hands its answer to `done` on this thread, through `receiver` (the job
// itself when there is none). The secret service may take a moment, or never answer on a broken
// session bus: after the limit the call counts as unanswered. The job deletes itself when it
// finishes, so one that answers late stays alive until then.
void start(QKeychain::Job* job, QObject* receiver, const std::shared_ptr<std::atomic<bool>>& unavailable,
    std::function<void(const Answer&)> done)
{
    auto answered = std::make_shared<bool>(false);
    QObject* context = receiver ? receiver : job;
    QObject::connect(job, &QKeychain::Job::finished, context, [answered, unavailable, done](QKeychain::Job* ended) {
        Answer answer;
        answer.finished = true;
        answer.error = ended->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(ended))
            answer.text = read->textData();
        if (answer.error == QKeychain::NoBackendAvailable || answer.error == QKeychain::NotImplemented)
            *unavailable = true;
        if (*answered)
            return;
        *answered = true;
        if (done)
            done(answer);
    });
    if (receiver) {
        QTimer::singleShot(KeychainPasswordStore::kAnswerLimitMs, receiver, [answered, done] {
            if (*answered)
                return;
            *answered = true;
            if (done)
                done(Answer());
        });
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
}

} // namespace

KeychainPasswordStore::KeychainPasswordStore(QString service)
    : m_service(std::move(service))
{ }

void KeychainPasswordStore::load(const QString& uid, QObject* receiver, Loaded done)
{
    if (*m_unavailable) {
        if (done)
            done(std::nullopt);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(uid);
    start(job, receiver, m_unavailable, [done](const Answer& answer) {
        if (done)
            done(answer.finished && answer.error == QKeychain::NoError ? std::optional<QString>(answer.text)
                                                                       : std::nullopt);
    });
}

void KeychainPasswordStore::save(const QString& uid, const QString& password, QObject* receiver, Saved done)
{
    if (*m_unavailable) {
        if (done)
            done(false);
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(uid);
    job->setTextData(password);
    start(job, receiver, m_unavailable, [done](const Answer& answer) {
        if (done)
            done(answer.finished && answer.error == QKeychain::NoError);
    });
}

void KeychainPasswordStore::remove(const QString& uid)
{
    if (*m_unavailable)
        return;
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(uid);
    start(job, nullptr, m_unavailable, {});
}

} // namespace tandrel
