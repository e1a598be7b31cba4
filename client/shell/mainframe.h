#pragma once
// Decisions of the main window that need no window: its size toggle, the online-service button
// and the command line of the chat program.
#include <QRect>
#include <QString>
#include <QStringList>

namespace tandrel {

// Filling the work area toggles to 800 by 600 centred on it; any other frame fills it again.
QRect toggledFrame(const QRect& current, const QRect& workArea);

// The online-service button is offered for these agent codes only (case ignored).
bool offersOnlineService(const QString& agentcode);

// The chat program beside the client ("webs", "webs.exe" on Windows).
QString chatProgramPath(const QString& programFolder);

// The argument text handed to the chat program.
QString chatArgumentText(const QString& webHost, const QString& agentcode, const QString& uid);
// The same text cut into arguments as a command line would be.
QStringList chatArguments(const QString& webHost, const QString& agentcode, const QString& uid);

// What "帮助" opens: "help.chm" in the working folder when it is there, otherwise the user guide
// installed beside the program (help/index.html).
QString helpDocument(const QString& programFolder);

} // namespace tandrel
