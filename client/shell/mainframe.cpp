/*
 * Window-free helpers for the main window: frame geometry for maximise, restore and title drags,
 * the online-service check, the chat program's command line, and the help and About texts. The
 * geometry functions only compute rectangles and leave applying them to the window. restoredFrame
 * relies on heldOnWorkArea to keep a remembered frame reachable.
 */
#include "client/shell/mainframe.h"
#include "client/service/reply.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtGlobal>

#include "common/http.h"
#include <sqlite3.h>
#include <zlib.h>

namespace tandrel {

// Only a frame exactly equal to the work area shrinks. Example: a work area at 0,0 of 1920 by 1040
// gives 800 by 600 centred on it, with its top-left at 560,220.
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
    // A frame that is invalid, larger than the work area or wholly off it is replaced rather than
    // moved.
    if (!normal.isValid() || normal.width() > workArea.width() || normal.height() > workArea.height()
        || !normal.intersects(workArea)) {
        // The size is capped by the work area, so a 1024 by 500 area gives 800 by 500.
        QRect small(0, 0, qMin(800, workArea.width()), qMin(600, workArea.height()));
        small.moveCenter(workArea.center());
        return small;
    }
    return QRect(heldOnWorkArea(normal.topLeft(), normal.size(), workArea), normal.size());
}

QRect restoredUnderPointer(const QRect& maximised, const QSize& normal, const QPoint& pointer)
{
    // A zero width counts as the middle. Example: maximised from x 0 at width 1920 with the
    // pointer at 960 gives 0.5, so a normal width of 800 puts the left edge at 560.
    const double along = maximised.width() > 0 ? double(pointer.x() - maximised.left()) / maximised.width() : 0.5;
    const int left = pointer.x() - qRound(along * normal.width());
    return QRect(QPoint(left, maximised.top()), normal);
}

QPoint heldOnWorkArea(const QPoint& wanted, const QSize& size, const QRect& workArea, int keep)
{
    keep = qMin(keep, size.width());
    // Example: for an area spanning x 0 to 1919, a width of 800 and keep 120, left is held between
    // -680 and 1800, which leaves 120 pixels on the area at either edge.
    const int left = qBound(workArea.left() - size.width() + keep, wanted.x(), workArea.right() + 1 - keep);
    // The top never goes above the work area; it may go down until a third of keep (40 for 120)
    // remains above the bottom, and qMax keeps the bound valid on a short area.
    const int top = qBound(workArea.top(), wanted.y(), qMax(workArea.top(), workArea.bottom() + 1 - keep / 3));
    return QPoint(left, top);
}

bool offersOnlineService(const QString& agentcode)
{
    // The code is lower-cased first, so any capitalisation matches.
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
    // Because both values are encoded, the split cannot give either of them extra arguments.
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
    // The guide beside the program is returned without checking that it exists.
    if (QFileInfo::exists(chm))
        return chm;
    return QDir(programFolder).absoluteFilePath(QStringLiteral("help/index.html"));
}

QString helpNotOpenedText(const QString& document)
{
    return QStringLiteral("没有找到打开帮助的程序（如浏览器）。\n用户指南在：\n") + QDir::toNativeSeparators(document);
}

QList<LibraryNotice> libraryNotices()
{
    // Versions come from the linked libraries where they expose one; the others stay empty.
    QList<LibraryNotice> all {
        { QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QStringLiteral("LGPL-3.0") },
        { QStringLiteral("libcurl"), httpLibraryVersion(), QStringLiteral("curl License (MIT/X)") },
        { QStringLiteral("SQLite"), QString::fromLatin1(sqlite3_libversion()), QStringLiteral("Public Domain") },
        { QStringLiteral("OpenSSL"), QString(), QStringLiteral("Apache-2.0") },
        { QStringLiteral("zlib"), QString::fromLatin1(zlibVersion()), QStringLiteral("zlib License") },
        { QStringLiteral("pugixml"), QString(), QStringLiteral("MIT") },
        { QStringLiteral("libxlsxwriter"), QString(), QStringLiteral("BSD-2-Clause") },
        { QStringLiteral("libzip"), QString(), QStringLiteral("BSD-3-Clause") },
        { QStringLiteral("FreeXL"), QString(), QStringLiteral("MPL-1.1 / GPL-2.0+ / LGPL-2.1+") },
        { QStringLiteral("libpq (PostgreSQL)"), QString(), QStringLiteral("PostgreSQL License") },
    };
#ifdef TANDREL_HAVE_KEYCHAIN
    all.append({ QStringLiteral("QtKeychain"), QString(), QStringLiteral("BSD-3-Clause") });
#endif
    return all;
}

QString aboutText()
{
    QString text = QStringLiteral("Tandrel\n版本 ") + QStringLiteral(TANDREL_VERSION) + QStringLiteral("\n构建 ")
        + QStringLiteral(TANDREL_BUILD) + QStringLiteral("\n\n使用的程序库及其许可证：\n");
    for (const LibraryNotice& library : libraryNotices()) {
        text += QStringLiteral("  ") + library.name;
        // An empty version is left out of the line.
        if (!library.version.isEmpty())
            text += QLatin1Char(' ') + library.version;
        text += QStringLiteral(" — ") + library.licence + QLatin1Char('\n');
    }
    return text;
}

} // namespace tandrel
