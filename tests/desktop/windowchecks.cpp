#include "tests/desktop/windowchecks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>
#include <QtMath>

#include <functional>
#include <optional>

// The smallest size a layout gives a widget (Qt's own rule, exported by QtWidgets).
QSize qSmartMinSize(const QWidget* w);

namespace tandrel::test {

void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

QString describe(const QWidget* w)
{
    QString text = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text += QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    return text + QStringLiteral(" in ") + w->window()->objectName();
}

namespace {

bool internal(const QWidget* w)
{
    // Parts Qt builds inside its own controls (a scroll area's viewport and bars, a spin box's
    // field, a combo box's popup).
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p != w && (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p)))
            return true;
        if (p->isWindow())
            break;
    }
    // A grid's headers, corner button and cell editors are part of the grid.
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(p))
            return true;
    }
    return qobject_cast<const QScrollBar*>(w) != nullptr || qobject_cast<const QHeaderView*>(w) != nullptr;
}

bool isControl(const QWidget* w)
{
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w)
        || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w))
        return true;
    // Item views; a read-only text box is a control too (it can be read and copied from).
    return qobject_cast<const QAbstractItemView*>(w) != nullptr;
}

// A control a user may leave out of the tab chain: the window frame's own buttons, the buttons of
// a bar that is one Tab stop with the arrow keys inside it, and a read-only field that shows a
// count (it can be clicked into and copied from).
bool outOfTabChain(const QWidget* w)
{
    if (w->property("frameButton").toBool() || w->property("arrowKeys").toBool())
        return true;
    // Radio buttons of one group are one stop, as Qt makes them once one has had the focus: the
    // arrow keys move inside the group.
    if (auto* radio = qobject_cast<const QRadioButton*>(w); radio && radio->autoExclusive() && radio->parentWidget()) {
        for (const QRadioButton* other : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
            if (other != radio && other->autoExclusive() && (other->focusPolicy() & Qt::TabFocus))
                return true;
    }
    auto* line = qobject_cast<const QLineEdit*>(w);
    return line && line->isReadOnly();
}

QRect onWindow(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

void press(QWidget* window, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    // As a keyboard sends it: Tab carries its character, which a text box might take.
    const QString text = key == Qt::Key_Tab || key == Qt::Key_Backtab ? QStringLiteral("\t") : QString();
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(window->focusWidget() ? window->focusWidget() : window, &up);
}

} // namespace

QStringList undersizedChildren(QWidget* window)
{
    QStringList faults;
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (!w->isVisibleTo(window) || w->isWindow() || internal(w))
            continue;
        // A drawn marker (a label without text or picture) has no size of its own.
        if (auto* label = qobject_cast<QLabel*>(w); label && label->text().isEmpty() && label->pixmap().isNull())
            continue;
        const QSize min = qSmartMinSize(w);
        if (w->width() < min.width() || w->height() < min.height())
            faults << QStringLiteral("%1: %2x%3, needs %4x%5")
                          .arg(describe(w))
                          .arg(w->width())
                          .arg(w->height())
                          .arg(min.width())
                          .arg(min.height());
    }
    return faults;
}

namespace {

// The part of a widget a user can see, in window coordinates: its rectangle cut by every parent's
// (a control scrolled out of a scroll area's viewport shows nothing).
QRect shownPart(const QWidget* w)
{
    QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        r &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
    return r;
}

} // namespace

QStringList controlsOutOfSight(QWidget* window)
{
    QStringList faults;
    for (QWidget* w : interactiveControls(window)) {
        const QRect whole = onWindow(w);
        const QRect shown = shownPart(w) & QRect(QPoint(0, 0), window->size());
        if (shown != whole)
            faults << describe(w)
                    + QStringLiteral(": %1x%2 of %3x%4 in sight")
                          .arg(shown.width())
                          .arg(shown.height())
                          .arg(whole.width())
                          .arg(whole.height());
    }
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
        // Lists, grids and text boxes scroll their own content; a page must not.
        if (!area->isVisibleTo(window) || qobject_cast<QAbstractItemView*>(area) || qobject_cast<QPlainTextEdit*>(area)
            || qobject_cast<QTextEdit*>(area))
            continue;
        if (area->horizontalScrollBar()->isVisibleTo(window))
            faults << describe(area) + QStringLiteral(": scrolls sideways");
    }
    return faults;
}

QStringList coveredControls(QWidget* window)
{
    QStringList faults;
    const QList<QWidget*> controls = interactiveControls(window);
    for (int i = 0; i < controls.size(); ++i) {
        const QRect a = shownPart(controls[i]);
        for (int j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i]))
                continue;
            const QRect overlap = a & shownPart(controls[j]);
            if (!overlap.isEmpty())
                faults << describe(controls[i]) + QStringLiteral(" and ") + describe(controls[j])
                        + QStringLiteral(" overlap by %1x%2").arg(overlap.width()).arg(overlap.height());
        }
    }
    return faults;
}

QList<QWidget*> interactiveControls(QWidget* window)
{
    QList<QWidget*> controls;
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (w->isVisibleTo(window) && w->isEnabled() && !internal(w) && isControl(w) && w->window() == window)
            controls << w;
    }
    return controls;
}

QStringList walkTabChain(QWidget* window, QList<QWidget*>* stopsOut)
{
    QStringList faults;
    const QList<QWidget*> controls = interactiveControls(window);
    QList<QWidget*> reachable;
    for (QWidget* w : controls) {
        if (w->focusPolicy() & Qt::TabFocus)
            reachable << w;
        else if (!outOfTabChain(w))
            faults << describe(w) + QStringLiteral(": takes no focus from Tab");
    }
    if (reachable.isEmpty())
        return faults;
    // The first stop is the one Tab reaches from the window itself.
    QWidget* first = nullptr;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (reachable.contains(w)) {
            first = w;
            break;
        }
    }
    if (!first)
        return faults << QStringLiteral("no control in the focus chain of ") + window->objectName();
    first->setFocus(Qt::TabFocusReason);
    QList<QWidget*> stops { first };
    const int limit = window->findChildren<QWidget*>().size() + 2;
    for (int i = 0; i < limit; ++i) {
        press(window, Qt::Key_Tab, Qt::NoModifier);
        QWidget* now = window->focusWidget();
        // A date or time box walks its own parts (day, month, year) before Tab leaves it.
        if (now == stops.last() && qobject_cast<QDateTimeEdit*>(now))
            continue;
        if (now == first)
            break;
        if (!now || stops.contains(now)) {
            faults << QStringLiteral("Tab is stuck at ") + (stops.last() ? describe(stops.last()) : QString());
            break;
        }
        stops << now;
    }
    for (QWidget* w : reachable) {
        if (stops.contains(w))
            continue;
        // Of a group of radio buttons Tab reaches the one that is checked; the arrow keys the rest.
        bool groupReached = false;
        if (auto* radio = qobject_cast<QRadioButton*>(w); radio && radio->autoExclusive() && radio->parentWidget()) {
            for (QRadioButton* other : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                groupReached = groupReached || (other != radio && other->autoExclusive() && stops.contains(other));
        }
        if (!groupReached)
            faults << describe(w) + QStringLiteral(": never reached by Tab");
    }
    // Shift+Tab goes back the same way.
    first->setFocus(Qt::TabFocusReason);
    for (int i = stops.size() - 1; i >= 1; --i) {
        QWidget* from = window->focusWidget();
        press(window, Qt::Key_Backtab, Qt::ShiftModifier);
        for (int part = 0; part < 8 && window->focusWidget() == from && qobject_cast<QDateTimeEdit*>(from); ++part)
            press(window, Qt::Key_Backtab, Qt::ShiftModifier);
        if (window->focusWidget() != stops[i]) {
            QStringList names;
            for (QWidget* w : stops)
                names << w->objectName();

            faults << QStringLiteral("Shift+Tab from the first stop does not walk back to ") + describe(stops[i])
                    + QStringLiteral(" (Tab: ") + names.join(QLatin1Char(' ')) + QLatin1Char(')')
                    + QStringLiteral(" but to ")
                    + (window->focusWidget() ? describe(window->focusWidget()) : QStringLiteral("nothing"));
            break;
        }
    }
    // Reading order: within one column (overlapping horizontally) the next stop is not higher up.
    for (int i = 1; i < stops.size(); ++i) {
        const QRect a = onWindow(stops[i - 1]);
        const QRect b = onWindow(stops[i]);
        const bool sameColumn = a.left() < b.right() && b.left() < a.right();
        if (sameColumn && b.bottom() < a.top())
            faults << QStringLiteral("Tab goes up from ") + describe(stops[i - 1]) + QStringLiteral(" to ")
                    + describe(stops[i]);
    }
    if (stopsOut)
        *stopsOut = stops;
    return faults;
}

QStringList stopsWithoutVisibleFocus(QWidget* window, const QList<QWidget*>& stops)
{
    QStringList faults;
    if (stops.size() < 2)
        return faults;
    // Focus shows on the active window only.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    for (int i = 0; i < stops.size(); ++i) {
        QWidget* stop = stops[i];
        if (!stop->isVisibleTo(window) || !stop->isEnabled()) {
            faults << describe(stop) + QStringLiteral(": a Tab stop that cannot be seen or used");
            continue;
        }
        QWidget* other = stops[(i + 1) % stops.size()];
        other->setFocus(Qt::TabFocusReason);
        settle();
        // The control and a few pixels around it: a focus frame may stand just outside.
        const QRect around = onWindow(stop).adjusted(-3, -3, 3, 3) & QRect(QPoint(0, 0), window->size());
        const QImage without = window->grab(around).toImage();
        stop->setFocus(Qt::TabFocusReason);
        settle();
        const QImage with = window->grab(around).toImage();
        if (with == without)
            faults << describe(stop) + QStringLiteral(": shows no focus");
    }
    return faults;
}

namespace {

bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

void walkAccessible(QAccessibleInterface* node, QStringList& faults, int depth, int& checked)
{
    if (!node || depth > 40)
        return;
    const QAccessible::Role role = node->role();
    if (needsName(role) && !node->state().invisible) {
        ++checked;
        auto* w = qobject_cast<QWidget*>(node->object());
        const QString where = w ? describe(w) : QStringLiteral("role %1").arg(int(role));
        if (node->text(QAccessible::Name).trimmed().isEmpty())
            faults << where + QStringLiteral(": no accessible name");
        if (w && node->text(QAccessible::Description) != w->objectName())
            faults << where + QStringLiteral(": description \"") + node->text(QAccessible::Description)
                    + QStringLiteral("\" is not its control name");
        // A list, tree, grid or box speaks for its rows and parts.
        if (role != QAccessible::PushButton && role != QAccessible::CheckBox && role != QAccessible::RadioButton)
            return;
    }
    for (int i = 0; i < node->childCount(); ++i)
        walkAccessible(node->child(i), faults, depth + 1, checked);
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : qPow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

namespace {

// The text a widget paints and a way to swap it, for the widgets measured on their pixels.
struct PaintedText {
    QString text;
    std::function<void(const QString&)> set;
};

std::optional<PaintedText> paintedText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().trimmed().isEmpty() || !label->pixmap().isNull())
            return std::nullopt;
        return PaintedText { label->text(), [label](const QString& t) { label->setText(t); } };
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().trimmed().isEmpty())
            return std::nullopt;
        return PaintedText { button->text(), [button](const QString& t) { button->setText(t); } };
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (group->title().trimmed().isEmpty())
            return std::nullopt;
        return PaintedText { group->title(), [group](const QString& t) { group->setTitle(t); } };
    }
    return std::nullopt;
}

QImage shot(QWidget* window, const QRect& area)
{
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// The highest contrast between a pixel the text paints and the pixel under it: anti-aliased edges
// only lower it, so this is the text's own colour against its background.
std::optional<double> paintedContrast(QWidget* window, QWidget* w, const PaintedText& painted)
{
    // Where the widget shows on the window (a group's title lies inside its own rectangle).
    const QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
    const QRect visible = area & QRect(QPoint(0, 0), window->size());
    if (visible.isEmpty())
        return std::nullopt;
    const QImage with = shot(window, visible);
    // Ideographic spaces: the same line height, nothing drawn.
    painted.set(QString(painted.text.size(), QChar(0x3000)));
    const QImage without = shot(window, visible);
    painted.set(painted.text);
    if (with.size() != without.size())
        return std::nullopt;
    std::optional<double> best;
    for (int y = 0; y < with.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
        for (int x = 0; x < with.width(); ++x) {
            if (a[x] == b[x])
                continue;
            const double ratio = contrastRatio(QColor(a[x]), QColor(b[x]));
            if (!best || ratio > *best)
                best = ratio;
        }
    }
    return best;
}

// Fields, lists and grids: their text on their base colour(s).
std::optional<double> paletteContrast(QWidget* w)
{
    QWidget* surface = w;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        surface = area->viewport();
    const bool editor = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)
        || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSpinBox*>(w);
    if (!editor)
        return std::nullopt;
    const QPalette p = surface->palette();
    double ratio = contrastRatio(p.color(QPalette::Active, QPalette::Text), p.color(QPalette::Active, QPalette::Base));
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->alternatingRowColors())
        ratio = qMin(ratio,
            contrastRatio(
                p.color(QPalette::Active, QPalette::Text), p.color(QPalette::Active, QPalette::AlternateBase)));
    return ratio;
}

} // namespace

QStringList lowContrastText(QWidget* window, double minimum)
{
    QStringList faults;
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (!w->isVisibleTo(window) || w->isWindow() || w->window() != window || !w->isEnabled())
            continue;
        // A grid's cells and headers are measured with the grid.
        bool insideView = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            insideView = insideView || qobject_cast<QAbstractItemView*>(p) || qobject_cast<QAbstractSpinBox*>(p)
                || qobject_cast<QComboBox*>(p);
        if (insideView)
            continue;
        std::optional<double> ratio;
        QString what;
        if (const auto painted = paintedText(w)) {
            ratio = paintedContrast(window, w, *painted);
            what = QStringLiteral(" \"") + painted->text + QLatin1Char('"');
        } else {
            ratio = paletteContrast(w);
        }
        if (ratio && *ratio < minimum)
            faults << describe(w) + what + QStringLiteral(": contrast %1:1").arg(*ratio, 0, 'f', 2);
    }
    return faults;
}

QStringList unnamedAccessibles(QWidget* window, int* checked)
{
    QStringList faults;
    int count = 0;
    walkAccessible(QAccessible::queryAccessibleInterface(window), faults, 0, count);
    if (checked)
        *checked = count;
    return faults;
}

} // namespace tandrel::test
