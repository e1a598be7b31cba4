#include "client/shell/mainframe.h"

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
    return QStringLiteral("咨询客服 ' ' http://") + webHost + QStringLiteral("/kf.asp?agentcode=") + agentcode
        + QStringLiteral("&uid=") + uid + QStringLiteral(" 558 455 0");
}

QStringList chatArguments(const QString& webHost, const QString& agentcode, const QString& uid)
{
    return QProcess::splitCommand(chatArgumentText(webHost, agentcode, uid));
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
