#pragma once
// A client started in a temporary program folder whose settings point every host at the
// in-process simulator: the context, the sixteen windows, a recording dialog seam, a manual clock
// and an in-memory password store that outlives a restart.
#include "client/core/appcontext.h"
#include "client/core/passwordstore.h"
#include "client/shell/windowhub.h"
#include "tests/support/controls.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/simsupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace tandrel::test {

// Forwards to a store the fixture keeps, so remembered passwords survive a restart.
class SharedPasswordStore : public PasswordStore {
public:
    explicit SharedPasswordStore(MemoryPasswordStore& target)
        : m_target(target)
    { }
    bool available() const override { return true; }
    void load(const QString& uid, QObject* receiver, Loaded done) override { m_target.load(uid, receiver, done); }
    void save(const QString& uid, const QString& password, QObject* receiver = nullptr, Saved done = {}) override
    {
        m_target.save(uid, password, receiver, done);
    }
    void remove(const QString& uid) override { m_target.remove(uid); }

private:
    MemoryPasswordStore& m_target;
};

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Prepares the store as the start-up code does, creates the windows and shows the login window
    // (which reads the settings).
    void startClient();
    void stopClient();
    // Types into the login window and presses " 登 录".
    void login(const QString& uid, const QString& pwd, bool remember = false);
    // Waits until the login window no longer waits for the service.
    void waitForLogin();
    // A loopback port that nothing listens on.
    static int closedPort();

    QString setting(const QString& section, const QString& key) const;
    void setSetting(const QString& section, const QString& key, const QString& value);

    servicesim::Simulator sim;
    TempFolder folder;
    RecordingDialogs dialogs;
    ManualClock clock;
    MemoryPasswordStore passwords;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<WindowHub> hub;
};

} // namespace tandrel::test
