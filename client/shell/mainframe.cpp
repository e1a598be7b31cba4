#include "client/shell/mainframe.h"
#include "client/service/reply.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace tandrel {

QRect toggledFrame(const QRect& current, const QRect& workArea)
{
    if (current != workArea)
        return workArea;
    QRect small(0, 0, 800, 600);
    small.moveCenter(workArea.center());
    return small;
}

QRect restoredFrame(const QRect& normal, const QRect& workArea)
{
    if (!normal.isValid() || normal.width() > workArea.width() || normal.height() > workArea.height()
        || !normal.intersects(workArea)) {
        QRect small(0, 0, qMin(800, workArea.width()), qMin(600, workArea.height()));
        small.moveCenter(workArea.center());
        return small;
    }
    return QRect(heldOnWorkArea(normal.topLeft(), normal.size(), workArea), normal.size());
}

QRect restoredUnderPointer(const QRect& maximised, const QSize& normal, const QPoint& pointer)
{
    const double along = maximised.width() > 0 ? double(pointer.x() - maximised.left()) / maximised.width() : 0.5;
    const int left = pointer.x() - qRound(along * normal.width());
    return QRect(QPoint(left, maximised.top()), normal);
}

QPoint heldOnWorkArea(const QPoint& wanted, const QSize& size, const QRect& workArea, int keep)
{
    keep = qMin(keep, size.width());
    const int left = qBound(workArea.left() - size.width() + keep, wanted.x(), workArea.right() + 1 - keep);
    const int top = qBound(workArea.top(), wanted.y(), qMax(workArea.top(), workArea.bottom() + 1 - keep / 3));
    return QPoint(left, top);
}

bool offersOnlineService(const QString& agentcode)
{
    const QString code = agentcode.toLower();
    return code == QLatin1String("pelto") || code == QLatin1String("mirvo");
}

QString chatProgramPath(const QString& programFolder)
{
#ifdef Q_OS_WIN
    return QDir(programFolder).filePath(QStringLiteral("webs.exe"));
#else
    return QDir(programFolder).filePath(QStringLiteral("webs"));
#endif
}

QString chatArgumentText(const QString& webHost, const QString& agentcode, const QString& uid)
{
    // The agent code comes from the service and the login name from the user: encoded, neither can
    // end the address or add an argument (a space, a quote) or another field ("&") to it.
    return QStringLiteral("咨询客服 ' ' http://") + webHost + QStringLiteral("/kf.asp?agentcode=")
        + queryValue(agentcode.trimmed()) + QStringLiteral("&uid=") + queryValue(uid.trimmed())
        + QStringLiteral(" 558 455 0");
}

QStringList chatArguments(const QString& webHost, const QString& agentcode, const QString& uid)
{
    return QProcess::splitCommand(chatArgumentText(webHost, agentcode, uid));
}

QString storeStatusLine(bool serverReachable)
{
    return serverReachable ? QString() : QStringLiteral("数据库服务器无法连接，正在重试…");
}

QString helpDocument(const QString& programFolder)
{
    // No folder in the name: the help file is looked up in the working folder.
    const QString chm = QDir::current().absoluteFilePath(QStringLiteral("help.chm"));
    if (QFileInfo::exists(chm))
        return chm;
    return QDir(programFolder).absoluteFilePath(QStringLiteral("help/index.html"));
}

} // namespace tandrel
