#pragma once
// Remembered passwords in the desktop's secret store (the freedesktop Secret Service through
// QtKeychain), keyed by the user id. Where no secret store answers, nothing is remembered.
#include "client/core/passwordstore.h"

namespace tandrel {

class KeychainPasswordStore : public PasswordStore {
public:
    explicit KeychainPasswordStore(QString service = QStringLiteral("Tandrel"));

    bool available() const override { return !m_unavailable; }
    std::optional<QString> load(const QString& uid) override;
    bool save(const QString& uid, const QString& password) override;
    void remove(const QString& uid) override;

private:
    QString m_service;
    bool m_unavailable = false; // set once the store said there is no backend
};

} // namespace tandrel
