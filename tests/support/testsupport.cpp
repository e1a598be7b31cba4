#include "tests/support/testsupport.h"

#include "common/text.h"

#include <QFile>
#include <QThread>

namespace tandrel::test {

void writeServiceSettings(const QString& programFolder, const servicesim::Simulator& sim, const QString& extra)
{
    const QString host = QString::fromStdString(sim.hostPort());
    QString text = QStringLiteral("[service]\r\nhost=%1\r\nfallback=%1\r\nweb=%1\r\nurl=http://%1/Service.asmx\r\n"
                                  "mmspage=http://%1/mms/sample.htm\r\nconnect_timeout=2\r\ntimeout=5\r\n")
                       .arg(host);
    text += extra;
    writeFile(programFolder + QStringLiteral("/pelto.ini"), toGbk(text));
}

bool waitUntil(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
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
