// Pictures of the login and main windows for the README: the client against the demo account of
// the in-process simulator, drawn on a real display (run it under xvfb-run), saved as PNG files.
//   screenshots <folder>   writes <folder>/login.png and <folder>/main.png
#include "client/core/appcontext.h"
#include "client/shell/tform1.h"
#include "client/shell/tform2.h"
#include "client/shell/windowhub.h"
#include "common/http.h"
#include "common/qtdialogs.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/simsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tandrel::useChineseInterface(app);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshots <folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    tandrel::initHttp();
    servicesim::Simulator sim;
    sim.loadDemo();
    if (!sim.start())
        return 1;
    tandrel::test::TempFolder folder;
    tandrel::test::writeServiceSettings(folder.path(), sim);
    tandrel::test::RecordingDialogs dialogs;
    tandrel::AppContext context(folder.path(), dialogs);
    tandrel::WindowHub hub(context);
    hub.createAll();
    hub.form1->setUpdateCheckEnabled(false);
    hub.form1->show();
    hub.form1->uid->setText(QStringLiteral("demo"));
    hub.form1->pwd->setText(QStringLiteral("demo123"));
    tandrel::test::waitUntil([] { return false; }, 500);
    bool ok = hub.form1->grab().save(out + QStringLiteral("/login.png"));

    hub.form1->LbSpeedButton2->click();
    tandrel::test::waitUntil([&] { return !hub.form1->busy(); });
    hub.form2->resize(1100, 700);
    // Long enough for the notices to arrive.
    tandrel::test::waitUntil([] { return false; }, 2500);
    ok = hub.form2->grab().save(out + QStringLiteral("/main.png")) && ok;
    for (const QString& text : dialogs.texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return ok ? 0 : 1;
}
