#pragma once
// Where the keyboard focus is, on every control: fields that take typing show it themselves (their
// caret and frame), the feature bar draws its own; every other control that takes the focus (flat
// link buttons, read-only text, lists and grids, trees, check boxes) gets a frame around it while
// it has the focus, so that no Tab stop is invisible.
#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

namespace tandrel {

class FocusMarker : public QObject {
public:
    // The one marker of the application, made on the first call.
    static void install();
    // Whether the control shows its focus without the marker.
    static bool showsFocusItself(const QWidget* widget);

private:
    explicit FocusMarker(QObject* parent);
    void follow(QWidget* now);

    QPointer<QFocusFrame> m_frame;
};

} // namespace tandrel
