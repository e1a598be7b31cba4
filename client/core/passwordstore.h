#pragma once
// Where remembered passwords are kept, keyed by user id. The program uses the desktop's secret
// store; tests use the in-memory one.
#include <QHash>
#include <QString>
#include <optional>

namespace tandrel {

class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    virtual bool available() const = 0;
    virtual std::optional<QString> load(const QString& uid) = 0;
    virtual bool save(const QString& uid, const QString& password) = 0;
    virtual void remove(const QString& uid) = 0;
};

class MemoryPasswordStore : public PasswordStore {
public:
    bool available() const override { return true; }
    std::optional<QString> load(const QString& uid) override
    {
        auto it = m_values.find(uid);
        if (it == m_values.end())
            return std::nullopt;
        return *it;
    }
    bool save(const QString& uid, const QString& password) override
    {
        m_values.insert(uid, password);
        return true;
    }
    void remove(const QString& uid) override { m_values.remove(uid); }

private:
    QHash<QString, QString> m_values;
};

} // namespace tandrel
