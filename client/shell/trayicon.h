#pragma once
// The tray icon of the whole run: its hint is the banner, a left click shows or hides the program,
// and its menu offers the same plus the update and the exit. It stands still; it cycles through its
// frames only while something needs the user's attention (a notification not yet seen), until the
// program is shown again. It is the program's notifier: notifications are its balloon messages.
// On a desktop without a tray it is simply not shown; the program works without it.
#include "client/core/notifier.h"

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace tandrel {

class TrayIcon : public QObject, public Notifier {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void setHint(const QString& hint);
    QString hint() const;
    // Shows the icon where the desktop has a tray.
    void show();

    QMenu* menu() const { return m_menu; }
    QAction* toggleAction = nullptr; // "显示/隐藏(&G)"
    QAction* updateAction = nullptr; // "检查更新"
    QAction* exitAction = nullptr; // "退出(&X)"

    // The next frame of the animation.
    void nextFrame();
    int frame() const { return m_frame; }
    // Cycles the frames (every 600 ms) while true; back on the first frame and still when false.
    void setAttention(bool needed);
    bool animating() const;

    // Shows the message beside the tray and asks for attention until the program is shown.
    void notify(const QString& title, const QString& text) override;

    // Restores, shows and raises a window that is minimised or hidden (keeping it maximised if it
    // was); otherwise takes it off the screen and the task bar: hidden where a tray icon can bring it
    // back (`trayAvailable`, by default whether the desktop has a tray), else minimised.
    static void toggleWindow(QWidget* window);
    static void toggleWindow(QWidget* window, bool trayAvailable);

    // The program's window has been brought back: nothing waits for attention any more.
    void windowShown() { setAttention(false); }

signals:
    void toggleRequested();
    // A click on a notification: the program comes to the front.
    void showRequested();
    void updateRequested();
    void exitRequested();

private:
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QTimer* m_timer = nullptr;
    QList<class QIcon> m_frames;
    int m_frame = 0;
};

} // namespace tandrel
