/*
 * Stands in for the window hand-over in tests. Each call that hands something on is appended to a
 * public list for the test to read. Number and import-target calls are also passed to whatever
 * receiver a window registered, and progress, balance and text receivers are ignored.
 */
#pragma once
// A hand-over for window tests: keeps what windows hand to each other and calls the receivers
// that windows register, so a test can check a feed without the other windows.
#include "client/core/handover.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>

namespace tandrel::test {

class RecordingHandOver : public HandOver {
public:
    void showFeature(Feature feature) override { shown << feature; }
    void appendNumbers(NumberTarget target, const QStringList& numbers) override
    {
        appended << qMakePair(target, numbers);
        // The receiver runs only if one was registered for that target and its owner still lives.
        // A QPointer goes null once its owner is destroyed, and value() yields a null pointer for
        // a target never registered.
        if (numberReceivers.contains(target) && numberOwners.value(target))
            numberReceivers[target](numbers);
    }
    void replaceText(TextTarget target, const QString& text) override { texts << qMakePair(target, text); }
    void openProgress(ProgressKind, const QString&, int) override { }
    void setImportTarget(ImportTarget target) override
    {
        importTargets << target;
        if (importReceiver)
            importReceiver(target);
    }
    void refreshBalance() override { }
    void acceptNumbers(NumberTarget target, QObject* owner, NumbersReceiver receiver) override
    {
        numberOwners[target] = owner;
        numberReceivers[target] = std::move(receiver);
    }
    void acceptText(TextTarget, QObject*, TextReceiver) override { }
    void acceptProgress(ProgressKind, QObject*, ProgressReceiver) override { }
    // Only the latest import receiver is kept, and its owner is not recorded.
    void acceptImportTarget(QObject*, ImportTargetReceiver receiver) override { importReceiver = std::move(receiver); }
    void acceptBalanceRefresh(QObject*, Action) override { }

    QList<Feature> shown;
    QList<QPair<NumberTarget, QStringList>> appended;
    QList<QPair<TextTarget, QString>> texts;
    QList<ImportTarget> importTargets;
    QMap<NumberTarget, QPointer<QObject>> numberOwners;
    QMap<NumberTarget, NumbersReceiver> numberReceivers;
    ImportTargetReceiver importReceiver;
};

} // namespace tandrel::test
