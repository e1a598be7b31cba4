/*
 * Helpers for the fax window and the submit job, from checking a task before it is sent to
 * recording and listing it afterwards and saving its number list. None keeps state: each works
 * only from its arguments and the database or file passed in.
 */
#include "client/fax/faxtask.h"
#include "client/fax/faxfeature.h"

#include "client/core/accountstate.h"
#include "client/numbers/numberlist.h"
#include "client/store/database.h"
#include "client/store/spool.h"
#include "client/store/sql.h"
#include "common/logging.h"
#include "common/text.h"

#include <QSaveFile>

namespace tandrel {

QString estimatedFaxCost(int count, double price)
{
    // For example, 4 numbers at 0.25 give 1.0, which shortDecimal then formats.
    return AccountState::shortDecimal(count * price);
}

FaxCheck checkFax(const QString& listText, int count, const QString& cost, double balance, const QString& documentPath)
{
    if (listText.isEmpty() && count <= 0)
        return { QStringLiteral("接收传真号码为空。"), FaxCheck::Focus::List };
    bool ok = false;
    // A cost that does not parse skips the balance check instead of failing it: "12.5" against a
    // balance of 12 fails, while "abc" passes.
    const double estimated = trimmed(cost).toDouble(&ok);
    if (ok && estimated > balance)
        return { QStringLiteral("您余额不足以本次操作,为了不影响您的工作请充值或减少发送量。再重新发送。") };
    if (documentPath.isEmpty())
        return { QStringLiteral("请先选择文件。支持Word、excel、PDF、图片、PPT"), FaxCheck::Focus::Document };
    return {};
}

QString faxNumberString(const QString& listText)
{
    return numberString(trimmed(listText));
}

QString faxStartNotice()
{
    return QStringLiteral("点[确定]开始发送。发送过程中请勿退出。");
}

FaxReply judgeFaxReply(const QString& reply)
{
    FaxReply out;
    // Length is judged on the trimmed text, so "F1234" (5 characters) is a task number; the codes
    // below use the raw reply, so " -01" with a space matches none and shows nothing.
    const QString task = trimmed(reply);
    if (task.size() > 3) {
        out.accepted = true;
        out.taskNumber = task;
        return out;
    }
    if (reply == QLatin1String("-01"))
        out.message = QStringLiteral("余额不足以本次操作,请重新登录再试");
    else if (reply == QLatin1String("-02"))
        out.message = QStringLiteral("很抱歉！您尚未开通传真服务，如需开通请与我们联系！祝您工作愉快！");
    else if (reply == QLatin1String("-03"))
        out.message = QStringLiteral("发送失败!密码验证失败，请重新登录 -03");
    else if (reply == QLatin1String("-09"))
        out.message = QStringLiteral("系统维护中..请稍侯再试！ -9");
    return out;
}

QString faxSentMessage()
{
    return QStringLiteral("传真发送成功！详细请查看 [传真记录]");
}

bool storeFaxTask(Database& database, const FaxRecord& record, QString* error, Clock& clock)
{
    // The task is charged: its record goes through the spool, so a locked or full database only
    // delays it.
    const bool ok = Spool::keep(database, { faxTaskEntry(record, QStringLiteral("成功"), clock.now()) }, true, error)
        != Spool::Kept::Lost;
    if (!ok)
        qCWarning(lcFax) << "fax task" << record.taskNumber << "was accepted but not recorded";
    return ok;
}

SpoolEntry faxTaskEntry(const FaxRecord& record, const QString& tag, const QDateTime& at)
{
    // Ten values in the order of the Faxlist spool insert; tmoney is always "0", and the number
    // string is cut to its first 50 characters but not trimmed.
    return { fax::TaskKind,
        { trimmed(record.uid), trimmed(record.taskNumber), trimmed(record.count), QStringLiteral("0"),
            record.numbers.left(50), trimmed(record.recipient), trimmed(record.title), trimmed(record.documentName),
            tag, sql::dateTimeText(at) } };
}

DatedListing faxRecords(const QString& uid, const QDate& from, const QDate& to)
{
    DatedListing listing;
    listing.statement
        = QStringLiteral(
              "select fid, snum, fcount, faxno, linkman, subject, faxfile, intime from faxlist where uid = ? and ")
        + sql::dateRange(QStringLiteral("intime")) + QStringLiteral(" order by fid desc");
    listing.values << trimmed(uid);
    sql::bindDateRange(listing.values, from, to);
    return listing;
}

QStringList faxRecordTitles()
{
    // These pair one for one with faxRecordFields; both leave out fid, the listing's first column.
    return { QStringLiteral("编号"), QStringLiteral("数量"), QStringLiteral("接收传真号"), QStringLiteral("收件人"),
        QStringLiteral("文档名"), QStringLiteral("传真文档"), QStringLiteral("时间") };
}

QStringList faxRecordFields()
{
    return { QStringLiteral("snum"), QStringLiteral("fcount"), QStringLiteral("faxno"), QStringLiteral("linkman"),
        QStringLiteral("subject"), QStringLiteral("faxfile"), QStringLiteral("intime") };
}

QStringList faxExportTitles()
{
    return { QStringLiteral("编号"), QStringLiteral("数量"), QStringLiteral("接收号码"), QStringLiteral("收件人"),
        QStringLiteral("文档名称"), QStringLiteral("传真文件"), QStringLiteral("时间") };
}

QString faxListFileName(const QDateTime& now)
{
    // The date is written with "-": a "/" would make folders of the proposed name.
    QString stamp = now.toString(QStringLiteral("yyyy-M-d H:mm:ss"));
    stamp.remove(QLatin1Char(':'));
    return QStringLiteral("待发传真号码") + stamp + QStringLiteral(".TXT");
}

bool saveFaxList(const QString& path, const QString& listText, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the path only on commit, so a failure
    // leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray bytes;
    // Each line is encoded as GBK and ended with CR LF, the last line included.
    for (const QString& line : listLines(listText))
        bytes += toGbk(line) + "\r\n";
    file.write(bytes);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace tandrel
