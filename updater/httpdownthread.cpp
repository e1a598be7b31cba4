#include "updater/httpdownthread.h"

#include "common/http.h"
#include "updater/fetchtext.h"
#include "updater/integrity.h"
#include "updater/texts.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tandrel::updater {
namespace {

// "bytes FIRST-LAST/TOTAL" or "bytes */TOTAL".
bool parseContentRange(const QByteArray& value, qint64& first, qint64& total)
{
    static const QRegularExpression pattern(
        QStringLiteral("^bytes\\s+(?:(\\d+)-\\d+|\\*)/(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(value.trimmed()));
    if (!m.hasMatch())
        return false;
    bool ok = false;
    total = m.captured(2).toLongLong(&ok);
    if (!ok)
        return false;
    first = m.captured(1).isEmpty() ? -1 : m.captured(1).toLongLong(&ok);
    return ok;
}

} // namespace

TdownloadHttp::TdownloadHttp(int row, const QString& localBase, const QString& url, const QString& sha256, Clock& clock,
    DownloadSettings settings, QObject* parent)
    : QObject(parent)
    , m_row(row)
    , m_localBase(localBase)
    , m_url(url)
    , m_sha256(sha256)
    , m_clock(clock)
    , m_settings(settings)
{ }

TdownloadHttp::~TdownloadHttp() = default;

void TdownloadHttp::Execute()
{
    for (int i = 0; i < m_settings.attempts && !m_stop; ++i) {
        attempt();
        if (m_stop || m_success)
            break;
    }
    if (m_success)
        emit markDone(m_row);
    else
        emit markFailed(m_row, m_lastError);
}

void TdownloadHttp::attempt()
{
    m_total = -100;
    m_status = 0;
    m_judged = false;
    m_decision = Decision::Fail;
    m_blocksShown = 0;
    m_contentRange.clear();
    m_writeFailed = false;
    // The rest of a partial download: the answer starts at its size.
    const QFileInfo partial(m_localBase + QStringLiteral(".tmp"));
    m_rangeFrom = partial.exists() ? partial.size() : 0;
    HttpOptions options = requestOptions();
    options.rangeFrom = m_rangeFrom;
    // A large receive buffer: few reads (and pauses) per file; the progress still counts in blocks.
    options.receiveBuffer = m_settings.receiveBuffer;
    PostDetails details;
    details.userAgent = QByteArrayLiteral("http-get");
    HttpStream stream;
    stream.head = [this](const HttpResponse& head) {
        judge(head);
        return m_decision == Decision::Receive; // nothing (more) to read ends the transfer
    };
    stream.body = [this](const char* data, qint64 size) { return ReceiveChunk(data, size); };
    stream.stopped = [this] { return m_stop.load(); };
    // How the exchange ended shows in what was judged and received.
    const HttpResponse answer = httpExchange(m_url, nullptr, details, options, &stream);
    if (answer.notStarted) {
        m_lastError = texts::errorInternetOpen;
    } else {
        if (!m_judged)
            judge(answer); // an answer without a body: an empty file, a range past the end, or no answer
        if (m_decision == Decision::Receive) {
            m_success = m_received == m_total;
            reportProgress(0); // the cells show where the file stands, short last read included
            if (!m_success && !m_stop)
                m_lastError = m_writeFailed ? texts::errorWrite : texts::errorRead; // stored short, or ended early
        }
        m_file.close();
        if (m_file.error() != QFileDevice::NoError && m_decision == Decision::Receive && !m_writeFailed) {
            m_writeFailed = true;
            m_success = false;
            m_lastError = texts::errorWrite;
        }
        if (m_success && !verifyDigest())
            m_success = false;
    }
}

bool TdownloadHttp::QuerySize(const HttpResponse& head)
{
    m_status = head.status;
    m_contentRange = head.contentRange;
    const qint64 length = head.contentLength;
    qint64 first = 0, total = -1;
    bool ok = false;
    if (m_status == 200) {
        ok = length >= 0;
        total = qint64(length);
        m_answerStart = 0;
    } else if (m_status == 206) {
        ok = parseContentRange(m_contentRange, first, total) && first >= 0;
        m_answerStart = first;
    } else if (m_status == 416 && m_rangeFrom > 0) {
        // Nothing left after the partial file: the length is in the Content-Range.
        ok = parseContentRange(m_contentRange, first, total);
        m_answerStart = total;
    }
    if (!ok) {
        m_lastError = texts::errorQueryInfo;
        m_total = -100;
        return false;
    }
    m_total = total;
    return true;
}

void TdownloadHttp::judge(const HttpResponse& head)
{
    m_judged = true;
    if (!QuerySize(head)) {
        m_decision = Decision::Fail;
        return;
    }
    if (!m_addedToMax) {
        m_addedToMax = true;
        // Every file counts at least one block, and a last part block counts whole, so that the bar
        // reaches its maximum when every file is complete.
        emit addToProgressMax(m_row, qMax<qint64>(1, (m_total + m_settings.blockSize - 1) / m_settings.blockSize));
    }
    m_decision = BeginReceive();
}

TdownloadHttp::Decision TdownloadHttp::BeginReceive()
{
    m_success = false;
    m_received = 0;
    const QString partial = m_localBase + QStringLiteral(".tmp");
    const QString complete = m_localBase + QStringLiteral(".ok");
    m_file.setFileName(partial);
    if (QFileInfo::exists(partial)) {
        m_received = QFileInfo(partial).size();
        if (m_received == m_total) {
            m_success = true;
            reportProgress(m_total / m_settings.blockSize);
            return Decision::Complete;
        }
        if (m_status == 206 && m_answerStart == m_received && m_file.open(QIODevice::Append | QIODevice::Unbuffered)) {
            reportProgress(m_received / m_settings.blockSize);
            return Decision::Receive;
        }
        if (m_status == 200 && m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            // The server sent the whole file instead of the rest: start it over.
            m_received = 0;
            reportProgress(0);
            return Decision::Receive;
        }
        if (m_status == 206)
            m_file.resize(0); // another range than asked for: the next attempt starts over
        m_lastError = texts::errorQueryInfo;
        return Decision::Fail;
    }
    if (QFileInfo::exists(complete)) {
        m_received = QFileInfo(complete).size();
        m_success = true;
        reportProgress(m_total / m_settings.blockSize);
        return Decision::Complete;
    }
    if (m_answerStart != 0 || !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_lastError = texts::errorQueryInfo;
        return Decision::Fail;
    }
    return Decision::Receive;
}

bool TdownloadHttp::ReceiveChunk(const char* data, qint64 size)
{
    if (m_stop)
        return false;
    if (m_file.write(data, size) != size) {
        // A full disk, a file-size limit, a failing device: the attempt ends here.
        m_writeFailed = true;
        return false;
    }
    m_received += size;
    const qint64 blocks = m_received / m_settings.blockSize - m_blocksShown;
    if (blocks > 0)
        reportProgress(blocks);
    if (m_settings.readPauseMs > 0)
        m_clock.sleepMs(m_settings.readPauseMs);
    return !m_stop;
}

bool TdownloadHttp::verifyDigest()
{
    if (m_sha256.isEmpty())
        return true;
    const QString partial = m_localBase + QStringLiteral(".tmp");
    const QString file = QFileInfo::exists(partial) ? partial : m_localBase + QStringLiteral(".ok");
    if (sha256OfFile(file) == m_sha256)
        return true;
    // Not what the list promised: gone, so that the next attempt (or run) fetches it afresh.
    QFile::remove(file);
    m_lastError = texts::errorDigest;
    return false;
}

void TdownloadHttp::reportProgress(qint64 increment)
{
    m_blocksShown += increment;
    emit showProgress(m_row, m_total, m_received, increment);
}

} // namespace tandrel::updater
