#include "client/shell/launcher.h"

#include <QDesktopServices>
#include <QProcess>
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
};

} // namespace

Launcher& Launcher::system()
{
    static DesktopLauncher launcher;
    return launcher;
}

} // namespace tandrel
