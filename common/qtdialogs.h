#pragma once
// The dialog seam's real implementation: Qt message boxes and file dialogs.
#include "common/dialogs.h"

class QApplication;
class QWidget;

namespace tandrel {

// Chinese dates and numbers, and Qt's own texts in Chinese where the system has them.
void useChineseInterface(QApplication& app);

// Every box opens centred over the window it belongs to: the window in front of the program (a
// modal one first), else the one last active, else the one shown; with no window at all, over the
// middle of the screen.
class QtDialogs : public Dialogs {
public:
    // Made once the application is: from then on it follows which window is active.
    QtDialogs();

    Answer message(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
    Answer messageOnce(
        const QString& text, const QString& caption, Icon icon, Buttons buttons, bool& dontAskAgain) override;
    QString openFile(const QString& caption, const QString& filter, const QString& startFolder) override;
    QString saveFile(const QString& caption, const QString& filter, const QString& startFolder,
        const QString& suggestedName) override;

    // The window a box shown now belongs to; null when the program shows none.
    static QWidget* owner();

private:
    Answer show(const QString& text, const QString& caption, Icon icon, Buttons buttons, bool* dontAskAgain);
};

// Moves a window so that it stands centred over `owner` (over the middle of the screen without
// one), kept inside that screen's work area.
void centreWindowOver(QWidget* window, const QWidget* owner);

} // namespace tandrel
