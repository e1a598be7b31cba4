/*
 * Keeps a single QFocusFrame following the application's focus. install creates one marker owned
 * by the application, and that marker listens to focusChanged. It moves the frame onto each newly
 * focused widget, but detaches the frame when the widget shows focus itself, is a window, or focus
 * leaves the application.
 */
#include "client/widgets/focusmarker.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tandrel {

void FocusMarker::install()
{
    // The QPointer empties itself if the marker is destroyed along with its application, so a
    // later call can create a new one.
    static QPointer<FocusMarker> marker;
    if (!marker && qApp)
        marker = new FocusMarker(qApp);
}

FocusMarker::FocusMarker(QObject* parent)
    : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

bool FocusMarker::showsFocusItself(const QWidget* w)
{
    if (w->property("arrowKeys").toBool())
        return true; // the feature bar's own focus frame
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(w))
        return !text->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w))
        return !text->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return !spin->isReadOnly();
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    return false;
}

void FocusMarker::follow(QWidget* now)
{
    if (!now || showsFocusItself(now) || now->isWindow()) {
        if (m_frame)
            m_frame->setWidget(nullptr);
        return;
    }
    if (!m_frame) {
        // The frame is created once, in the window of the first control that needs it, and is then
        // reused for every later control.
        m_frame = new QFocusFrame(now->window());
        m_frame->setObjectName(QStringLiteral("qt_focus_marker"));
    }
    m_frame->setWidget(now);
}

} // namespace tandrel
