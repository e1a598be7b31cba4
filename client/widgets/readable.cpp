/*
 * Computes relative luminance and WCAG contrast ratios and uses them to pick colours.
 * worstContrastOn scans each pixel of an area for its lowest and highest luminance and rates the
 * text against both. readableOn keeps the preferred colour at 4.5:1 or better and otherwise picks
 * black or white. makeReadableOver writes that choice into a control's palette. backgroundFor
 * steps a background away from the text's lightness until the minimum is met.
 */
#include "client/widgets/readable.h"

#include <QImage>
#include <QPalette>
#include <QRect>
#include <QWidget>
#include <QtMath>

namespace tandrel {
namespace {

double luminance(const QColor& c)
{
    // Linearises each sRGB channel. Values up to 0.04045 are scaled linearly, the rest by the 2.4
    // power. The weights sum to 1, so black gives 0 and white gives 1.
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : qPow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter luminance goes on top. Example: white and black give 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

double worstContrastOn(const QImage& picture, const QRect& area, const QColor& text)
{
    const QRect inside = area & picture.rect();
    // An area lying wholly outside the picture counts as the best ratio, 21.
    if (inside.isEmpty())
        return 21.0;
    // The darkest and the lightest pixel are the ones the text stands out from least.
    double darkest = 1.0, lightest = 0.0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double l = luminance(picture.pixelColor(x, y));
            darkest = qMin(darkest, l);
            lightest = qMax(lightest, l);
        }
    }
    // The result is the smaller of the text's ratios against the two extreme luminances found.
    const double t = luminance(text);
    auto ratio = [t](double l) { return (qMax(t, l) + 0.05) / (qMin(t, l) + 0.05); };
    return qMin(ratio(darkest), ratio(lightest));
}

QColor readableOn(const QImage& picture, const QRect& area, const QColor& preferred)
{
    if (worstContrastOn(picture, area, preferred) >= 4.5)
        return preferred;
    const QColor black(0, 0, 0), white(255, 255, 255);
    // On a tie, black is chosen.
    return worstContrastOn(picture, area, black) >= worstContrastOn(picture, area, white) ? black : white;
}

QColor backgroundFor(const QColor& text, const QColor& wanted, double minimum)
{
    QColor background = wanted;
    const bool lightText = luminance(text) > 0.5;
    // Each step makes the colour 10% darker or lighter, for at most 40 steps. If that still falls
    // short of the minimum, the fallback below uses pure black or white.
    for (int step = 0; step < 40 && contrastRatio(text, background) < minimum; ++step)
        background = lightText ? background.darker(110) : background.lighter(110);
    if (contrastRatio(text, background) < minimum)
        background = lightText ? QColor(0, 0, 0) : QColor(255, 255, 255);
    return background;
}

void makeReadableOver(QWidget* control, const QImage& picture)
{
    QPalette palette = control->palette();
    // Starts from the window's text colour rather than the control's own, so a repeated call does
    // not start from a colour it set before.
    const QColor preferred = control->parentWidget() ? control->parentWidget()->palette().color(QPalette::WindowText)
                                                     : palette.color(QPalette::WindowText);
    // geometry() is in the parent's coordinates, which is where the picture has to lie at full
    // size.
    palette.setColor(QPalette::WindowText, readableOn(picture, control->geometry(), preferred));
    control->setPalette(palette);
}

} // namespace tandrel
