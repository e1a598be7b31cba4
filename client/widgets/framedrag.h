#pragma once
// Moving a borderless window by pressing on one of its pictures, labels or panels, as a drag of a
// title bar would. The window system moves it where it can; elsewhere the window follows the mouse.
// Every window that drags this way uses this one piece.
#include <QList>
#include <QObject>
#include <QPoint>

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
};

} // namespace tandrel
