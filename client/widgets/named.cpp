/*
 * Fills in accessible texts after a window is built. describeControls walks each child widget,
 * skipping Qt's internal ones, copies a non-empty object name into an empty description, and gives
 * unnamed input controls the caption found by captionBeside. captionBeside tries a label whose
 * buddy is the field first. Then, for each ancestor up to the window, it tries the label before
 * the field in that ancestor's layout, and then the ancestor's group-box title.
 */
#include "client/widgets/named.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tandrel {
namespace {

bool takesInput(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)
        || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w);
}

// The label standing just before `field` in the layout that holds it, looked for from the top.
QLabel* labelBefore(QLayout* layout, QWidget* field)
{
    if (!layout)
        return nullptr;
    // A form layout answers directly with the field's row label.
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(field)))
            return label;
    }
    QLabel* previous = nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == field)
            return previous;
        // Only a label immediately before the field counts. Any other widget in between resets
        // previous, so label, button, field gives nothing.
        if (auto* label = qobject_cast<QLabel*>(item->widget()))
            previous = label;
        else if (item->widget())
            previous = nullptr;
        // A nested layout that does not hold the field leaves its first direct label as the
        // candidate, so a field right below a row led by a label takes that label.
        if (QLayout* inner = item->layout()) {
            if (QLabel* found = labelBefore(inner, field))
                return found;
            // A row of its own just above, led by a label ("短信内容：" and its counters).
            previous = nullptr;
            for (int j = 0; j < inner->count() && !previous; ++j)
                previous = qobject_cast<QLabel*>(inner->itemAt(j)->widget());
        }
    }
    return nullptr;
}

} // namespace

QString captionBeside(QWidget* field)
{
    QWidget* window = field->window();
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() == field && !plainCaption(label->text()).isEmpty())
            return plainCaption(label->text());
    }
    for (QWidget* parent = field->parentWidget(); parent; parent = parent->parentWidget()) {
        if (QLabel* label = labelBefore(parent->layout(), field); label && !plainCaption(label->text()).isEmpty())
            return plainCaption(label->text());
        if (auto* group = qobject_cast<QGroupBox*>(parent); group && !plainCaption(group->title()).isEmpty())
            return plainCaption(group->title());
        if (parent == window)
            break;
    }
    return QString();
}

void describeControls(QWidget* window)
{
    const auto controls = window->findChildren<QWidget*>();
    for (QWidget* w : controls) {
        // Names starting with qt_ mark internal children, such as the focus marker's frame, and
        // these are left untouched.
        if (w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (!w->objectName().isEmpty() && w->accessibleDescription().isEmpty())
            w->setAccessibleDescription(w->objectName());
        if (w->accessibleName().isEmpty() && takesInput(w)) {
            const QString caption = captionBeside(w);
            if (!caption.isEmpty())
                w->setAccessibleName(caption);
        }
    }
}

} // namespace tandrel
