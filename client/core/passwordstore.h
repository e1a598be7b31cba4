#pragma once
// Where remembered passwords are kept, keyed by user id. The program uses the desktop's secret
// store; tests use the in-memory one. The secret store answers in its own time: each call hands its
// answer to a callback on the calling thread (at once, or on a later turn of its event loop), and
// none arrives once the callback's receiver is gone. Nothing waits for it.
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace tandrel {

class PasswordStore {
public:
    using Loaded = std::function<void(const std::optional<QString>& password)>;
    using Saved = std::function<void(bool saved)>;

    virtual ~PasswordStore() = default;
    virtual bool available() const = 0;
    virtual void load(const QString& uid, QObject* receiver, Loaded done) = 0;
    virtual void save(const QString& uid, const QString& password, QObject* receiver = nullptr, Saved done = {}) = 0;
    virtual void remove(const QString& uid) = 0;
};

class MemoryPasswordStore : public PasswordStore {
public:
    bool available() const override { return true; }
    void load(const QString& uid, QObject*, Loaded done) override
    {
        if (done)
            done(load(uid));
    }
    void save(const QString& uid, const QString& password, QObject* = nullptr, Saved done = {}) override
    {
        m_values.insert(uid, password);
        if (done)
            done(true);
    }
    void remove(const QString& uid) override { m_values.remove(uid); }

    // What is kept for a user, read directly.
    std::optional<QString> load(const QString& uid) const
    {
        auto it = m_values.find(uid);
        if (it == m_values.end())
            return std::nullopt;
        return *it;
    }

private:
    QHash<QString, QString> m_values;
};

} // namespace tandrel
