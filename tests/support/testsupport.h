#pragma once
// Shared test fixtures: a temporary program folder and helpers to pump the event loop without real
// waiting. simsupport.h adds the settings that point every host at the in-process simulator.
#include "common/windowthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace tandrel::test {

// A temporary program folder; removed with the fixture.
struct TempFolder {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
};

// Processes events until the condition holds or the limit passes (the limit only guards against a
// hang; a passing test returns as soon as the condition holds).
bool waitUntil(const std::function<bool()>& condition, int limitMs = 10000);

// Seeds the store on the test's own thread, which in a window test is the window thread: the
// store's check that no write runs there lets the work through. Returns what the work returns.
template <typename Work> auto seeding(Work&& work)
{
    const AllowWindowThreadWrites allowed;
    return work();
}

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace tandrel::test
