#include "client/core/spoolmover.h"

#include "client/store/database.h"
#include "common/clock.h"
#include "common/dialogs.h"
#include "common/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

namespace tandrel {

SpoolMover::SpoolMover(Database& database, BackgroundJobs& jobs, Clock& clock, Dialogs& dialogs)
    : m_database(database)
    , m_jobs(jobs)
    , m_clock(clock)
    , m_dialogs(dialogs)
{
    connect(&m_timer, &QTimer::timeout, this, &SpoolMover::check);
}

QString SpoolMover::failingNotice()
{
    return QStringLiteral("数据库暂时无法写入，记录已暂存，正在自动重试写入。");
}

QString SpoolMover::recoveredNotice()
{
    return QStringLiteral("暂存的记录已写入数据库。");
}

QString SpoolMover::damagedMessage(const QString& damagedFile)
{
    return QStringLiteral("记录暂存文件中有损坏的部分，已跳过，其余记录均已保留。损坏的内容另存于：") + damagedFile;
}

void SpoolMover::start(int tickMs)
{
    // Damage set aside before this run was told then.
    m_damagedSize = QFileInfo(Spool(m_database).damagedPath()).size();
    m_next = QDateTime();
    check();
    m_timer.start(tickMs);
}

void SpoolMover::check()
{
    if (m_database.isServer()) {
        // A statement elsewhere found the server gone: the windows hear it now, not at the next probe.
        if (m_reachable && m_database.serverUnreachable())
            setReachable(false);
        probeServer();
        if (!m_reachable)
            return; // the probe that finds it back moves the spool
    }
    if (m_move.running())
        return;
    tellDamage(); // what a send or a fetch found meanwhile
    const Spool spool(m_database);
    if (!spool.mayHoldEntries()) {
        // Emptied (by this mover or by a send or a fetch): the store takes rows.
        m_refusals = 0;
        m_next = QDateTime();
        if (m_told)
            setNotice(recoveredNotice());
        m_told = false;
        return;
    }
    // A batch out: its job moves the spool once the answer is kept.
    if ((m_next.isValid() && m_clock.now() < m_next) || spool.hasOpenIntents())
        return;
    Database* database = &m_database;
    m_move = m_jobs.run<Spool::Moved>(
        this,
        [database](Job&) {
            ThreadConnection connection(*database);
            return Spool::moveIn(*database);
        },
        [this](const Spool::Moved& result) { moved(result); });
}

void SpoolMover::moved(const Spool::Moved& result)
{
    tellDamage();
    if (result.ok) {
        if (result.moved > 0)
            qCInfo(lcStore) << result.moved << "spooled rows moved into" << m_database.file();
        m_refusals = 0;
        m_next = QDateTime();
        if (m_told && result.waiting == 0)
            setNotice(recoveredNotice());
        m_told = false;
        return;
    }
    ++m_refusals;
    const qint64 wait = qMin<qint64>(qint64(kFirstRetryMs) << qMin(m_refusals - 1, 16), kLongestRetryMs);
    m_next = m_clock.now().addMSecs(wait);
    if (m_refusals >= kTellAfter && !m_told) {
        m_told = true;
        qCWarning(lcStore) << "the database keeps refusing the spooled rows:" << result.error;
        setNotice(failingNotice());
    }
}

void SpoolMover::probeServer()
{
    if (m_probe.running())
        return;
    const QDateTime now = m_clock.now();
    if (m_nextProbe.isValid() && now < m_nextProbe)
        return;
    m_nextProbe = now.addMSecs(m_reachable ? kProbeMs : kTickMs);
    Database* database = &m_database;
    m_probe = m_jobs.run<bool>(
        this,
        [database](Job&) {
            ThreadConnection connection(*database);
            QSqlDatabase db = connection.connection();
            if (!db.isOpen())
                return false;
            QSqlQuery q(db);
            // Any answer is the server's; only a lost connection says it is away.
            return q.exec(QStringLiteral("select 1")) || !database->connectionLost(db, q.lastError());
        },
        [this](const bool& reachable) {
            const bool back = reachable && !m_reachable;
            setReachable(reachable);
            if (back) {
                // What waited for the server goes in now, not after the refusals' back-off.
                m_refusals = 0;
                m_next = QDateTime();
                check();
            }
        });
}

void SpoolMover::setReachable(bool reachable)
{
    if (reachable == m_reachable)
        return;
    m_reachable = reachable;
    if (reachable)
        qCInfo(lcStore) << "the store's server answers again";
    else
        qCWarning(lcStore) << "the store's server cannot be reached; retrying";
    emit serverReachableChanged(reachable);
}

void SpoolMover::tellDamage()
{
    if (m_damagedSize < 0)
        return;
    const QString damaged = Spool(m_database).damagedPath();
    const qint64 size = QFileInfo(damaged).size();
    if (size <= m_damagedSize)
        return;
    m_damagedSize = size;
    m_dialogs.message(damagedMessage(QDir::toNativeSeparators(damaged)), QStringLiteral("提示"), Dialogs::Icon::Warning,
        Dialogs::Buttons::Ok);
}

void SpoolMover::setNotice(const QString& text)
{
    m_notice = text;
    emit noticeChanged(text);
}

} // namespace tandrel
