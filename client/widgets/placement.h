#pragma once
// Where a secondary window opens: centred over the window it belongs to (the import and progress
// windows over the main window, the registration over the login window), kept on that screen's
// work area.
class QWidget;

namespace tandrel {

void centreOver(QWidget* window, const QWidget* owner);

} // namespace tandrel
