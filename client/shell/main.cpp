// Program entry of the client: the one-copy guard, the login window, the other windows once it is
// painted, the event loop.
#include "client/core/appcontext.h"
#include "client/shell/artwork.h"
#include "client/shell/startup.h"
#include "client/shell/startwait.h"
#include "client/shell/tform1.h"
#include "client/shell/windowhub.h"
#include "client/store/tableregistry.h"
#include "common/fileops.h"
#include "common/http.h"
#include "common/logging.h"
#include "common/qtdialogs.h"
#include "common/windowthread.h"
#ifdef TANDREL_HAVE_KEYCHAIN
#include "client/core/keychainpasswordstore.h"
#endif

#include <QApplication>

int main(int argc, char* argv[])
{
    // The store's tables are the features' own.
    tandrel::registerFeatureTables();
    // Moving the database file into a team's server: a command without windows.
    if (argc == 3 && qstrcmp(argv[1], "--copy-store-to") == 0) {
        QCoreApplication app(argc, argv);
        return tandrel::runStoreCopy(tandrel::programFolder(), QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    // What the user sees: message boxes without a caption of their own and the desktop's task
    // switcher say "Tandrel"; every window and the tray carry the program's icon.
    QApplication::setApplicationDisplayName(QStringLiteral("Tandrel"));
    QApplication::setDesktopFileName(QStringLiteral("tandrel"));
    QApplication::setWindowIcon(tandrel::applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    tandrel::useChineseInterface(app);
    tandrel::installLogFile(QStringLiteral("quorvane"));

    tandrel::QtDialogs dialogs;
    tandrel::SingleInstanceGuard guard(QStringLiteral("ZavOdid"), tandrel::programFolder());
    if (tandrel::refuseSecondCopy(guard, dialogs))
        return 0;

    tandrel::AppContext context(tandrel::programFolder(), dialogs);
#ifdef TANDREL_HAVE_KEYCHAIN
    context.setPasswordStore(std::make_unique<tandrel::KeychainPasswordStore>());
#endif
    // A store on a server that cannot be reached ends the start here, after saying which server.
    if (!tandrel::storeUsableAtStart(
            context.database(), dialogs, [](const QString& text, const std::function<bool()>& attempt) {
                return tandrel::waitShowing(text, attempt);
            }))
        return 1;
    // The store is ready before the first window is built; from then on the windows leave every
    // write to a job, and one that does not is logged.
    tandrel::prepareStoreAtStart(context);
    tandrel::setWindowThreadWrites(tandrel::WindowThreadWrites::Warn);
    tandrel::WindowHub hub(context);
    // The login window and the tray first; the other windows once the login window is on the
    // screen (or earlier, when something needs one of them).
    hub.createLoginWindow();
    // A second start rings after its message: the window in use comes to the front.
    tandrel::RunningCopyBell bell(guard.name());
    QObject::connect(&bell, &tandrel::RunningCopyBell::rung, hub.form1, &tandrel::TForm1::bringToFront);
    bell.listen();
    // Background requests still running at the end are given a moment, then left behind.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&context] { context.jobs().shutdown(); });
    tandrel::afterFirstPaint(hub.form1, [&hub] { hub.createAll(); });
    // Watched after the line above, so asked first (a window asks its event filters newest first).
    tandrel::exitAtFirstPaintIfAsked(hub.form1);
    hub.form1->show();
    // A first start: the settings window asks for the service address over the login window.
    hub.form1->openSettingsWhenUnset();
    return app.exec();
}
