#pragma once
// A dialog seam for tests: answers questions and file dialogs from a script and keeps every text
// shown, so a test can assert the exact message, caption and icon.
#include "common/dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>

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
    QQueue<Answer> answers; // answers to questions, in order (default: Ok / Yes)
    QQueue<QString> files; // paths chosen in file dialogs, in order (empty: cancelled)
    QStringList fileCaptions;
    QStringList fileFilters; // the filters of the open dialogs, in order
};

} // namespace tandrel::test
