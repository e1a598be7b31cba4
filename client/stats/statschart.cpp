#include "client/stats/statschart.h"

#include "client/widgets/readable.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace tandrel::stats {

namespace {

// A round upper end for the value axis: 1, 2 or 5 times a power of ten, at least the largest value.
double roundCeiling(double value)
{
    if (value <= 0)
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : { 1.0, 2.0, 5.0, 10.0 }) {
        if (step * power >= value)
            return step * power;
    }
    return 10 * power;
}

constexpr int kTicks = 5;

// The top of the value axis: counts keep whole numbers at every tick.
double axisTop(double largest, int decimals)
{
    const double top = roundCeiling(largest);
    return decimals > 0 ? top : std::ceil(top / kTicks) * kTicks;
}

} // namespace

StatsChart::StatsChart(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void StatsChart::setData(const QStringList& categories, const QList<ChartSeries>& series, int decimals)
{
    m_categories = categories;
    m_series = series;
    m_decimals = decimals;
    m_current = -1;
    update();
    emit currentChanged(m_current);
}

void StatsChart::setCurrent(int category)
{
    const int next = m_categories.isEmpty() ? -1 : std::clamp(category, 0, int(m_categories.size()) - 1);
    if (next == m_current)
        return;
    m_current = next;
    update();
    emit currentChanged(m_current);
}

QString StatsChart::number(double value) const
{
    return m_decimals > 0 ? QString::number(value, 'f', m_decimals) : QString::number(qint64(std::llround(value)));
}

QString StatsChart::valuesText(int category) const
{
    if (category < 0 || category >= m_categories.size())
        return QString();
    QStringList parts { m_categories.at(category) };
    for (const ChartSeries& s : m_series)
        parts << s.name + QStringLiteral("：") + number(s.values.value(category));
    return parts.join(QStringLiteral("  "));
}

QRect StatsChart::plotArea() const
{
    const QFontMetrics fm(font());
    double top = 0;
    for (const ChartSeries& s : m_series) {
        for (double v : s.values)
            top = std::max(top, v);
    }
    const int labelWidth = fm.horizontalAdvance(number(axisTop(top, m_decimals))) + 12;
    const int legend = fm.height() + 10;
    const int axis = fm.height() + 10;
    return rect().adjusted(labelWidth, legend, -12, -axis);
}

double StatsChart::xOf(int category, const QRect& area) const
{
    const int n = int(m_categories.size());
    if (n <= 1)
        return area.center().x();
    return area.left() + double(area.width()) * category / double(n - 1);
}

int StatsChart::categoryAt(const QPoint& point) const
{
    const int n = int(m_categories.size());
    const QRect area = plotArea();
    if (n == 0 || !area.adjusted(-8, -8, 8, 8).contains(point))
        return -1;
    if (n == 1)
        return 0;
    const double step = double(area.width()) / double(n - 1);
    return std::clamp(int(std::lround((point.x() - area.left()) / step)), 0, n - 1);
}

QColor StatsChart::seriesColour(int series) const
{
    // Hues spread from the palette's highlight; each kept at 3:1 or more against the base, as a
    // line that must be told apart from it.
    const QColor base = palette().color(QPalette::Base);
    const QColor highlight = palette().color(QPalette::Highlight);
    const int hue = (std::max(0, highlight.hsvHue()) + series * 360 / std::max<int>(1, int(m_series.size()))) % 360;
    QColor c = QColor::fromHsv(hue, std::max(160, highlight.hsvSaturation()), highlight.value());
    const bool darkBase = base.lightnessF() < 0.5;
    for (int i = 0; i < 20 && contrastRatio(c, base) < 3.0; ++i)
        c = darkBase ? c.lighter(115) : c.darker(115);
    return c;
}

void StatsChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor text = pal.color(QPalette::Text);
    const QFontMetrics fm(font());
    const QRect area = plotArea();

    // Legend, left to right above the plot.
    int x = area.left();
    for (int s = 0; s < m_series.size(); ++s) {
        const QColor c = seriesColour(s);
        p.fillRect(QRect(x, 4 + fm.height() / 2 - 3, 14, 6), c);
        x += 18;
        p.setPen(text);
        p.drawText(QPoint(x, 4 + fm.ascent()), m_series.at(s).name);
        x += fm.horizontalAdvance(m_series.at(s).name) + 16;
    }

    double top = 0;
    for (const ChartSeries& s : m_series) {
        for (double v : s.values)
            top = std::max(top, v);
    }
    top = axisTop(top, m_decimals);

    // Value axis with its grid.
    QColor grid = pal.color(QPalette::Mid);
    grid.setAlpha(110);
    for (int i = 0; i <= kTicks; ++i) {
        const int y = area.bottom() - area.height() * i / kTicks;
        p.setPen(grid);
        p.drawLine(area.left(), y, area.right(), y);
        p.setPen(text);
        const QString label = number(top * i / kTicks);
        p.drawText(
            QRect(0, y - fm.height() / 2, area.left() - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter, label);
    }

    const int n = int(m_categories.size());
    if (n == 0) {
        p.setPen(text);
        p.drawText(area, Qt::AlignCenter, QStringLiteral("所选时间内没有记录"));
        return;
    }

    // Bucket labels, as many as fit side by side.
    // The labels of one chart are of one form: the one with the most characters is the widest
    // (measuring each of ten years of days would cost more than drawing them).
    const QString& longest = *std::max_element(m_categories.begin(), m_categories.end(),
        [](const QString& a, const QString& b) { return a.size() < b.size(); });
    const int widest = fm.horizontalAdvance(longest);
    const double slot = n > 1 ? double(area.width()) / double(n - 1) : double(area.width());
    const int every = std::max(1, int(std::ceil((widest + 12) / std::max(1.0, slot))));
    p.setPen(text);
    for (int i = 0; i < n; i += every) {
        const int cx = int(xOf(i, area));
        QRect box(cx - widest / 2 - 4, area.bottom() + 4, widest + 8, fm.height());
        box.moveLeft(std::clamp(box.left(), 0, std::max(0, width() - box.width())));
        p.drawText(box, Qt::AlignCenter, m_categories.at(i));
    }

    // The marked bucket.
    if (m_current >= 0) {
        QColor mark = pal.color(QPalette::Highlight);
        p.setPen(QPen(mark, 1, Qt::DashLine));
        const int cx = int(xOf(m_current, area));
        p.drawLine(cx, area.top(), cx, area.bottom());
    }

    const double scale = area.height() / top;
    for (int s = 0; s < m_series.size(); ++s) {
        const QColor c = seriesColour(s);
        const QVector<double>& values = m_series.at(s).values;
        QPolygonF line;
        if (n > area.width()) {
            // More buckets than pixels (ten years by day): each pixel column draws the lowest and
            // highest value of its buckets, which is what a line through all of them would cover.
            p.setRenderHint(QPainter::Antialiasing, false);
            int column = -1;
            double low = 0, high = 0;
            for (int i = 0; i <= n; ++i) {
                const int x = i < n ? int(xOf(i, area)) : -1;
                const double y = i < n ? area.bottom() - scale * values.value(i) : 0;
                if (x != column || i == n) {
                    if (column >= 0)
                        line << QPointF(column, high) << QPointF(column, low);
                    column = x;
                    low = high = y;
                } else {
                    low = std::max(low, y);
                    high = std::min(high, y);
                }
            }
        } else {
            p.setRenderHint(QPainter::Antialiasing, true);
            for (int i = 0; i < n; ++i)
                line << QPointF(xOf(i, area), area.bottom() - scale * values.value(i));
        }
        p.setPen(QPen(c, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(line);
        if (n <= 100) {
            p.setBrush(c);
            for (const QPointF& point : line)
                p.drawEllipse(point, 2.5, 2.5);
        }
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void StatsChart::mouseMoveEvent(QMouseEvent* event)
{
    const int at = categoryAt(event->position().toPoint());
    if (at >= 0) {
        setCurrent(at);
        QToolTip::showText(event->globalPosition().toPoint(),
            valuesText(at).replace(QStringLiteral("  "), QStringLiteral("\n")), this);
    } else {
        QToolTip::hideText();
    }
    QWidget::mouseMoveEvent(event);
}

bool StatsChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int at = categoryAt(help->pos());
        if (at >= 0)
            QToolTip::showText(
                help->globalPos(), valuesText(at).replace(QStringLiteral("  "), QStringLiteral("\n")), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void StatsChart::keyPressEvent(QKeyEvent* event)
{
    const int n = int(m_categories.size());
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrent(m_current < 0 ? n - 1 : m_current - 1);
        return;
    case Qt::Key_Right:
        setCurrent(m_current < 0 ? 0 : m_current + 1);
        return;
    case Qt::Key_Home:
        setCurrent(0);
        return;
    case Qt::Key_End:
        setCurrent(n - 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

QImage StatsChart::picture()
{
    return grab().toImage();
}

} // namespace tandrel::stats
