#include "client/shell/launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace tandrel {
namespace {

class DesktopLauncher : public Launcher {
public:
    bool openDocument(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
    bool startProgram(const QString& program, const QStringList& arguments, const QString& workingFolder) override
    {
        return QProcess::startDetached(program, arguments, workingFolder);
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt hands the file to xdg-open and counts its start as success; xdg-open then finds no browser
    // and ends with an error nobody sees. Here its end is awaited and its exit code read.
    void tryOpenDocument(const QString& path, std::function<void()> failed) override
    {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty()) {
            if (!openDocument(path))
                failed();
            return;
        }
        auto* process = new QProcess;
        process->setProgram(opener);
        process->setArguments({ QUrl::fromLocalFile(path).toString() });
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(
            process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit || code != 0)
                    failed();
                process->deleteLater();
            });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                failed();
                process->deleteLater();
            }
        });
        process->start();
    }
#endif
};

} // namespace

Launcher& Launcher::system()
{
    static DesktopLauncher launcher;
    return launcher;
}

} // namespace tandrel
