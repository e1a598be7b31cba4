/*
 * Keeps feature windows in one vector in registration order, and add overwrites a same-id entry in
 * place. windows and buttons return sorted copies, and their stable sorts keep equal order or
 * place values in registration order. Each find overload returns the first match as a pointer into
 * the vector, which a later add may invalidate. featureTile paints the icons of the buttons.
 */
#include "client/widgets/featureregistry.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace tandrel {

void FeatureRegistry::add(FeatureWindow window)
{
    // Replacing in place keeps the entry's position, so a re-registered window still ranks by
    // registration among equal orders.
    auto same
        = std::find_if(m_windows.begin(), m_windows.end(), [&](const FeatureWindow& w) { return w.id == window.id; });
    if (same != m_windows.end())
        *same = std::move(window);
    else
        m_windows.push_back(std::move(window));
}

std::vector<FeatureWindow> FeatureRegistry::windows() const
{
    std::vector<FeatureWindow> out = m_windows;
    std::stable_sort(
        out.begin(), out.end(), [](const FeatureWindow& a, const FeatureWindow& b) { return a.order < b.order; });
    return out;
}

std::vector<FeatureWindow> FeatureRegistry::buttons() const
{
    std::vector<FeatureWindow> out;
    std::copy_if(m_windows.begin(), m_windows.end(), std::back_inserter(out),
        [](const FeatureWindow& w) { return w.button.has_value(); });
    std::stable_sort(out.begin(), out.end(),
        [](const FeatureWindow& a, const FeatureWindow& b) { return a.button->place < b.button->place; });
    return out;
}

const FeatureWindow* FeatureRegistry::find(const QString& id) const
{
    for (const FeatureWindow& w : m_windows) {
        if (w.id == id)
            return &w;
    }
    return nullptr;
}

const FeatureWindow* FeatureRegistry::find(Feature feature) const
{
    for (const FeatureWindow& w : m_windows) {
        if (w.feature == feature)
            return &w;
    }
    return nullptr;
}

QIcon featureTile(const QColor& colour, const std::function<void(QPainter&)>& draw, int size)
{
    // The pixmap is twice the size with a device pixel ratio of 2, so size 48 gives a 96-pixel
    // pixmap drawn in 48 logical units and stays sharp on dense screens.
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, colour.lighter(120));
    g.setColorAt(1, colour);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    // After the tile is painted, this scale maps a 100 by 100 box onto it, so draw uses the same
    // coordinates at any size. The pen width of 7 scales too, to about 3.4 units at size 48.
    p.scale(size / 100.0, size / 100.0);
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (draw)
        draw(p);
    return QIcon(pm);
}

} // namespace tandrel
