#pragma once
// Remembered passwords in the desktop's secret store (the freedesktop Secret Service through
// QtKeychain), keyed by the user id. Where no secret store answers, nothing is remembered.
#include "client/core/passwordstore.h"

#include <atomic>
#include <memory>

namespace tandrel {

class KeychainPasswordStore : public PasswordStore {
public:
    explicit KeychainPasswordStore(QString service = QStringLiteral("Tandrel"));

    bool available() const override { return !*m_unavailable; }
    void load(const QString& uid, QObject* receiver, Loaded done) override;
    void save(const QString& uid, const QString& password, QObject* receiver = nullptr, Saved done = {}) override;
    void remove(const QString& uid) override;

    // How long an answer is waited for before the call counts as unanswered.
    static constexpr int kAnswerLimitMs = 5000;

private:
    QString m_service;
    // Set once the store said there is no backend; shared with the calls still on their way.
    std::shared_ptr<std::atomic<bool>> m_unavailable = std::make_shared<std::atomic<bool>>(false);
};

} // namespace tandrel
