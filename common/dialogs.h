#pragma once
// Every message box, question and file dialog of the client goes through this interface. The
// program installs the Qt implementation; tests install a recording one that answers from a script
// and keeps every text shown.
#include <QString>

namespace tandrel {

class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Dialogs() = default;

    virtual Answer message(
        const QString& text, const QString& caption, Icon icon = Icon::Information, Buttons buttons = Buttons::Ok)
        = 0;
    // An empty result means the user cancelled.
    virtual QString openFile(const QString& caption, const QString& filter, const QString& startFolder) = 0;
    virtual QString saveFile(const QString& caption, const QString& filter, const QString& startFolder,
        const QString& suggestedName = QString())
        = 0;

    // A question with a "不再提示" box under it; `dontAskAgain` tells whether the user ticked it.
    virtual Answer messageOnce(
        const QString& text, const QString& caption, Icon icon, Buttons buttons, bool& dontAskAgain)
    {
        dontAskAgain = false;
        return message(text, caption, icon, buttons);
    }

    // The common case: an information box with the caption "提示".
    void info(const QString& text, const QString& caption = QStringLiteral("提示"))
    {
        message(text, caption, Icon::Information, Buttons::Ok);
    }
    bool confirm(const QString& text, const QString& caption, Buttons buttons = Buttons::OkCancel)
    {
        const Answer a = message(text, caption, Icon::Question, buttons);
        return a == Answer::Ok || a == Answer::Yes;
    }
};

} // namespace tandrel
