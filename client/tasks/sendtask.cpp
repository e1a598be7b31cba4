#include "client/tasks/sendtask.h"

#include "common/text.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace tandrel {

QString numberString(const QString& listText)
{
    QString s = listText;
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
    if (!ns.isEmpty())
        endpoint.ns = ns;
    endpoint.http = http;
    return endpoint;
}

UploadProgress postedUploadProgress(const Job& job, std::function<void(qint64 sent, qint64 total)> show)
{
    auto last = std::make_shared<qint64>(-1);
    return [&job, show = std::move(show), last](qint64 sent, qint64 total) {
        const qint64 step = std::max<qint64>(1, total / 200);
        if (sent == total || *last < 0 || sent - *last >= step) {
            *last = sent;
            job.post([show, sent, total] { show(sent, total); });
        }
        return !job.stopRequested();
    };
}

QString unrecordedTaskMessage(const QString& taskNumber)
{
    return QStringLiteral("任务已提交，但本地记录保存失败。任务号：") + taskNumber
        + QStringLiteral("\r\n请记下任务号，以便查询发送进度。");
}

void chargeTask(AccountState& account, double cost)
{
    account.set(AccountState::Money, AccountState::shortDecimal(account.decimal(AccountState::Money) - cost));
}

} // namespace tandrel
