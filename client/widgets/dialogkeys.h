#pragma once
// The keys of a dialog for a window that is not a QDialog: Escape closes it, Enter in a one-line
// field (and Ctrl+Enter anywhere) runs the window's main action, and Enter on a focused button
// presses that button.
//
//   dialogKeys(this, [this] { btadd->click(); });
#include <functional>

class QWidget;

namespace tandrel {

// `accept` may be empty: the window then only closes on Escape and presses its focused buttons.
void dialogKeys(QWidget* window, std::function<void()> accept = {});

} // namespace tandrel
