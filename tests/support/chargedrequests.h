#pragma once
// For the tests of charged requests: a disk that has no room left (the file size limit of this
// process), and a run of this test program killed (kill -9) while a request is out.
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace tandrel::test {

// Files of this process cannot grow past `bytes` (a write past it fails with EFBIG), until undone.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { release(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return m_set; }
    void release()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_before);
        m_set = false;
    }

private:
    rlimit m_before {};
    bool m_set = false;
};

// Runs the test `child` of this program in a process of its own with `variable` set to `value`,
// waits until `ready` holds (the child's request is out), and kills it. Fails when the child ends
// or `ready` never holds.
inline ::testing::AssertionResult killWhen(
    const char* child, const char* variable, const QString& value, const std::function<bool()>& ready)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), value);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + QLatin1String(child) });
    if (!process.waitForStarted())
        return ::testing::AssertionFailure() << child << " did not start";
    QByteArray out;
    const bool held = waitUntil(
        [&] {
            out += process.readAllStandardOutput();
            return ready() || process.state() == QProcess::NotRunning;
        },
        30000);
    if (!held || process.state() != QProcess::Running) {
        process.kill();
        process.waitForFinished();
        return ::testing::AssertionFailure()
            << child << (held ? " ended early:\n" : " never got there:\n") << out.toStdString();
    }
    process.kill(); // SIGKILL: nothing of the child's runs after this
    process.waitForFinished();
    return ::testing::AssertionSuccess();
}

} // namespace tandrel::test
