#pragma once
// The whole client on a team's server 50 ms a round trip away: the scratch server behind the relay,
// the service simulator for the account, every window made as the program makes them, and the
// operations a user runs in each window, as a table. The window tests run the table and check that
// no turn of the event loop waited for the network; the relay benchmark runs the same table and
// reports how long the turns took. Nothing here depends on the test framework.
#include "client/contacts/contactgridmodel.h"
#include "client/contacts/tform10.h"
#include "client/contacts/tform4.h"
#include "client/contacts/tform5.h"
#include "client/core/appcontext.h"
#include "client/core/passwordstore.h"
#include "client/fax/tf_fax.h"
#include "client/mms/tform14.h"
#include "client/numbers/numberlistwidget.h"
#include "client/shell/startup.h"
#include "client/shell/tform1.h"
#include "client/shell/tform2.h"
#include "client/shell/tform7.h"
#include "client/shell/windowhub.h"
#include "client/sms/tform3.h"
#include "client/sms/tform6.h"
#include "client/sms/tform8.h"
#include "client/stats/statspage.h"
#include "client/store/sql.h"
#include "client/voice/tform12.h"
#include "client/widgets/categorytreeview.h"
#include "client/widgets/recordgridmodel.h"
#include "client/widgets/treeutils.h"
#include "common/windowthread.h"
#include "tests/store/networkwaits.h"
#include "tests/store/storeengines.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/relay.h"
#include "tests/support/simsupport.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

namespace tandrel::test {

// Measures the turns of the event loop: a zero timer fires once a turn, so the gap between two
// firings is one turn. Of each turn, the time the thread stood ready while other work ran (the
// scheduler's run delay, large on a shared busy machine) is no part of the windows' own turn; and
// the time it was blocked, neither running nor ready, is what a wait for the network on the window
// thread would show as: a round trip of 50 ms there costs at least that much blocked time.
//
// Qt's raster painting hands the spans of large fills and scaled images to the threads of the
// global thread pool and waits for them: on a loaded machine that wait, for threads that stand in
// the run queue, is blocked time of the window thread that comes from the load and not from the
// network. The program itself runs nothing on that pool, so the time its threads ran or stood ready
// during a turn is taken off the turn's blocked time. A lock another thread holds while the
// scheduler keeps it waiting blocks the window thread the same way: what a turn waited on sockets
// (networkwaits.h) is therefore counted apart, and only that is the network's.
class TurnProbe {
public:
    TurnProbe()
    {
        watchNetworkWaits();
        // The first turn counts from here: it may be the one that holds the wait.
        take();
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 wall = m_clock.nsecsElapsed();
            const qint64 ran = m_ran;
            const qint64 waited = m_waited;
            const qint64 painting = m_painting;
            const qint64 network = m_network;
            take();
            const qint64 own = wall - (m_waited - waited);
            const qint64 blocked = own - (m_ran - ran);
            const qint64 blockedOnOurOwn = qMax<qint64>(0, blocked - (m_painting - painting));
            m_longest = qMax(m_longest, own / 1000000);
            m_longestBlocked = qMax(m_longestBlocked, blockedOnOurOwn / 1000000);
            m_longestWall = qMax(m_longestWall, wall / 1000000);
            m_longestNetwork = qMax(m_longestNetwork, (m_network - network) / 1000000);
        });
        m_timer.start();
    }
    // The longest turn without the run delay; of it, the longest time blocked (other than waiting
    // for Qt's painting helpers); and by the wall clock.
    qint64 longestMs() const { return m_longest; }
    qint64 longestBlockedMs() const { return m_longestBlocked; }
    qint64 longestWallMs() const { return m_longestWall; }
    // The longest time a turn was blocked waiting on sockets.
    qint64 longestNetworkWaitMs() const { return m_longestNetwork; }

private:
    // The readings at the end of a turn, which are those at the start of the next.
    void take()
    {
        std::tie(m_ran, m_waited) = schedStat(QStringLiteral("/proc/thread-self/schedstat"));
        m_painting = paintingHelpers();
        m_network = networkWaitNs();
        m_clock.start();
    }

    // A thread's time on a processor and time ready to run while others ran, in ns.
    static std::pair<qint64, qint64> schedStat(const QString& path)
    {
        QFile stat(path);
        if (!stat.open(QIODevice::ReadOnly))
            return { 0, 0 };
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        return fields.size() >= 2 ? std::pair { fields[0].toLongLong(), fields[1].toLongLong() }
                                  : std::pair<qint64, qint64> { 0, 0 };
    }

    // The time the global pool's threads have run or stood ready, in ns, summed over their lives.
    // A thread's name is read once: a thread keeps its number for its life.
    qint64 paintingHelpers()
    {
        qint64 sum = 0;
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& task : tasks) {
            auto known = m_pooled.find(task);
            if (known == m_pooled.end()) {
                QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
                const bool pooled = comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)";
                known = m_pooled.insert(task, pooled);
            }
            if (known.value()) {
                const auto [ran, waited] = schedStat(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
                sum += ran + waited;
            }
        }
        return sum;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    QHash<QString, bool> m_pooled; // thread number: one of the global pool's
    qint64 m_ran = 0;
    qint64 m_waited = 0;
    qint64 m_painting = 0;
    qint64 m_longest = 0;
    qint64 m_longestBlocked = 0;
    qint64 m_longestWall = 0;
    qint64 m_network = 0;
    qint64 m_longestNetwork = 0;
};

// The client of operator "alice", its store on a database of its own on the scratch server reached
// through the relay, its service the simulator. Before start() the link is fast; the caller slows it.
class RelayDesk {
public:
    static QString uid() { return QStringLiteral("alice"); }
    static QString password() { return QStringLiteral("secret99"); }

    RelayDesk()
        : clock(QDateTime(QDate(2026, 1, 10), QTime(12, 0)))
    {
        server = std::make_unique<ScratchServerDatabase>();
        if (!server->unavailable.isEmpty()) {
            unavailable = server->unavailable;
            return;
        }
        if (!server->error.isEmpty()) {
            problem = server->error;
            return;
        }
        relay = std::make_unique<Relay>(server->settings.host + QStringLiteral("/.s.PGSQL.5432"));
        if (!relay->listening()) {
            problem = QStringLiteral("the relay does not listen");
            return;
        }
        if (!sim.start()) {
            problem = QStringLiteral("the service simulator did not start");
            return;
        }
        servicesim::Account alice;
        alice.pwd = password().toStdString();
        alice.money = 88.5;
        sim.addAccount(uid().toStdString(), alice);
        writeServiceSettings(folder.path(), sim,
            QStringLiteral("[store]\r\nengine=postgres\r\nhost=127.0.0.1\r\nport=%1\r\ndatabase=%2\r\nuser=tandrel\r\n"
                           "sslmode=disable\r\nconnect_timeout=2\r\n")
                .arg(relay->port())
                .arg(server->settings.database));
        context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
        context->setPasswordStore(std::make_unique<MemoryPasswordStore>());
        context->database().setClock(clock);
        prepareStoreAtStart(*context);
        if (!seed())
            return;
        hub = std::make_unique<WindowHub>(*context);
        hub->createAll();
        hub->form1->setUpdateCheckEnabled(false);
        hub->form1->show();
    }
    ~RelayDesk()
    {
        hub.reset();
        if (context) {
            context->jobs().shutdown();
            context->database().closeThreadConnection();
        }
        context.reset();
        relay.reset();
        server.reset();
        sim.stop();
        sql::useEngine(sql::Engine::Sqlite);
    }
    RelayDesk(const RelayDesk&) = delete;
    RelayDesk& operator=(const RelayDesk&) = delete;

    bool ready() const { return unavailable.isEmpty() && problem.isEmpty(); }

    // Logs in through the login window; empty, or what went wrong.
    QString logIn()
    {
        hub->form1->fillLogin(uid(), password());
        hub->form1->login();
        if (!settle())
            return QStringLiteral("the login did not end");
        if (context->account().uid() != uid() || !hub->form2->isVisible())
            return QStringLiteral("the login did not reach the main window: ") + dialogs.lastText();
        return {};
    }

    // Runs the event loop until no job has been running for a few turns in a row (a writer starts
    // its next write from the outcome of the last, a window lists again after a write).
    bool settle(int limitMs = 30000)
    {
        int quiet = 0;
        return waitUntil(
            [&] {
                quiet = context->jobs().running() == 0 ? quiet + 1 : 0;
                return quiet >= 5;
            },
            limitMs);
    }

    servicesim::Simulator sim;
    TempFolder folder;
    RecordingDialogs dialogs;
    ManualClock clock;
    std::unique_ptr<ScratchServerDatabase> server;
    std::unique_ptr<Relay> relay;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<WindowHub> hub;
    QString unavailable; // no server to run against
    QString problem; // the server is there but the desk could not be set up

private:
    // A working day's rows of every window, written on the fixture's own thread before the windows.
    bool seed()
    {
        const AllowWindowThreadWrites seeding;
        QSqlDatabase db = context->database().connection();
        const QString me = uid();
        auto run = [&](const char* statement, const QVariantList& values = {}) {
            if (problem.isEmpty() && !sql::execute(db, QString::fromUtf8(statement), values))
                problem = QStringLiteral("seeding failed: ") + QString::fromUtf8(statement);
        };
        run("insert into tel (ID, PID, Caption, uid) values (1, 0, 'G', ?)", { me });
        run("insert into mb (ID, PID, Caption, uid) values (1, 0, 'P', ?)", { me });
        for (int i = 0; i < 30; ++i) {
            const QString mobno = QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
            run("insert into telbook (uid, tid, mobno, tname) values (?, 1, ?, ?)",
                { me, mobno, QStringLiteral("N%1").arg(i) });
            run("insert into send (uid, mobno, num, msg, tag, intime) values (?, ?, 1, ?, ?, ?)",
                { me, mobno, QStringLiteral("m%1").arg(i), i % 3 ? QStringLiteral("成功") : QStringLiteral("失败"),
                    QStringLiteral("2026-01-0%1 09:00:00").arg(1 + i % 9) });
            run("insert into backsms (uid, mobno, msg, msp, intime) values (?, ?, ?, '106900', ?)",
                { me, mobno, QStringLiteral("r%1").arg(i), QStringLiteral("2026-01-0%1 10:00:00").arg(1 + i % 9) });
            if (i < 5) {
                run("insert into mbsms (uid, tid, msg) values (?, 1, ?)", { me, QStringLiteral("p%1").arg(i) });
                run("insert into optout (uid, mobno, reason, intime) values (?, ?, 'TD', '2026-01-05 09:00:00')",
                    { me, QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')) });
                const QString task = QStringLiteral("T%1").arg(i);
                run("insert into vlist (uid, snum, mode, fcount, vno, tmoney, vtxt, tag, intime) "
                    "values (?, ?, '1', 2, ?, '0.3', 'v', '成功', '2026-01-08 09:00:00')",
                    { me, task, mobno });
                run("insert into vlog (snum, vno, flong, tmoney, tag) values (?, ?, '30', 0.15, '成功')",
                    { task, mobno });
                run("insert into Faxlist (uid, snum, fcount, tmoney, faxno, tag, intime) "
                    "values (?, ?, 1, '0.3', ?, '成功', '2026-01-08 09:00:00')",
                    { me, task, mobno });
                run("insert into mms_list (uid, snum, mobcount, mobno, title, coutent, tag, intime) "
                    "values (?, ?, 1, ?, 't', 'c', '成功', '2026-01-08 09:00:00')",
                    { me, task, mobno });
            }
        }
        context->database().closeThreadConnection();
        return problem.isEmpty();
    }
};

// One window's operations as a user runs them; what went wrong, or empty.
struct WindowOperations {
    const char* name;
    std::function<QString(RelayDesk&)> run;
    bool loggedIn = true; // the login is done before the turns are measured
};

inline void PrintTo(const WindowOperations& operations, std::ostream* out)
{
    *out << operations.name;
}

namespace relaywindows {

template <typename T> T* control(QWidget* window, const char* name, QString& error)
{
    T* found = window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!found && error.isEmpty())
        error = QStringLiteral("no control named ") + QString::fromLatin1(name);
    return found;
}

// Clicks a named button and waits for what it set off; false where there is no such button.
inline bool click(RelayDesk& desk, QWidget* window, const char* name, QString& error)
{
    auto* button = control<QAbstractButton>(window, name, error);
    if (!button)
        return false;
    button->click();
    if (!desk.settle() && error.isEmpty())
        error = QStringLiteral("the window did not settle after ") + QString::fromLatin1(name);
    return true;
}

inline QString step(RelayDesk& desk, const char* what)
{
    return desk.settle() ? QString() : QStringLiteral("the window did not settle after ") + QString::fromUtf8(what);
}

// Exports the window's listing through its export button into the desk's folder.
inline void exportListing(RelayDesk& desk, QWidget* window, const char* button, QString& error)
{
    desk.dialogs.files.enqueue(desk.folder.file(QStringLiteral("%1.xlsx").arg(window->objectName())));
    if (click(desk, window, button, error) && error.isEmpty()
        && !waitUntil([&] { return desk.dialogs.lastText() == QStringLiteral("数据导出成功!"); }, 30000))
        error = QStringLiteral("the export did not end: ") + desk.dialogs.lastText();
}

inline QModelIndex group(TTreeUtils* tree, qint64 id)
{
    return tree->tree().findId(id);
}

inline void choose(TTreeUtils* tree, const QModelIndex& node)
{
    tree->selection()->select(node, QItemSelectionModel::ClearAndSelect);
}

inline QString atLeast(const char* what, int count, int wanted)
{
    return count >= wanted
        ? QString()
        : QStringLiteral("%1: %2 listed, %3 wanted").arg(QString::fromUtf8(what)).arg(count).arg(wanted);
}

} // namespace relaywindows

inline std::vector<WindowOperations> windowOperations()
{
    using namespace relaywindows;
    return {
        { "Login", [](RelayDesk& desk) { return desk.logIn(); }, false },
        { "AddressBookIntoTheSmsList",
            [](RelayDesk& desk) {
                QString error;
                desk.hub->showFeature(Feature::AddressBook);
                auto* form = desk.hub->find<TForm4>();
                if (QString e = step(desk, "showing"); !e.isEmpty())
                    return e;
                // The group chosen, all of it chosen, its numbers to the SMS page's list.
                choose(form->tree(), group(form->tree(), 1));
                if (QString e = step(desk, "choosing a group"); !e.isEmpty())
                    return e;
                if (QString e = atLeast("the group", form->contacts()->count(), 30); !e.isEmpty())
                    return e;
                form->contacts()->chooseAll();
                form->sendTo(false);
                if (QString e = step(desk, "handing the numbers over"); !e.isEmpty())
                    return e;
                desk.hub->showFeature(Feature::Sms);
                if (QString e = step(desk, "showing the SMS page"); !e.isEmpty())
                    return e;
                auto* numbers = desk.hub->find<TForm3>()->findChild<NumberListWidget*>();
                if (!numbers || numbers->count() < 30)
                    return QStringLiteral("the SMS page's list did not get the group's numbers");
                // Back to the address book: a search, a group added and renamed, contacts deleted.
                desk.hub->showFeature(Feature::AddressBook);
                control<QLineEdit>(form, "keystr", error)->setText(QStringLiteral("N1"));
                form->search();
                if (QString e = step(desk, "searching"); !e.isEmpty())
                    return e;
                if (QString e = atLeast("the search", form->contacts()->count(), 11); !e.isEmpty())
                    return e;
                form->tree()->AddChildNode(QStringLiteral("H"), group(form->tree(), 1));
                if (QString e = step(desk, "adding a group"); !e.isEmpty())
                    return e;
                form->tree()->RenameNode(QStringLiteral("H2"), group(form->tree(), 1));
                if (QString e = step(desk, "renaming a group"); !e.isEmpty())
                    return e;
                form->contacts()->setChosen(0, true);
                form->deleteContacts();
                return error.isEmpty() ? step(desk, "deleting") : error;
            } },
        { "SmsRecords",
            [](RelayDesk& desk) {
                QString error;
                desk.hub->showFeature(Feature::Records);
                auto* form = desk.hub->find<TForm8>();
                if (QString e = step(desk, "showing"); !e.isEmpty())
                    return e;
                auto* tv1 = control<QTreeWidget>(form, "tv1", error);
                if (!tv1)
                    return error;
                tv1->setCurrentItem(tv1->topLevelItem(0)->child(1));
                if (QString e = step(desk, "choosing a status group"); !e.isEmpty())
                    return e;
                control<QDateEdit>(form, "sdate", error)->setDate(QDate(2026, 1, 1));
                click(desk, form, "btsch", error);
                if (QString e = atLeast("the date range", form->listedCount(), 30); !e.isEmpty())
                    return e;
                form->model()->setChosen(0, true);
                form->model()->setChosen(1, true);
                click(desk, form, "btde", error);
                if (error.isEmpty() && form->listedCount() != 28)
                    error = QStringLiteral("after deleting two of 30: %1 listed").arg(form->listedCount());
                exportListing(desk, form, "btexou", error);
                return error;
            } },
        { "Replies",
            [](RelayDesk& desk) {
                QString error;
                desk.hub->showFeature(Feature::Replies);
                auto* form = desk.hub->find<TForm6>();
                if (QString e = step(desk, "showing"); !e.isEmpty())
                    return e;
                if (QString e = atLeast("the replies", form->listedCount(), 30); !e.isEmpty())
                    return e;
                click(desk, form, "LbSpeedButton1", error); // a fetch
                control<QLineEdit>(form, "keystr", error)->setText(QStringLiteral("1390000001"));
                click(desk, form, "btsch", error);
                if (QString e = atLeast("the search", form->listedCount(), 10); !e.isEmpty())
                    return e;
                click(desk, form, "btde", error);
                if (error.isEmpty() && form->listedCount() != 9)
                    error = QStringLiteral("after deleting one of 10: %1 listed").arg(form->listedCount());
                exportListing(desk, form, "btexou", error);
                click(desk, form, "btoptout", error);
                return error;
            } },
        { "PhraseLibrary",
            [](RelayDesk& desk) {
                QString error;
                desk.hub->showFeature(Feature::Phrases);
                auto* form = desk.hub->find<TForm5>();
                if (QString e = step(desk, "showing"); !e.isEmpty())
                    return e;
                choose(form->tree(), group(form->tree(), 1));
                if (QString e = step(desk, "choosing a group"); !e.isEmpty())
                    return e;
                if (QString e = atLeast("the group's phrases", form->phrases()->count(), 5); !e.isEmpty())
                    return e;
                form->addPhrase();
                QWidget* add = form->findChild<TForm10*>();
                control<QPlainTextEdit>(add, "DBMemo1", error)->setPlainText(QStringLiteral("new"));
                click(desk, add, "btadd", error);
                click(desk, add, "LbSpeedButton1", error);
                if (QString e = atLeast("after adding", form->phrases()->count(), 6); !e.isEmpty())
                    return e;
                form->tree()->AddChildNode(QStringLiteral("Q"), group(form->tree(), 1));
                if (QString e = step(desk, "adding a group"); !e.isEmpty())
                    return e;
                form->tree()->RenameNode(QStringLiteral("P2"), group(form->tree(), 1));
                if (QString e = step(desk, "renaming a group"); !e.isEmpty())
                    return e;
                form->deletePhrase();
                if (QString e = step(desk, "deleting a phrase"); !e.isEmpty())
                    return e;
                control<QLineEdit>(form, "keystr", error)->setText(QStringLiteral("p1"));
                form->search();
                if (QString e = step(desk, "searching"); !e.isEmpty())
                    return e;
                return error.isEmpty() ? atLeast("the search", form->phrases()->count(), 1) : error;
            } },
        { "OptOutList",
            [](RelayDesk& desk) {
                QString error;
                desk.hub->showFeature(Feature::OptOut);
                QWidget* page = desk.hub->window(Feature::OptOut);
                if (QString e = step(desk, "showing"); !e.isEmpty())
                    return e;
                control<QLineEdit>(page, "addmob", error)->setText(QStringLiteral("13700000001,13700000002"));
                click(desk, page, "btadd", error);
                control<QLineEdit>(page, "keystr", error)->setText(QStringLiteral("137"));
                click(desk, page, "btsch", error);
                auto* model = page->findChild<RecordGridModel*>();
                if (!model)
                    return QStringLiteral("no listing");
                if (QString e = atLeast("the added numbers", model->count(), 2); !e.isEmpty())
                    return e;
                model->setChosen(0, true);
                click(desk, page, "btde", error);
                control<QLineEdit>(page, "words", error)->setText(QStringLiteral("TD,退订"));
                click(desk, page, "btwords", error);
                return error;
            } },
        { "Statistics",
            [](RelayDesk& desk) {
                auto* page = qobject_cast<stats::StatsPage*>(desk.hub->window(QStringLiteral("stats")));
                if (!page)
                    return QStringLiteral("no statistics page");
                desk.hub->showFeature(page);
                if (QString e = step(desk, "showing"); !e.isEmpty())
                    return e;
                page->setPeriod(QDate(2026, 1, 1), QDate(2026, 1, 10), stats::Bucket::Day);
                page->query();
                if (QString e = step(desk, "a period by day"); !e.isEmpty())
                    return e;
                page->setPeriod(QDate(2025, 10, 1), QDate(2026, 1, 10), stats::Bucket::Month);
                page->query();
                if (QString e = step(desk, "a period by month"); !e.isEmpty())
                    return e;
                page->computeRates();
                return step(desk, "the reply rates");
            } },
        { "Maintenance",
            [](RelayDesk& desk) {
                desk.hub->showFeature(Feature::Maintenance);
                auto* form = desk.hub->find<TForm7>();
                if (QString e = step(desk, "showing"); !e.isEmpty())
                    return e;
                for (const char* node : { "余额查询", "备份数据" }) {
                    QTreeWidget* tv1 = form->findChild<QTreeWidget*>(QStringLiteral("tv1"));
                    tv1->setCurrentItem(form->node(QString::fromUtf8(node)));
                    emit tv1->itemClicked(form->node(QString::fromUtf8(node)), 0);
                    if (QString e = step(desk, node); !e.isEmpty())
                        return e;
                }
                return QString();
            } },
        { "VoiceAndCallBackRecords",
            [](RelayDesk& desk) {
                desk.hub->showFeature(Feature::Voice);
                auto* form = desk.hub->find<TForm12>();
                form->showPage(TForm12::Page::Records);
                if (QString e = step(desk, "the records page"); !e.isEmpty())
                    return e;
                QString error;
                click(desk, form, "btquery", error);
                if (QString e = atLeast("the voice records", form->recordsModel()->count(), 5); !e.isEmpty())
                    return e;
                desk.hub->openProgress(ProgressKind::Voice, QStringLiteral("T1"), 2);
                if (QString e = step(desk, "the call progress"); !e.isEmpty())
                    return e;
                form->showPage(TForm12::Page::Call);
                return error.isEmpty() ? step(desk, "the call-back page") : error;
            } },
        { "FaxRecords",
            [](RelayDesk& desk) {
                desk.hub->showFeature(Feature::Fax);
                auto* form = desk.hub->find<Tf_fax>();
                form->showPage(Tf_fax::Page::Records);
                if (QString e = step(desk, "the records page"); !e.isEmpty())
                    return e;
                QString error;
                click(desk, form, "btquery", error);
                if (QString e = atLeast("the fax records", form->recordsModel()->count(), 5); !e.isEmpty())
                    return e;
                desk.hub->openProgress(ProgressKind::Fax, QStringLiteral("T1"), 1);
                return error.isEmpty() ? step(desk, "the fax progress") : error;
            } },
        { "MmsRecords",
            [](RelayDesk& desk) {
                desk.hub->showFeature(Feature::Mms);
                auto* form = desk.hub->find<TForm14>();
                form->showRecords();
                form->listRecords();
                if (QString e = step(desk, "listing"); !e.isEmpty())
                    return e;
                return atLeast("the MMS records", form->records()->count(), 5);
            } },
    };
}

} // namespace tandrel::test
