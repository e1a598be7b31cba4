#pragma once
// Moving a borderless window by pressing on one of its pictures, labels or panels, as a drag of a
// title bar would. The window system moves it where it can; elsewhere the window follows the mouse.
// Every window that drags this way uses this one piece.
#include <QList>
#include <QObject>
#include <QPoint>
#include <functional>

class QWidget;

namespace tandrel {

class FrameDrag : public QObject {
    Q_OBJECT
public:
    explicit FrameDrag(QWidget* window);
    enum class Start {
        OnPress, // the press itself starts the move
        AfterMove, // the press goes through (a double click still reaches the handle); the move starts
                   // once the pressed mouse has gone the drag distance
    };
    // Pressing on this widget moves the window.
    void addHandle(QWidget* handle, Start start = Start::OnPress);
    // Called as a move begins, with the pointer's place on the screen: the window may change its
    // frame first (a maximised window restores itself under the pointer).
    void setMoveStarting(std::function<void(const QPoint& pointer)> starting) { m_starting = std::move(starting); }
    // Where the window may stand: given the top-left a move would give it, the one it takes. With
    // this set the window follows the mouse itself wherever the program may place windows (the
    // window system's own move could not be held); elsewhere the window system moves it.
    void setHold(std::function<QPoint(const QPoint& wanted)> hold) { m_hold = std::move(hold); }
    // True between a press that moves the window and its release.
    bool moving() const { return m_dragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool beginMove(const QPoint& globalPos);

    QWidget* m_window;
    QList<QWidget*> m_afterMove;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QPoint m_offset;
    std::function<void(const QPoint&)> m_starting;
    std::function<QPoint(const QPoint&)> m_hold;
};

} // namespace tandrel
