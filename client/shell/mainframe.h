#pragma once
// Decisions of the main window that need no window: its size toggle, the online-service button
// and the command line of the chat program.
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace tandrel {

// Filling the work area toggles to 800 by 600 centred on it; any other frame fills it again.
QRect toggledFrame(const QRect& current, const QRect& workArea);

// The frame a maximised window goes back to: the normal frame it had, kept on the work area, or
// 800 by 600 centred when it never had one (or it no longer fits any screen part).
QRect restoredFrame(const QRect& normal, const QRect& workArea);

// A maximised window dragged by its title: the normal frame, placed so that the pointer keeps its
// place along the title (as a fraction of the width) and its height in it.
QRect restoredUnderPointer(const QRect& maximised, const QSize& normal, const QPoint& pointer);

// Where a moved window may stand: its title strip stays below the work area's top edge and at
// least `keep` pixels of it stay on the work area, so it can always be taken again.
QPoint heldOnWorkArea(const QPoint& wanted, const QSize& size, const QRect& workArea, int keep = 120);

// The online-service button is offered for these agent codes only (case ignored).
bool offersOnlineService(const QString& agentcode);

// The chat program beside the client ("webs", "webs.exe" on Windows).
QString chatProgramPath(const QString& programFolder);

// The argument text handed to the chat program.
QString chatArgumentText(const QString& webHost, const QString& agentcode, const QString& uid);
// The same text cut into arguments as a command line would be.
QStringList chatArguments(const QString& webHost, const QString& agentcode, const QString& uid);

// The main window's status line while the store's server cannot be reached; empty when it can.
QString storeStatusLine(bool serverReachable);

// The text of the box shown when the guide cannot be opened (no program for it on this desktop):
// where the guide is, so that the user can open it by hand.
QString helpNotOpenedText(const QString& document);

// One library the program is built on, as the About box lists it.
struct LibraryNotice {
    QString name;
    QString version; // empty where the library does not tell
    QString licence;
};
QList<LibraryNotice> libraryNotices();
// The About box's text: program name, version, build and the libraries with their licences.
QString aboutText();

// What "帮助" opens: "help.chm" in the working folder when it is there, otherwise the user guide
// installed beside the program (help/index.html).
QString helpDocument(const QString& programFolder);

} // namespace tandrel
