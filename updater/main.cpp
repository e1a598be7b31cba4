// Program entry of the updater: update [application folder] [update list file]
#include "common/clock.h"
#include "common/http.h"
#include "common/qtdialogs.h"
#include "updater/mainfrm.h"
#include "updater/safefs.h"
#include "updater/texts.h"
#include "updater/updaterpaths.h"
#include "updater/updaterun.h"

#include <QApplication>

using namespace tandrel;
using namespace tandrel::updater;

int main(int argc, char* argv[])
{
    ignoreFileSizeSignal(); // a write beyond the file-size limit fails like a full disk
    QApplication app(argc, argv);
    app.setApplicationName(texts::programTitle);
    useChineseInterface(app);
    app.setWindowIcon(TfrmMain::programIcon()); // the window's and its message boxes'
    const QStringList arguments = app.arguments().mid(1);
    writeDiagnostic(
        diagnosticFile(), QString::fromLocal8Bit(argv[0]), arguments.value(0), QApplication::applicationFilePath());
    const UpdaterPaths paths = UpdaterPaths::fromCommandLine(QApplication::applicationFilePath(), arguments);
    initHttp();

    QtDialogs dialogs;
    TfrmMain window;
    UpdateRun run(paths, window, dialogs, Clock::system());
    window.setRun(&run);
    window.show();
    run.start();
    return app.exec();
}
