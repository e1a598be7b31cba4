#pragma once
// Checks that apply to every window: the minimum-size rule for each visible child, the tab chain
// walked with real Tab and Shift+Tab presses, and the accessible tree. Each returns the faults it
// finds as readable lines (empty when the window passes).
#include <QList>
#include <QStringList>

class QColor;
class QWidget;

namespace tandrel::test {

// Lets queued layout requests and resizes run.
void settle();
// Every visible child at least as large as the layout may shrink it (no squeezed control, no
// clipped caption).
QStringList undersizedChildren(QWidget* window);
// The controls a user can operate: buttons, fields, boxes, lists, trees and grids, visible and enabled.
QList<QWidget*> interactiveControls(QWidget* window);
// Controls that lie over one another, as far as each can be seen.
QStringList coveredControls(QWidget* window);
// Presses Tab from the first stop until focus comes back; fills the stops in order. Faults: a
// control never reached, Shift+Tab not walking the same way back, a jump upwards in one column.
QStringList walkTabChain(QWidget* window, QList<QWidget*>* stops = nullptr);
// Tab stops a user cannot see: a stop that is hidden, disabled, or looks the same with the focus as
// without it (focus is taken from the stop by Tab-focusing another widget of the window).
QStringList stopsWithoutVisibleFocus(QWidget* window, const QList<QWidget*>& stops);
// Controls not wholly in sight on the window as it stands (cut by a parent, a scrolled page
// included), and pages that scroll sideways (a scroll area's horizontal bar showing).
QStringList controlsOutOfSight(QWidget* window);
// Buttons, fields, lists, trees and grids without an accessible name, or without the control's own
// name as description. `checked` receives how many controls were looked at.
QStringList unnamedAccessibles(QWidget* window, int* checked = nullptr);
// Text whose colour stands against its background by a contrast ratio under `minimum` (WCAG's
// ratio of relative luminances). Labels, buttons, check boxes and group titles are measured on
// what they paint: the window is drawn with the text and without it, and each pixel the text
// changes is compared with the one it covers (style sheets, pictures behind a label included).
// Fields, lists and grids are measured on their palette's text and base colours. Disabled controls
// are left out.
QStringList lowContrastText(QWidget* window, double minimum = 4.5);
// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// A short label for a widget in fault lines: class, name and window.
QString describe(const QWidget* widget);

} // namespace tandrel::test
