/*
 * Runs `attempt` on a worker thread while the calling thread turns a local event loop. A modal
 * window with a leave button appears only if the attempt is still running after `showAfterMs`.
 * Leaving never cuts the attempt short: the function still waits for it, then reports nothing
 * instead of its result.
 */
#include "client/shell/startwait.h"

#include "client/widgets/named.h"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

namespace tandrel {

std::optional<bool> waitShowing(const QString& text, const std::function<bool()>& attempt, int showAfterMs)
{
    QEventLoop loop;
    std::atomic<bool> done { false };
    bool result = false;
    // Captures the locals by reference; the join below keeps them alive. The quit is queued so
    // that it runs in the loop's thread.
    std::thread worker([&] {
        result = attempt();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    QDialog window;
    window.setObjectName(QStringLiteral("startwait"));
    window.setWindowTitle(QStringLiteral("Tandrel"));
    window.setModal(true);
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(text, &window);
    label->setObjectName(QStringLiteral("waittext"));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* leave = new QPushButton(QStringLiteral("退出(&X)"), &window);
    leave->setObjectName(QStringLiteral("btquit"));
    layout->addWidget(leave, 0, Qt::AlignRight);
    describeControls(&window);
    bool quitAsked = false;
    const auto askQuit = [&] {
        quitAsked = true;
        label->setText(QStringLiteral("正在退出，请稍候…"));
        leave->setEnabled(false);
    };
    QObject::connect(leave, &QPushButton::clicked, &window, askQuit);
    // Closing the window is leaving too; it stays up until the attempt has ended.
    QObject::connect(&window, &QDialog::rejected, &window, [&] {
        if (!done) {
            askQuit();
            window.show();
        }
    });
    // With `showAfterMs` 300 and an attempt that takes 100 ms, the window is never shown.
    QTimer::singleShot(showAfterMs, &window, [&] {
        if (!done)
            window.show();
    });
    // A quit queued after this check still ends `exec`.
    if (!done)
        loop.exec();
    worker.join();
    window.hide();
    // A leave that was asked for wins over a result that has arrived.
    if (quitAsked)
        return std::nullopt;
    return result;
}

} // namespace tandrel
