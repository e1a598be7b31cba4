#pragma once
// Moves the rows waiting in the spool (a locked, full or failing database refused them) into the
// database as soon as it takes them again, without waiting for a restart, a send or a fetch. Owned
// by the application context; started by the start-up code once the database file is ready. A timer
// looks now and then: a look at an empty spool costs a file's size, and after a refused move the
// next one waits longer each time (the clock decides, so that tests drive it). A store that keeps
// refusing is told once, as a notice the send window shows, and told again when the rows are in;
// damaged entries the spool found and set aside are told once in a message box.
//
// With a server as the store it also watches the server: a probe job now and then (every tick
// while the server cannot be reached, the store's cool-down deciding how often a connection is
// really tried) says whether it answers. serverReachableChanged() tells the windows; when the
// server is back, what waits in the spool moves in at once.
#include "client/store/spool.h"
#include "common/backgroundjob.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

namespace tandrel {

class Clock;
class Database;
class Dialogs;

class SpoolMover : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kFirstRetryMs = 2000; // after the first refusal; doubled after each further one
    static constexpr int kLongestRetryMs = 60000;
    static constexpr int kTellAfter = 3; // refusals in a row before the user is told
    static constexpr int kProbeMs = 5000; // how often a server that answers is looked at

    SpoolMover(Database& database, BackgroundJobs& jobs, Clock& clock, Dialogs& dialogs);

    // Moves in what an earlier run left, then looks every tick.
    void start(int tickMs = kTickMs);
    // One look (the timer's): moves the spool in on a job of its own when rows wait and it is time.
    void check();
    bool moving() const { return m_move.running(); }
    // Whether the server answered the last probe (always true for a file).
    bool serverReachable() const { return m_reachable; }
    bool probing() const { return m_probe.running(); }

    // What the user is told about the store now (empty: nothing).
    const QString& notice() const { return m_notice; }

    // The store's own words for the failure go to the log; the window is told in its words.
    static QString failingNotice();
    static QString recoveredNotice();
    static QString damagedMessage(const QString& damagedFile);

signals:
    void noticeChanged(const QString& text);
    void serverReachableChanged(bool reachable);

private:
    void moved(const Spool::Moved& result);
    void tellDamage();
    void setNotice(const QString& text);
    void probeServer();
    void setReachable(bool reachable);

    Database& m_database;
    BackgroundJobs& m_jobs;
    Clock& m_clock;
    Dialogs& m_dialogs;
    QTimer m_timer;
    JobHandle m_move;
    JobHandle m_probe;
    bool m_reachable = true;
    QDateTime m_nextProbe; // invalid: at the next look
    int m_refusals = 0; // in a row
    QDateTime m_next; // no move before this (invalid: any time)
    bool m_told = false;
    QString m_notice;
    qint64 m_damagedSize = -1; // the size of the damaged entries' file as last told; -1: not started
};

} // namespace tandrel
