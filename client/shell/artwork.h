#pragma once
// The client's pictures, drawn at run time so that the program needs no files beside it: the
// shell's own buttons of the main window (each feature draws its own), its title-strip controls,
// the tray icon's frames and the built-in login background.
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

namespace tandrel {

// Bubble is the program's own picture, a message bubble.
enum class Artwork { Bubble, Maintenance, Help, Exit, Chat };

QIcon featureIcon(Artwork which, int size = 40);

enum class FrameButton { Minimise, Maximise, Restore, Close };
// Drawn in `colour` (the title strip's text colour).
QIcon frameButtonIcon(FrameButton which, int size = 18, const QColor& colour = QColor(255, 255, 255));

// The program's icon (every window, the message boxes, the tray) and one picture of it.
QIcon applicationIcon();
QPixmap applicationPicture(int size);

// The frames the tray icon cycles through; the first is the program's icon.
QList<QIcon> trayFrames();

// The login window's background when no picture is configured or it cannot be loaded, in the
// colours of `palette` (the title band in its selection colours, the rest as a window).
// `font` is the window's (the captions follow the desktop's font); the captions "账  号：" and
// "密  码：" stand level with the rows given, right-aligned before them.
QPixmap defaultLoginBackground(
    int width, int height, const QPalette& palette, const QFont& font, const QRect& uidRow, const QRect& pwdRow);

// The accent colour of the frame.
QColor accentColour();

} // namespace tandrel
