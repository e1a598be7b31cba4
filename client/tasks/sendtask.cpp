/*
 * Shared helpers for fax and voice task submissions. They turn a typed number list into one
 * comma-separated string, read an upload file with a message for the user on failure, build the
 * SOAP endpoint, throttle upload progress onto the job's receiver, and take a task's cost off the
 * balance. ChargedRequest ties a spool intent to one charged request. Its constructor writes the
 * intent, the first settle() replaces it with the final row or with none, and the destructor
 * abandons an intent that was never settled.
 */
#include "client/tasks/sendtask.h"

#include "client/store/database.h"
#include "common/logging.h"
#include "common/text.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace tandrel {

QString numberString(const QString& listText)
{
    QString s = listText;
    // Example: "138 1\r\n139" becomes "1381,139".
    s.replace(QLatin1Char('\n'), QLatin1Char(','));
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('\r'));
    return s;
}

bool readUpload(const QString& path, QByteArray* bytes, QString* message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *message = QStringLiteral("无法读取文件：") + QFileInfo(path).fileName() + QStringLiteral("\r\n")
            + file.errorString();
        return false;
    }
    *bytes = file.readAll();
    // Opening can succeed and the read still fail partway, so the error is checked again after
    // readAll.
    if (file.error() != QFileDevice::NoError) {
        *message = QStringLiteral("无法读取文件：") + QFileInfo(path).fileName() + QStringLiteral("\r\n")
            + file.errorString();
        return false;
    }
    return true;
}

SoapEndpoint taskEndpoint(const QString& serviceUrl, const QString& ns, const HttpOptions& http)
{
    SoapEndpoint endpoint;
    endpoint.url = trimmed(serviceUrl);
    // An empty ns leaves the namespace SoapEndpoint starts with.
    if (!ns.isEmpty())
        endpoint.ns = ns;
    endpoint.http = http;
    return endpoint;
}

UploadProgress postedUploadProgress(const Job& job, std::function<void(qint64 sent, qint64 total)> show)
{
    // Shared, so every copy of the returned callable sees the same last reported count; -1 makes
    // the first call always report.
    auto last = std::make_shared<qint64>(-1);
    // The callable holds job by reference, so it must not be called once job is gone.
    return [&job, show = std::move(show), last](qint64 sent, qint64 total) {
        // Example: total 10000 gives step 50, so a report goes out once sent is 50 past the last
        // one, and always at completion; a total under 200 gives step 1.
        const qint64 step = std::max<qint64>(1, total / 200);
        if (sent == total || *last < 0 || sent - *last >= step) {
            *last = sent;
            // show runs through job.post, not on the uploading thread, with sent and total copied.
            job.post([show, sent, total] { show(sent, total); });
        }
        // Returning false tells the uploader to abandon the call once a stop is requested.
        return !job.stopRequested();
    };
}

QString unrecordedTaskMessage(const QString& taskNumber)
{
    return QStringLiteral("任务已提交，但本地记录保存失败。任务号：") + taskNumber
        + QStringLiteral("\r\n请记下任务号，以便查询发送进度。");
}

QString unknownOutcomeTag()
{
    return QStringLiteral("结果未知");
}

ChargedRequest::ChargedRequest(Database& database, SpoolEntry unknownRow)
    : m_database(database)
    , m_unknownRow(std::move(unknownRow))
{
    QString error;
    // Failure still constructs the object: m_intent stays empty, and m_noRoom tells whether the
    // disk was the cause.
    m_intent = Spool(m_database).openIntent(m_unknownRow, &error, &m_noRoom);
    if (m_intent.isEmpty())
        qCWarning(lcStore) << "a charged request could not be announced in the spool:" << error;
}

ChargedRequest::~ChargedRequest()
{
    // An intent left unsettled is abandoned, so its unknown-outcome row is kept at the next move.
    if (!m_intent.isEmpty())
        Spool(m_database).abandonIntent(m_intent);
}

bool ChargedRequest::settle(const std::optional<SpoolEntry>& row, QString* error)
{
    // Only the first call acts; a repeat returns true even if the first failed.
    if (m_settled)
        return true;
    m_settled = true;
    QString why;
    Spool::Kept kept = Spool::Kept::Stored;
    // With an intent, the spool settles it; without one, a given row is kept directly; with
    // neither, kept stays Stored and the result is true.
    if (!m_intent.isEmpty()) {
        kept = Spool::settle(m_database, m_intent, row, &why);
        m_intent.clear();
        if (kept == Spool::Kept::Spooled)
            Spool::moveIn(m_database); // a database that refuses takes the row at a later move
    } else if (row) {
        kept = Spool::keep(m_database, { *row }, true, &why);
    }
    if (kept == Spool::Kept::Lost && error)
        *error = why;
    return kept != Spool::Kept::Lost;
}

void chargeTask(AccountState& account, double cost)
{
    // The new balance is the old one minus cost, stored in the form shortDecimal gives it.
    account.set(AccountState::Money, AccountState::shortDecimal(account.decimal(AccountState::Money) - cost));
}

} // namespace tandrel
