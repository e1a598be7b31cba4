// The demo without a display: the client, driven by a script, against the simulator that
// scripts/demo.sh started. It logs in with the demo account, sends an SMS, opens every feature
// window in turn and saves a picture of each, and says each step on standard output. It drives the
// windows as their tests do: through the methods they offer, or their controls found by name.
//   demotour <program folder> <pictures folder> [width height]
// The program folder holds the demo's pelto.ini; exit status 0 when every step worked.
//   demotour --team <program folder> <pictures folder> <signal folder> <name> [send]
// is one client of the team demo's outage (teamOutageTour below).
//   demotour --icons <folder>
// draws the program's icon into <folder>/<N>x<N>/apps/tandrel.png (data/icons/hicolor holds them).
#include "client/contacts/contactgridmodel.h"
#include "client/contacts/tform4.h"
#include "client/core/appcontext.h"
#include "client/optout/optoutpage.h"
#include "client/shell/artwork.h"
#include "client/shell/startup.h"
#include "client/shell/tform1.h"
#include "client/shell/tform2.h"
#include "client/shell/windowhub.h"
#include "client/sms/tform3.h"
#include "client/sms/tform6.h"
#include "client/sms/tform8.h"
#include "client/stats/statspage.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "client/store/tableregistry.h"
#include "client/widgets/progressview.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"
#include "client/widgets/treeutils.h"
#include "common/dialogs.h"
#include "common/http.h"
#include "common/qtdialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <tuple>

using namespace tandrel;

namespace {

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
        told << QStringLiteral("[%1] %2").arg(caption, text);
        return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
    }
    QString openFile(const QString&, const QString&, const QString&) override { return QString(); }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override
    {
        return saves.isEmpty() ? QString() : saves.takeFirst();
    }
    QStringList saves; // what the next save dialogs choose; none: cancelled
    QStringList told; // every message, as "[caption] text"
};

// The tour as a list of steps that the application's own event loop works through: a step waits
// until its condition holds or its time is up, then acts. Steps are looked at every 20 ms.
class Script : public QObject {
public:
    Script()
    {
        m_tick.setInterval(20);
        connect(&m_tick, &QTimer::timeout, this, &Script::tick);
    }

    // Acts at once.
    void then(std::function<void()> act)
    {
        m_steps.push_back({ [] { return true; }, 0, [act = std::move(act)](bool) { act(); } });
    }
    // Lets the program run for a while (what windows load in the background).
    void pause(int ms)
    {
        m_steps.push_back({ [] { return false; }, ms, [](bool) {} });
    }
    // Waits for `ready`, at most `limitMs`; `act` learns whether it came.
    void waitFor(
        std::function<bool()> ready, int limitMs, std::function<void(bool)> act = [](bool) {})
    {
        m_steps.push_back({ std::move(ready), limitMs, std::move(act) });
    }
    // Drops the steps left and ends the program with `code`.
    void finish(int code)
    {
        m_steps.clear();
        m_tick.stop();
        QCoreApplication::exit(code);
    }
    void start()
    {
        m_since.start();
        m_tick.start();
    }

private:
    struct Step {
        std::function<bool()> ready;
        int limitMs;
        std::function<void(bool)> act;
    };

    void tick()
    {
        while (!m_steps.empty()) {
            const bool ready = m_steps.front().ready();
            if (!ready && m_since.elapsed() < m_steps.front().limitMs)
                return;
            const Step step = std::move(m_steps.front());
            m_steps.pop_front();
            m_since.restart();
            step.act(ready);
        }
    }

    std::deque<Step> m_steps;
    QTimer m_tick;
    QElapsedTimer m_since;
};

struct Stop {
    Feature feature;
    const char* file;
    const char* caption;
    const char* task = nullptr; // a progress window opens on this task of the demo account
    int count = 0; // its numbers
    const char* page = nullptr; // the page of the window's page tree to show
};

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

// The opt-out list: the demo's "TD" reply, fetched at the replies stop, has put its sender on
// 退订名单; the page is shown and saved, and an SMS to that number and another leaves it out and
// says so in its log.
void optOutSteps(Script& script, WindowHub& hub, const QSize& size,
    const std::function<void(QWidget*, const QString&, const QString&)>& save, bool& ok)
{
    const QString listed = QStringLiteral("13800138002");
    auto page = [&hub] { return hub.find<optout::OptOutPage>(); };
    script.then([&hub, size, page, &ok] {
        if (!page()) {
            say(QStringLiteral("FAILED: no opt-out list"));
            ok = false;
            return;
        }
        say(QStringLiteral("open 退订名单 from the replies"));
        hub.showFeature(Feature::Replies);
        auto* open = hub.find<TForm6>()->findChild<QPushButton*>(QStringLiteral("btoptout"));
        if (!open) {
            say(QStringLiteral("FAILED: no 退订名单 on the replies page"));
            ok = false;
            return;
        }
        open->click();
        hub.form2->setGeometry(QRect(QPoint(0, 0), size));
    });
    script.waitFor([page] { return !page() || (page()->isVisible() && !page()->model()->loading()); }, 5000);
    script.then([&hub, page, listed, save, &ok] {
        if (!page())
            return;
        QStringList rows;
        for (int row = 0; row < page()->model()->count(); ++row)
            rows << page()->model()->value(row, QStringLiteral("mobno")) + QLatin1Char(' ')
                    + page()->model()->value(row, QStringLiteral("reason"));
        say(QStringLiteral("退订名单: ") + rows.join(QStringLiteral(", ")));
        if (!rows.contains(listed + QStringLiteral(" TD"))) {
            say(QStringLiteral("FAILED: the TD reply's number is not listed"));
            ok = false;
        }
        save(hub.form2, QStringLiteral("22-optout"), QStringLiteral("退订名单"));
        say(QStringLiteral("send an SMS to 13800138000 and ") + listed);
        hub.showFeature(Feature::Sms);
        TForm3* sms = hub.find<TForm3>();
        sms->setMessageText(QStringLiteral("您好，本周六门店活动，欢迎光临。回复TD退订"));
        sms->appendNumbers({ QStringLiteral("13800138000"), listed });
        sms->send();
    });
    script.waitFor([&hub] { return !hub.find<TForm3>()->sending(); }, 60000,
        [&hub, &ok](bool ended) {
            const QString log = hub.find<TForm3>()->sendLog();
            for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                say(QStringLiteral("send log: ") + line);
            if (!ended || !log.contains(QStringLiteral("已略过退订名单中的 1 个号码。"))) {
                say(QStringLiteral("FAILED: the send did not leave the listed number out"));
                ok = false;
            }
        });
    // The number is taken off the list again through the window (删除), as a user would: it is sent
    // to again, and the demo starts from the same list the next time.
    script.then([&hub, page, listed] {
        if (!page())
            return;
        say(QStringLiteral("take ") + listed + QStringLiteral(" off the list"));
        hub.showFeature(Feature::OptOut);
        for (int row = 0; row < page()->model()->count(); ++row) {
            if (page()->model()->value(row, QStringLiteral("mobno")) == listed)
                page()->model()->setChosen(row, true);
        }
        if (auto* remove = page()->findChild<QPushButton*>(QStringLiteral("btde")))
            remove->click();
    });
    script.waitFor([page] { return !page() || !page()->model()->loading(); }, 5000,
        [page, listed, &ok](bool ended) {
            for (int row = 0; ended && page() && row < page()->model()->count(); ++row) {
                if (page()->model()->value(row, QStringLiteral("mobno")) == listed) {
                    say(QStringLiteral("FAILED: the number is still on the list"));
                    ok = false;
                }
            }
        });
}

// The cost summary of the opt-out step's SMS: asked before the send, it counts only the number that
// is sent (one at 0.1 元) and tells the listed one it leaves out.
void optOutSummaryCheck(Script& script, const TourDialogs& dialogs, bool& ok)
{
    script.then([&dialogs, &ok] {
        const QString leftOut = QStringLiteral("已略过退订名单中的 1 个号码。");
        for (const QString& told : dialogs.told) {
            if (told.startsWith(QStringLiteral("[费用确认]")) && told.contains(leftOut)) {
                if (!told.contains(QStringLiteral("号码：1 个")) || !told.contains(QStringLiteral("费用：0.1 元")))
                    break;
                say(QStringLiteral("the cost summary counted the one number sent"));
                return;
            }
        }
        say(QStringLiteral("FAILED: the cost summary did not count the opt-out step's SMS as sent"));
        ok = false;
    });
}

// Personal texts: one SMS "尊敬的{姓名}，…" to the three contacts of the demo's address book, and
// what went out: a text of its own for each, as the preview and the send log tell.
void personalTour(Script& script, WindowHub& hub, AppContext& context, bool& ok, std::shared_ptr<bool> finished)
{
    // The demo database's contacts (tools/demodb).
    static const char* const contacts[][2] = {
        { "13800138001", "张伟" },
        { "13800138002", "王芳" },
        { "13900139003", "李娜" },
    };
    script.then([&, finished] {
        say(QStringLiteral("send a personal SMS \"尊敬的{姓名}，…\" to the three contacts"));
        TForm3* form = hub.find<TForm3>();
        *finished = false;
        form->setMessageText(QStringLiteral("尊敬的{姓名}，本周六会员日全场八折，欢迎光临！"));
        QStringList numbers;
        for (const auto& contact : contacts)
            numbers << QString::fromLatin1(contact[0]);
        form->appendNumbers(numbers);
        form->send(); // the preview is said and answered yes
    });
    script.waitFor([finished] { return *finished; }, 60000,
        [&](bool sent) {
            if (!sent) {
                say(QStringLiteral("FAILED: the personal send did not finish"));
                ok = false;
            }
            for (const QString& line : hub.find<TForm3>()->sendLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                say(QStringLiteral("send log: ") + line);
            // Three texts, one post each (the preview above said them); one batch, whose record keeps
            // the text as written with its three numbers.
            const QString log = hub.find<TForm3>()->sendLog();
            if (!log.contains(QStringLiteral("个性短信：[3] 个号码，[3] 种内容"))
                || !log.contains(QStringLiteral("成功发送 [3] 条"))) {
                say(QStringLiteral("FAILED: the three personal texts did not go out"));
                ok = false;
            }
            const sql::Rows rows = sql::fetchAll(context.database().connection(),
                QStringLiteral("select mobno, msg from send where uid = ? order by sid desc limit 1"),
                { QStringLiteral("demo") });
            for (const QStringList& row : rows.rows)
                say(QStringLiteral("record: %1 %2").arg(row.value(0), row.value(1)));
        });
}

// The team demo's outage (scripts/demo-team.sh), one client of two on one server behind a relay:
//   demotour --team <program folder> <pictures folder> <signal folder> <name> [send]
// The client logs in and lists the address book and the send records, then says so by the file
// <name>.ready in the signal folder. Once the script has stopped the server (the file "down"), it
// waits for the main window's line about the server and lists again: each listing must say it could
// not read, not show an empty list. The client given "send" sends an SMS meanwhile, whose record
// the service charged and the spool keeps. <name>.outage says that part is done. Once the server is
// back (the file "up"), the line goes, the spool moves in without a send, and a new contact group
// is saved: on the first try. <name>.done ends it; exit status 0 when every step worked.
int teamOutageTour(
    const QString& programFolder, const QString& shots, const QString& signalFolder, const QString& name, bool sends)
{
    QDir().mkpath(shots);
    initHttp();
    TourDialogs dialogs;
    AppContext context(programFolder, dialogs);
    prepareStoreAtStart(context);
    WindowHub hub(context);
    hub.createAll();
    hub.form1->setUpdateCheckEnabled(false);
    const QSize size(800, 600);
    auto tell = [&name](const QString& line) { say(QStringLiteral("[%1] %2").arg(name, line)); };
    bool ok = true;
    auto failed = [&](const QString& why) {
        tell(QStringLiteral("FAILED: ") + why);
        ok = false;
    };
    auto save = [&](const QString& file, const QString& caption) {
        const QString path = QDir(shots).filePath(file + QStringLiteral(".png"));
        if (!hub.form2->grab().save(path))
            failed(QStringLiteral("no picture ") + path);
        else
            tell(QStringLiteral("picture %1 -> %2").arg(caption, path));
    };
    auto signalled = [signalFolder](const char* file) {
        return QFileInfo::exists(QDir(signalFolder).filePath(QString::fromLatin1(file)));
    };
    auto mark = [signalFolder, name](const char* step) {
        QFile file(QDir(signalFolder).filePath(name + QLatin1Char('.') + QLatin1String(step)));
        file.open(QIODevice::WriteOnly);
    };
    auto status = [&hub]() -> QLabel* { return hub.form2->findChild<QLabel*>(QStringLiteral("storeStatus")); };
    auto statusShown = [status] { return status() && status()->isVisible() && !status()->text().isEmpty(); };
    auto contacts = [&hub] { return hub.find<TForm4>(); };
    auto records = [&hub] { return hub.find<TForm8>(); };
    auto gridLine = [](QWidget* window, RecordGridModel* model) {
        for (RecordGrid* grid : window->findChildren<RecordGrid*>())
            if (grid->gridModel() == model)
                return grid->failureLine();
        return QStringLiteral("(no grid)");
    };
    auto contactsSettled = [contacts] { return !contacts()->busy() && !contacts()->contacts()->loading(); };
    auto recordsSettled = [records] { return !records()->model()->loading(); };
    auto showFeature = [&hub, size](Feature feature) {
        hub.showFeature(feature);
        hub.form2->setGeometry(QRect(QPoint(0, 0), size));
    };
    // Both listings of the client: how many rows each shows, or what it says instead.
    auto listings = [&]() {
        const QString treeLine = contacts()->tree()->fillFailure();
        const QString contactsLine = gridLine(contacts(), contacts()->contacts());
        const QString recordsLine = gridLine(records(), records()->model());
        return std::tuple { treeLine, contactsLine, recordsLine };
    };
    auto listAll = [&] {
        contacts()->tree()->Reload();
        contacts()->search();
        records()->search();
    };
    auto tellListed = [&](const QString& how) {
        tell(QStringLiteral("%1: %2 contacts, %3 send records listed")
                 .arg(how)
                 .arg(contacts()->contacts()->count())
                 .arg(records()->listedCount()));
    };
    QElapsedTimer since;
    bool sent = false;
    QObject::connect(hub.find<TForm3>(), &TForm3::sendFinished, [&sent] { sent = true; });
    Script script;
    auto giveUp = [&](const QString& why) {
        failed(why);
        context.jobs().shutdown();
        script.finish(1);
    };

    script.then([&] {
        tell(QStringLiteral("start the client in %1").arg(programFolder));
        hub.form1->show();
    });
    script.pause(300);
    script.then([&] {
        tell(QStringLiteral("log in as demo"));
        hub.form1->fillLogin(QStringLiteral("demo"), QStringLiteral("demo123"));
        hub.form1->login();
    });
    script.waitFor([&] { return hub.form2->isVisible() && hub.form2->loggedIn(); }, 30000,
        [&](bool in) {
            if (!in)
                giveUp(QStringLiteral("the main window did not open"));
            else
                showFeature(Feature::AddressBook);
        });
    script.then([&] {
        showFeature(Feature::Records);
        listAll();
    });
    script.waitFor([&] { return contactsSettled() && recordsSettled(); }, 15000);
    script.then([&] {
        tellListed(QStringLiteral("the server answers"));
        save(name + QStringLiteral("-1-records"), QStringLiteral("发送记录"));
        mark("ready");
    });

    script.waitFor([&] { return signalled("down"); }, 180000,
        [&](bool down) {
            if (!down)
                giveUp(QStringLiteral("the server was not stopped"));
            since.start();
        });
    script.waitFor(statusShown, 30000, [&](bool shown) {
        if (!shown)
            return failed(QStringLiteral("the main window does not say the server is away"));
        tell(QStringLiteral("after %1 s the main window says: %2")
                 .arg(since.elapsed() / 1000.0, 0, 'f', 1)
                 .arg(status()->text()));
        listAll();
    });
    script.waitFor([&] { return contactsSettled() && recordsSettled(); }, 15000);
    script.then([&] {
        const auto [treeLine, contactsLine, recordsLine] = listings();
        tell(QStringLiteral("send records: ") + recordsLine);
        tell(QStringLiteral("address book: groups \"%1\", contacts \"%2\"").arg(treeLine, contactsLine));
        const QString expected = unreadableLine(true);
        if (recordsLine != expected || contactsLine != expected || treeLine != expected)
            failed(QStringLiteral("a listing does not say the server cannot be reached"));
        save(name + QStringLiteral("-2-down-records"), QStringLiteral("发送记录（服务器停止）"));
        showFeature(Feature::AddressBook);
    });
    script.pause(300);
    script.then([&] {
        save(name + QStringLiteral("-3-down-contacts"), QStringLiteral("通讯录（服务器停止）"));
        if (!sends)
            return;
        tell(QStringLiteral("send an SMS to 13800138000 while the server is away"));
        showFeature(Feature::Sms);
        hub.find<TForm3>()->setMessageText(QStringLiteral("服务器停止期间发送的短信。"));
        hub.find<TForm3>()->appendNumbers({ QStringLiteral("13800138000") });
        hub.find<TForm3>()->send();
    });
    script.waitFor([&] { return !sends || sent; }, 60000,
        [&](bool ended) {
            if (!sends)
                return;
            if (!ended)
                failed(QStringLiteral("the send did not finish"));
            for (const QString& line : hub.find<TForm3>()->sendLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                tell(QStringLiteral("send log: ") + line);
            const size_t waiting = Spool(context.database()).pending().size();
            tell(QStringLiteral("db.spool keeps %1 entries").arg(waiting));
            if (waiting == 0)
                failed(QStringLiteral("the record is not in the spool"));
            save(name + QStringLiteral("-4-down-sent"), QStringLiteral("发送短信（服务器停止）"));
        });
    script.then([&] { mark("outage"); });

    script.waitFor([&] { return signalled("up"); }, 180000,
        [&](bool up) {
            if (!up)
                giveUp(QStringLiteral("the server was not started again"));
            since.start();
        });
    script.waitFor([&] { return !statusShown(); }, 60000,
        [&](bool gone) {
            if (!gone)
                return failed(QStringLiteral("the main window still says the server is away"));
            tell(QStringLiteral("after %1 s the line about the server is gone")
                     .arg(since.elapsed() / 1000.0, 0, 'f', 1));
        });
    script.waitFor([&] { return Spool(context.database()).pending().empty(); }, 30000,
        [&](bool moved) {
            if (!moved)
                failed(QStringLiteral("the spool was not moved in"));
            else if (sends)
                tell(QStringLiteral("after %1 s db.spool is moved in").arg(since.elapsed() / 1000.0, 0, 'f', 1));
        });
    bool saved = false;
    bool savedOk = false;
    script.then([&] {
        showFeature(Feature::AddressBook);
        const QString group = QStringLiteral("%1 恢复后新建").arg(name);
        tell(QStringLiteral("add the contact group \"%1\"").arg(group));
        if (!contacts()->tree()->AddChildNode(group, contacts()->tree()->tree().rootIndex(), [&](bool added) {
                saved = true;
                savedOk = added;
            }))
            failed(QStringLiteral("the group could not be added"));
    });
    script.waitFor([&] { return saved; }, 15000,
        [&](bool ended) {
            tell(ended && savedOk ? QStringLiteral("the first save after the restart succeeded")
                                  : QStringLiteral("FAILED: the first save after the restart did not succeed"));
            ok = ok && ended && savedOk;
            listAll();
        });
    script.waitFor([&] { return contactsSettled() && recordsSettled(); }, 15000);
    script.then([&] {
        tellListed(QStringLiteral("the server answers again"));
        save(name + QStringLiteral("-5-up-contacts"), QStringLiteral("通讯录（服务器恢复）"));
        mark("done");
        tell(ok ? QStringLiteral("done") : QStringLiteral("done with failures"));
        context.jobs().shutdown();
        script.finish(ok ? 0 : 1);
    });
    script.start();
    return QCoreApplication::exec();
}
} // namespace

int main(int argc, char** argv)
{
    // The store's tables and the spool's kinds are the features' own, as in the client's entry.
    registerFeatureTables();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tandrel"));
    QApplication::setWindowIcon(applicationIcon());
    useChineseInterface(app);
    if (argc == 3 && std::strcmp(argv[1], "--icons") == 0) {
        bool drawn = true;
        for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
            const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
            drawn = QDir().mkpath(folder) && applicationPicture(size).save(folder + QStringLiteral("/tandrel.png"))
                && drawn;
        }
        return drawn ? 0 : 1;
    }
    if (argc >= 6 && std::strcmp(argv[1], "--team") == 0)
        return teamOutageTour(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
            QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]),
            argc > 6 && std::strcmp(argv[6], "send") == 0);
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
    prepareStoreAtStart(context);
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

    Script script;
    script.then([&] {
        say(QStringLiteral("start the client in %1").arg(programFolder));
        hub.form1->show();
    });
    script.pause(300);
    script.then([&] {
        hub.form1->fillLogin(QStringLiteral("demo"), QStringLiteral("demo123"));
        save(hub.form1, QStringLiteral("01-login"), QStringLiteral("登录"));
        say(QStringLiteral("log in as demo"));
        hub.form1->login();
    });
    script.waitFor([&] { return hub.form2->isVisible() && hub.form2->loggedIn(); }, 30000,
        [&](bool in) {
            if (!in) {
                say(QStringLiteral("FAILED: the main window did not open"));
                context.jobs().shutdown();
                script.finish(1);
                return;
            }
            hub.form2->setGeometry(QRect(QPoint(0, 0), size));
        });
    script.waitFor([&] { return !hub.find<TForm3>()->notices().isEmpty(); }, 5000); // the notices
    bool finished = false;
    QObject::connect(hub.find<TForm3>(), &TForm3::sendFinished, [&] { finished = true; });
    script.then([&] {
        save(hub.form2, QStringLiteral("02-main"), QStringLiteral("主窗口"));
        say(QStringLiteral("send an SMS to 13800138000"));
        hub.find<TForm3>()->setMessageText(QStringLiteral("您好，这是 Tandrel 的演示短信。"));
        hub.find<TForm3>()->appendNumbers({ QStringLiteral("13800138000") });
        hub.find<TForm3>()->send();
    });
    script.waitFor([&] { return finished; }, 60000,
        [&](bool sent) {
            if (!sent) {
                say(QStringLiteral("FAILED: the send did not finish"));
                ok = false;
            }
            for (const QString& line : hub.find<TForm3>()->sendLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                say(QStringLiteral("send log: ") + line);
        });

    auto personalFinished = std::make_shared<bool>(false);
    QObject::connect(hub.find<TForm3>(), &TForm3::sendFinished, [personalFinished] { *personalFinished = true; });
    personalTour(script, hub, context, ok, personalFinished);

    for (const Stop& stop : Tour) {
        const QString caption = QString::fromUtf8(stop.caption);
        // What the stop opened; nothing when it could not be opened (the stop's further steps pass).
        auto shown = std::make_shared<QPointer<QWidget>>();
        script.then([&, stop, caption, shown] {
            say(QStringLiteral("open ") + caption);
            if (stop.task)
                hub.openProgress(stop.feature == Feature::FaxProgress ? ProgressKind::Fax : ProgressKind::Voice,
                    QString::fromLatin1(stop.task), stop.count);
            else
                hub.showFeature(stop.feature);
            QWidget* window = hub.window(stop.feature);
            if (!window) {
                say(QStringLiteral("FAILED: no window for ") + caption);
                ok = false;
                return;
            }
            if (stop.page) {
                auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("tv1"), Qt::FindDirectChildrenOnly);
                const auto items = tree
                    ? tree->findItems(QString::fromUtf8(stop.page), Qt::MatchExactly | Qt::MatchRecursive)
                    : QList<QTreeWidgetItem*>();
                if (items.isEmpty()) {
                    say(QStringLiteral("FAILED: no page ") + QString::fromUtf8(stop.page));
                    ok = false;
                    return;
                }
                tree->setCurrentItem(items.first());
            }
            if (window->window() == hub.form2)
                hub.form2->setGeometry(QRect(QPoint(0, 0), size));
            *shown = window;
        });
        script.pause(700); // what the window loads in the background
        if (stop.feature == Feature::Records) {
            script.then([&, shown] {
                if (*shown) {
                    say(QStringLiteral("list the send records of the last seven days"));
                    hub.find<TForm8>()->search();
                }
            });
            script.waitFor([&, shown] { return !*shown || hub.find<TForm8>()->listedCount() > 0; }, 5000);
        } else if (stop.feature == Feature::Replies) {
            script.then([&, shown] {
                if (*shown) {
                    say(QStringLiteral("fetch the replies"));
                    hub.find<TForm6>()->fetch();
                }
            });
            script.waitFor([&, shown] { return !*shown || hub.find<TForm6>()->listedCount() > 0; }, 10000);
        }
        // A progress window: "刷新" until every number of the task has its result.
        auto progress = [shown] { return qobject_cast<ProgressView*>(shown->data()); };
        for (int i = 0; i < stop.count; ++i) {
            script.then([progress] {
                if (progress())
                    progress()->poll(); // "刷新"
            });
            script.waitFor([progress, i] { return !progress() || progress()->doneCount() > i; }, 5000);
        }
        script.then([&, stop, caption, shown, progress] {
            if (!*shown)
                return;
            if (ProgressView* view = progress())
                say(QStringLiteral("task %1: %2 of %3 numbers done")
                        .arg(view->taskNumber(), QString::number(view->doneCount()),
                            QString::number(view->taskCount())));
            QWidget* top = (*shown)->window();
            save(top, QString::fromLatin1(stop.file), caption);
            if (top != hub.form2)
                top->hide();
        });
    }
    // The statistics of the last ninety days by week: the sends of the tour and the replies it
    // fetched (the simulator's are dated some days back), the page as a picture with the sends'
    // chart, then the replies' chart saved through the page's own "保存图片".
    script.then([&] {
        auto* page = hub.find<stats::StatsPage>();
        if (!page) {
            say(QStringLiteral("FAILED: no statistics page"));
            ok = false;
            return;
        }
        say(QStringLiteral("open 统计: the last ninety days by week"));
        hub.showFeature(hub.window(QStringLiteral("stats")));
        hub.form2->setGeometry(QRect(QPoint(0, 0), size));
        const QDate today = context.clock().now().date();
        page->setPeriod(today.addDays(-89), today, stats::Bucket::Week);
        page->setView(stats::ChartView::Sent);
        page->query();
    });
    script.waitFor([&] { return hub.find<stats::StatsPage>() && !hub.find<stats::StatsPage>()->busy(); }, 10000);
    script.then([&] {
        auto* page = hub.find<stats::StatsPage>();
        if (!page)
            return;
        const stats::Figures& total = page->statistics().total;
        say(QStringLiteral("statistics: %1 SMS recipients, %2 billed, %3 replies")
                .arg(total.messages[0])
                .arg(total.parts[0])
                .arg(total.replies));
        if (total.messages[0] == 0 || total.replies == 0) {
            say(QStringLiteral("FAILED: the statistics miss the tour's sends or replies"));
            ok = false;
        }
        save(hub.form2, QStringLiteral("21-stats"), QStringLiteral("统计"));
        page->setView(stats::ChartView::Replies);
        say(QStringLiteral("statistics: the replies' chart saved with 保存图片"));
        dialogs.saves << QDir(shots).filePath(QStringLiteral("21-stats-chart.png"));
        page->savePicture();
        const QImage saved(QDir(shots).filePath(QStringLiteral("21-stats-chart.png")));
        if (saved.isNull()) {
            say(QStringLiteral("FAILED: no chart picture"));
            ok = false;
        }
    });
    optOutSteps(script, hub, size, save, ok);
    optOutSummaryCheck(script, dialogs, ok);
    script.then([&] {
        say(ok ? QStringLiteral("done") : QStringLiteral("done with failures"));
        context.jobs().shutdown();
        script.finish(ok ? 0 : 1);
    });
    script.start();
    return app.exec();
}
