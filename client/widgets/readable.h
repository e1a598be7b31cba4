#pragma once
// Text colours that stay readable whatever lies behind them: a control standing over a picture
// (the login window's check boxes over its background) takes its palette's text colour when that
// stands out from every part of the picture under it, otherwise black or white, whichever stands
// out more.
#include <QColor>

class QImage;
class QRect;
class QWidget;

namespace tandrel {

// WCAG's contrast ratio of two colours: 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// The ratio `text` keeps against the pixel of `area` of `picture` it stands out from least.
double worstContrastOn(const QImage& picture, const QRect& area, const QColor& text);

// The text colour for `area` of `picture`: `preferred` when it keeps at least 4.5:1 there.
QColor readableOn(const QImage& picture, const QRect& area, const QColor& preferred);

// A background near `wanted` on which `text` keeps at least `minimum`: `wanted` itself, or
// `wanted` made darker (under light text) or lighter (under dark text) until it does.
QColor backgroundFor(const QColor& text, const QColor& wanted, double minimum = 4.5);

// Gives `control` (a label or check box over `picture`, both in the coordinates of the window
// that shows the picture at its full size) a text colour readable on the part under it.
void makeReadableOver(QWidget* control, const QImage& picture);

} // namespace tandrel
