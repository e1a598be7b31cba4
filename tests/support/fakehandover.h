/*
 * Stands in for the hand-over between windows. Each hand-over call is appended to a public list in
 * call order and then passed at once to the receiver registered for its target or kind, if there
 * is one. Each accept call stores its receiver and replaces any earlier one for the same key. Only
 * number receivers are tied to their owner; every other owner argument is ignored.
 */
#pragma once
// A hand-over for window tests: records what the windows hand to each other or ask for, and calls
// the receivers that windows register (while their owner lives), so a test can check a feed
// without the other windows.
#include "client/core/handover.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>

namespace tandrel::test {

class FakeHandOver : public HandOver {
public:
    void showFeature(Feature feature) override { shown << feature; }
    void appendNumbers(NumberTarget target, const QStringList& lines) override
    {
        appended << qMakePair(target, lines);
        // numberOwners holds a QPointer, which turns null once the owner is destroyed, so the
        // lines are still recorded but no longer handed to a window that is gone; value() on a
        // target never registered also gives null.
        if (numberReceivers.contains(target) && numberOwners.value(target))
            numberReceivers[target](lines);
    }
    void replaceText(TextTarget target, const QString& text) override
    {
        texts << qMakePair(target, text);
        if (textReceivers.contains(target))
            textReceivers[target](text);
    }
    void openProgress(ProgressKind kind, const QString& task, int count) override
    {
        // Only the task and count are recorded, not the kind; a test that needs the kind checks
        // progressReceivers.
        opened << qMakePair(task, count);
        if (progressReceivers.contains(kind))
            progressReceivers[kind](task, count);
    }
    void setImportTarget(ImportTarget target) override
    {
        importTargets << target;
        if (importReceiver)
            importReceiver(target);
    }
    // Balance refreshes are neither recorded nor delivered, and the action given to
    // acceptBalanceRefresh is dropped.
    void refreshBalance() override { }
    void acceptNumbers(NumberTarget target, QObject* owner, NumbersReceiver receiver) override
    {
        numberOwners[target] = owner;
        numberReceivers[target] = std::move(receiver);
    }
    void acceptText(TextTarget target, QObject*, TextReceiver receiver) override
    {
        textReceivers[target] = std::move(receiver);
    }
    void acceptProgress(ProgressKind kind, QObject*, ProgressReceiver receiver) override
    {
        progressReceivers[kind] = std::move(receiver);
    }
    void acceptImportTarget(QObject*, ImportTargetReceiver receiver) override { importReceiver = std::move(receiver); }
    void acceptBalanceRefresh(QObject*, Action) override { }
    void handSheetColumns(NumberTarget target, std::shared_ptr<const SheetColumns> columns) override
    {
        sheets << qMakePair(target, columns);
        // The pointer is copied into sheets before it is moved into the receiver, so the record
        // keeps its own reference to the columns.
        if (sheetReceivers.contains(target))
            sheetReceivers[target](std::move(columns));
    }
    void acceptSheetColumns(NumberTarget target, QObject*, SheetColumnsReceiver receiver) override
    {
        sheetReceivers[target] = std::move(receiver);
    }

    // What was handed over or asked for, in order.
    QList<Feature> shown;
    QList<QPair<NumberTarget, QStringList>> appended;
    QList<QPair<TextTarget, QString>> texts;
    QList<QPair<QString, int>> opened;
    QList<ImportTarget> importTargets;
    QList<QPair<NumberTarget, std::shared_ptr<const SheetColumns>>> sheets;

    // The receivers the windows registered.
    QMap<NumberTarget, QPointer<QObject>> numberOwners;
    QMap<NumberTarget, NumbersReceiver> numberReceivers;
    QMap<TextTarget, TextReceiver> textReceivers;
    QMap<ProgressKind, ProgressReceiver> progressReceivers;
    ImportTargetReceiver importReceiver;
    QMap<NumberTarget, SheetColumnsReceiver> sheetReceivers;
};

} // namespace tandrel::test
