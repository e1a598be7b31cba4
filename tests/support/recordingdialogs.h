#pragma once
// A dialog seam for tests: answers questions and file dialogs from a script and keeps every text
// shown, so a test can assert the exact message, caption and icon.
#include "common/dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <utility>

namespace tandrel::test {

class RecordingDialogs : public Dialogs {
public:
    struct Shown {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
    };

    Answer message(const QString& text, const QString& caption, Icon icon, Buttons buttons) override
    {
        shown.append({ text, caption, icon, buttons });
        if (!answers.isEmpty())
            return answers.dequeue();
        return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
    }
    // Questions with a "不再提示" box (the cost summary) are kept apart, so that the other
    // questions' order and answers stay as they are.
    Answer messageOnce(
        const QString& text, const QString& caption, Icon icon, Buttons buttons, bool& dontAskAgain) override
    {
        shownOnce.append({ text, caption, icon, buttons });
        dontAskAgain = false;
        if (onceAnswers.isEmpty())
            return Answer::Ok;
        const auto [answer, tick] = onceAnswers.dequeue();
        dontAskAgain = tick;
        return answer;
    }
    QString openFile(const QString& caption, const QString& filter, const QString&) override
    {
        fileCaptions << caption;
        fileFilters << filter;
        return files.isEmpty() ? QString() : files.dequeue();
    }
    QString saveFile(const QString& caption, const QString&, const QString&, const QString&) override
    {
        fileCaptions << caption;
        return files.isEmpty() ? QString() : files.dequeue();
    }

    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    QStringList texts() const
    {
        QStringList out;
        for (const Shown& s : shown)
            out << s.text;
        return out;
    }
    void clear() { shown.clear(); }

    QList<Shown> shown;
    QList<Shown> shownOnce;
    QQueue<std::pair<Answer, bool>> onceAnswers; // answer and "不再提示" ticked (default: Ok, not ticked)
    QQueue<Answer> answers; // answers to questions, in order (default: Ok / Yes)
    QQueue<QString> files; // paths chosen in file dialogs, in order (empty: cancelled)
    QStringList fileCaptions;
    QStringList fileFilters; // the filters of the open dialogs, in order
};

} // namespace tandrel::test
