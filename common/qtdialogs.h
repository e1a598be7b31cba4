#pragma once
// The dialog seam's real implementation: Qt message boxes and file dialogs.
#include "common/dialogs.h"

class QApplication;

namespace tandrel {

// Chinese dates and numbers, and Qt's own texts in Chinese where the system has them.
void useChineseInterface(QApplication& app);

class QtDialogs : public Dialogs {
public:
    Answer message(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
    QString openFile(const QString& caption, const QString& filter, const QString& startFolder) override;
    QString saveFile(const QString& caption, const QString& filter, const QString& startFolder,
        const QString& suggestedName) override;
};

} // namespace tandrel
