#pragma once
// The tray icon of the whole run: its hint is the banner, it cycles through its frames, a left
// click shows or hides the program, and its menu offers the same plus the update and the exit.
// On a desktop without a tray it is simply not shown; the program works without it.
#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace tandrel {

class TrayIcon : public QObject {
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

    // Restores, shows and raises a window that is minimised or hidden (keeping it maximised if it
    // was); otherwise takes it off the screen and the task bar: hidden where a tray icon can bring it
    // back (`trayAvailable`, by default whether the desktop has a tray), else minimised.
    static void toggleWindow(QWidget* window);
    static void toggleWindow(QWidget* window, bool trayAvailable);

signals:
    void toggleRequested();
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
