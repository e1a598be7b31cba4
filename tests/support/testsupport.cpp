/*
 * Pumps the event loop until a condition holds and reads or writes whole files, with any failure
 * left silent.
 */
#include "tests/support/testsupport.h"

#include <QFile>
#include <QThread>

namespace tandrel::test {

bool waitUntil(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        // At most 5 ms of events per pass, so signals queued from other threads can turn the
        // condition true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

} // namespace tandrel::test
