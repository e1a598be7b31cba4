#pragma once
// A hand-over for window tests: keeps the receivers that windows register and records what the
// windows ask for.
#include "client/core/handover.h"

#include <QList>
#include <QMap>
#include <QPair>

namespace tandrel::test {

class FakeHandOver : public HandOver {
public:
    void showFeature(Feature feature) override { shown << feature; }
    void appendNumbers(NumberTarget target, const QStringList& lines) override
    {
        if (numbers.contains(target))
            numbers[target](lines);
    }
    void replaceText(TextTarget target, const QString& text) override
    {
        if (texts.contains(target))
            texts[target](text);
    }
    void openProgress(ProgressKind kind, const QString& task, int count) override
    {
        opened << qMakePair(task, count);
        if (progress.contains(kind))
            progress[kind](task, count);
    }
    void setImportTarget(ImportTarget target) override { importTargets << target; }
    void refreshBalance() override { }
    void acceptNumbers(NumberTarget target, QObject*, NumbersReceiver receiver) override { numbers[target] = receiver; }
    void acceptText(TextTarget target, QObject*, TextReceiver receiver) override { texts[target] = receiver; }
    void acceptProgress(ProgressKind kind, QObject*, ProgressReceiver receiver) override { progress[kind] = receiver; }
    void acceptImportTarget(QObject*, ImportTargetReceiver) override { }
    void acceptBalanceRefresh(QObject*, Action) override { }

    QList<Feature> shown;
    QList<QPair<QString, int>> opened;
    QList<ImportTarget> importTargets;
    QMap<NumberTarget, NumbersReceiver> numbers;
    QMap<TextTarget, TextReceiver> texts;
    QMap<ProgressKind, ProgressReceiver> progress;
};

} // namespace tandrel::test
