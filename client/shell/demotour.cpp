// The demo without a display: the client, driven by a script, against the simulator that
// scripts/demo.sh started. It logs in with the demo account, sends an SMS, opens every feature
// window in turn and saves a picture of each, and says each step on standard output.
//   demotour <program folder> <pictures folder> [width height]
// The program folder holds the demo's pelto.ini; exit status 0 when every step worked.
//   demotour --icons <folder>
// draws the program's icon into <folder>/<N>x<N>/apps/tandrel.png (data/icons/hicolor holds them).
#include "client/core/appcontext.h"
#include "client/shell/artwork.h"
#include "client/shell/tform1.h"
#include "client/shell/tform2.h"
#include "client/shell/windowhub.h"
#include "client/sms/tform3.h"
#include "client/sms/tform6.h"
#include "client/sms/tform8.h"
#include "client/widgets/progressview.h"
#include "common/dialogs.h"
#include "common/http.h"
#include "common/qtdialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace tandrel;

namespace {

// Each line is flushed at once so that a script reading the pipe sees every step as it happens.
void say(const QString& line)
{
    std::printf("tour: %s\n", qPrintable(line));
    std::fflush(stdout);
}

// Message boxes of the tour are said, not shown; questions are answered yes.
class TourDialogs : public Dialogs {
public:
    Answer message(const QString& text, const QString& caption, Icon, Buttons buttons) override
    {
        say(QStringLiteral("message [%1] %2").arg(caption, text));
        // Ok and OkCancel boxes get Ok; every other button set gets Yes, so a yes/no question goes
        // ahead as if confirmed.
        return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
    }
    // Both file choosers return an empty path, so no file is ever picked during the tour.
    QString openFile(const QString&, const QString&, const QString&) override { return QString(); }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override { return QString(); }
};

// Runs the event loop until the condition holds or the time is up.
bool runUntil(const std::function<bool()>& condition, int limitMs)
{
    // The condition is tested before the clock, so it is checked at least once. The limit is
    // checked only after a failed test, so a wait can overrun it by one processEvents pass of up
    // to 50 ms. Called with a condition that never holds, it is a plain wait that keeps events
    // flowing.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// One stop of the tour: the feature window to open, the picture's file name without ".png", and
// the caption that is said and logged.
struct Stop {
    Feature feature;
    const char* file;
    const char* caption;
    const char* task = nullptr; // a progress window opens on this task of the demo account
    // The count is passed to openProgress, and the stop clicks refresh that many times.
    int count = 0; // its numbers
    const char* page = nullptr; // the page of the window's page tree to show
};

// Pictures are numbered from 03 because 01 and 02 are the login and main windows. Entries with a
// task open a progress window, and entries with a page pick that page of the window's tree.
const Stop Tour[] = {
    { Feature::Sms, "03-sms", "发送短信" },
    { Feature::Mms, "04-mms", "彩信发送" },
    { Feature::Fax, "05-fax", "传真发送" },
    { Feature::Voice, "06-voice", "语音服务" },
    { Feature::AddressBook, "07-contacts", "通讯录" },
    { Feature::Records, "08-records", "发送记录" },
    { Feature::Phrases, "09-phrases", "短语库" },
    { Feature::Replies, "10-replies", "回复短信" },
    { Feature::Maintenance, "11-maintenance", "系统维护" },
    { Feature::Import, "12-import", "号码导入" },
    { Feature::AddPhrase, "13-addphrase", "添加短语" },
    { Feature::Registration, "14-registration", "注册账号" },
    { Feature::CallProgress, "15-callprogress", "语音进度", "V100002", 1 },
    { Feature::FaxProgress, "16-faxprogress", "传真进度", "F100001", 2 },
    { Feature::Mms, "17-mms-records", "彩信发送记录", nullptr, 0, "发送记录" },
    { Feature::Fax, "18-fax-records", "传真记录", nullptr, 0, "传真记录" },
    { Feature::Voice, "19-voice-call", "拔打电话", nullptr, 0, "拔打电话" },
    { Feature::Voice, "20-voice-records", "呼叫记录", nullptr, 0, "呼叫记录" },
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tandrel"));
    QApplication::setWindowIcon(applicationIcon());
    useChineseInterface(app);
    // The icon mode does no account or network work. It exits 0 only if every size got its folder
    // and its saved picture.
    if (argc == 3 && std::strcmp(argv[1], "--icons") == 0) {
        bool drawn = true;
        for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
            const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
            // `drawn` comes last in the expression so that a failed size does not short-circuit
            // the work of the later sizes.
            drawn = QDir().mkpath(folder) && applicationPicture(size).save(folder + QStringLiteral("/tandrel.png"))
                && drawn;
        }
        return drawn ? 0 : 1;
    }
    // A usage error exits 2, apart from the 1 of a failed step.
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: demotour <program folder> <pictures folder> [width height]\n");
        return 2;
    }
    const QString programFolder = QString::fromLocal8Bit(argv[1]);
    const QString shots = QString::fromLocal8Bit(argv[2]);
    const QSize size = argc == 5 ? QSize(std::atoi(argv[3]), std::atoi(argv[4])) : QSize(800, 600);
    QDir().mkpath(shots);
    initHttp();

    TourDialogs dialogs;
    AppContext context(programFolder, dialogs);
    WindowHub hub(context);
    hub.createAll();
    hub.form1->setUpdateCheckEnabled(false);
    bool ok = true;
    auto save = [&](QWidget* window, const QString& file, const QString& caption) {
        const QString path = QDir(shots).filePath(file + QStringLiteral(".png"));
        const bool saved = window->grab().save(path);
        say(QStringLiteral("%1 %2 -> %3")
                .arg(saved ? QStringLiteral("picture") : QStringLiteral("FAILED picture"), caption, path));
        ok = ok && saved;
    };

    say(QStringLiteral("start the client in %1").arg(programFolder));
    hub.form1->show();
    // 300 ms of event processing lets the login window lay itself out and paint before its
    // picture.
    runUntil([] { return false; }, 300);
    hub.form1->uid->setText(QStringLiteral("demo"));
    hub.form1->pwd->setText(QStringLiteral("demo123"));
    save(hub.form1, QStringLiteral("01-login"), QStringLiteral("登录"));

    say(QStringLiteral("log in as demo"));
    hub.form1->LbSpeedButton2->click();
    // Every later step needs a session, so a main window that is not open and logged in within 30
    // s ends the tour with status 1.
    if (!runUntil([&] { return hub.form2->isVisible() && hub.form2->loggedIn(); }, 30000)) {
        say(QStringLiteral("FAILED: the main window did not open"));
        return 1;
    }
    hub.form2->setGeometry(QRect(QPoint(0, 0), size));
    // Waits up to 5 s for the notices to fill form3's info; an empty notice area is not a failure.
    runUntil([&] { return !hub.form3->info->toPlainText().isEmpty(); }, 5000); // the notices
    save(hub.form2, QStringLiteral("02-main"), QStringLiteral("主窗口"));

    say(QStringLiteral("send an SMS to 13800138000"));
    hub.form3->setMessageText(QStringLiteral("您好，这是 Tandrel 的演示短信。"));
    hub.form3->appendNumbers({ QStringLiteral("13800138000") });
    bool finished = false;
    // The handler is connected before the click, so a send that finishes during the click is still
    // seen.
    QObject::connect(hub.form3, &TForm3::sendFinished, [&] { finished = true; });
    hub.form3->btsend->click();
    // A send still running after 60 s counts as a failure but does not stop the tour. Its log is
    // said either way.
    if (!runUntil([&] { return finished; }, 60000)) {
        say(QStringLiteral("FAILED: the send did not finish"));
        ok = false;
    }
    for (const QString& line : hub.form3->sendlog->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        say(QStringLiteral("send log: ") + line);

    for (const Stop& stop : Tour) {
        const QString caption = QString::fromUtf8(stop.caption);
        say(QStringLiteral("open ") + caption);
        // FaxProgress opens a fax progress window; the only other task stop, CallProgress, opens a
        // voice one.
        if (stop.task)
            hub.openProgress(stop.feature == Feature::FaxProgress ? ProgressKind::Fax : ProgressKind::Voice,
                QString::fromLatin1(stop.task), stop.count);
        else
            hub.showFeature(stop.feature);
        QWidget* window = hub.window(stop.feature);
        if (!window) {
            say(QStringLiteral("FAILED: no window for ") + caption);
            ok = false;
            continue;
        }
        if (stop.page) {
            // The page tree is found by the object name tv1 among the window's direct children
            // only. A missing tree or page counts as a failure and skips the stop's picture.
            auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("tv1"), Qt::FindDirectChildrenOnly);
            const auto items = tree
                ? tree->findItems(QString::fromUtf8(stop.page), Qt::MatchExactly | Qt::MatchRecursive)
                : QList<QTreeWidgetItem*>();
            if (items.isEmpty()) {
                say(QStringLiteral("FAILED: no page ") + QString::fromUtf8(stop.page));
                ok = false;
                continue;
            }
            tree->setCurrentItem(items.first());
        }
        // The picture is of the top-level window, so a feature shown inside the main window is
        // pictured with it, at the requested size.
        QWidget* top = window->window();
        if (top == hub.form2)
            hub.form2->setGeometry(QRect(QPoint(0, 0), size));
        runUntil([] { return false; }, 700); // what the window loads in the background
        // Records and Replies each start a query and wait until their allmobno counter leaves "0".
        // A timeout there is not counted as a failure.
        if (stop.feature == Feature::Records) {
            say(QStringLiteral("list the send records of the last seven days"));
            hub.form8->btsch->click();
            runUntil([&] { return hub.form8->allmobno->text() != QLatin1String("0"); }, 5000);
        } else if (stop.feature == Feature::Replies) {
            say(QStringLiteral("fetch the replies"));
            hub.form6->LbSpeedButton1->click();
            runUntil([&] { return hub.form6->allmobno->text() != QLatin1String("0"); }, 10000);
        }
        if (auto* progress = qobject_cast<ProgressView*>(window)) {
            // "刷新" until every number of the task has its result.
            for (int i = 0; i < stop.count; ++i) {
                progress->btrefresh->click();
                runUntil([&] { return progress->hm->text().toInt() > i; }, 5000);
            }
            say(QStringLiteral("task %1: %2 of %3 numbers done")
                    .arg(progress->snum_s->text(), progress->hm->text(), progress->allhm->text()));
        }
        save(top, QString::fromLatin1(stop.file), caption);
        // Separate windows are hidden after their picture so they do not cover the next one. The
        // main window stays open because later features show inside it.
        if (top != hub.form2)
            top->hide();
    }
    say(ok ? QStringLiteral("done") : QStringLiteral("done with failures"));
    // Background jobs are shut down before the context and the windows go out of scope.
    context.jobs().shutdown();
    return ok ? 0 : 1;
}
