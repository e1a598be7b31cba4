#pragma once
// Moving a borderless window by pressing on one of its pictures or labels, as a drag of a title
// bar would. The window system moves it where it can; elsewhere the window follows the mouse.
#include <QObject>
#include <QPoint>

class QWidget;

namespace tandrel {

class FrameDrag : public QObject {
    Q_OBJECT
public:
    explicit FrameDrag(QWidget* window);
    // Pressing on this widget moves the window.
    void addHandle(QWidget* handle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    bool m_dragging = false;
    QPoint m_offset;
};

} // namespace tandrel
