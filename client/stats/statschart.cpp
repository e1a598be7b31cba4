#include "client/stats/statschart.h"

#include "client/widgets/readable.h"

#include <QCategoryAxis>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QToolTip>
#include <QValueAxis>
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
double topFor(double largest, int decimals)
{
    const double top = roundCeiling(largest);
    return decimals > 0 ? top : std::ceil(top / kTicks) * kTicks;
}

QString tipText(const QString& values)
{
    return QString(values).replace(QStringLiteral("  "), QStringLiteral("\n"));
}

} // namespace

StatsChart::StatsChart(QWidget* parent)
    : QChartView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setRubberBand(QChartView::NoRubberBand);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    QChart* c = chart();
    c->setAnimationOptions(QChart::NoAnimation);
    c->setBackgroundRoundness(0);
    c->setMargins(QMargins(4, 4, 8, 4));
    c->legend()->setAlignment(Qt::AlignTop);
    m_values = new QValueAxis(c);
    m_buckets = new QCategoryAxis(c);
    m_buckets->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    c->addAxis(m_values, Qt::AlignLeft);
    c->addAxis(m_buckets, Qt::AlignBottom);
    // The marked bucket: a dashed upright line, no entry in the legend.
    m_mark = new QLineSeries(c);
    c->addSeries(m_mark);
    m_mark->attachAxis(m_buckets);
    m_mark->attachAxis(m_values);
    for (QLegendMarker* marker : c->legend()->markers(m_mark))
        marker->setVisible(false);
    connect(c, &QChart::plotAreaChanged, this, [this] { placeLabels(); });
    setData({}, {}, 0);
}

void StatsChart::setData(const QStringList& categories, const QList<ChartSeries>& series, int decimals)
{
    m_categories = categories;
    m_series = series;
    m_decimals = decimals;
    m_current = -1;

    // The lines of the last view are kept and given the new points: a line made anew costs its
    // legend entry, its theme and its axes each time.
    QChart* c = chart();
    while (m_lines.size() > series.size()) {
        QLineSeries* line = m_lines.takeLast();
        c->removeSeries(line);
        delete line;
    }
    while (m_lines.size() < series.size()) {
        auto* line = new QLineSeries(c);
        c->addSeries(line);
        line->attachAxis(m_buckets);
        line->attachAxis(m_values);
        m_lines << line;
    }

    // The axes first: each line then lays itself out once, against its final ranges.
    const int n = int(categories.size());
    double largest = 0;
    for (const ChartSeries& s : series) {
        for (int i = 0; i < n; ++i)
            largest = std::max(largest, s.values.value(i));
    }
    m_values->setRange(0, topFor(largest, decimals));
    m_values->setTickCount(kTicks + 1);
    m_values->setLabelFormat(
        decimals > 0 ? QStringLiteral("%.") + QString::number(decimals) + QLatin1Char('f') : QStringLiteral("%d"));
    if (n > 1)
        m_buckets->setRange(0, n - 1);
    else
        m_buckets->setRange(-1, 1);
    for (int s = 0; s < series.size(); ++s) {
        QLineSeries* line = m_lines.at(s);
        line->setName(series.at(s).name);
        QList<QPointF> points;
        points.reserve(n);
        for (int i = 0; i < n; ++i)
            points << QPointF(i, series.at(s).values.value(i));
        line->replace(points);
        // Dots only while they can be told apart.
        line->setPointsVisible(n <= 100);
    }
    c->setTitle(n == 0 ? QStringLiteral("所选时间内没有记录") : QString());
    // Thousands of buckets lie closer than a pixel: smoothing a line through all of them costs far
    // more than it shows.
    setRenderHint(QPainter::Antialiasing, n <= 400);

    m_labelEvery = 0;
    placeLabels();
    placeMark();
    applyPalette();
    emit currentChanged(m_current);
}

double StatsChart::axisTop() const
{
    return m_values->max();
}

QStringList StatsChart::shownLabels() const
{
    return m_buckets->categoriesLabels();
}

void StatsChart::placeLabels()
{
    const int n = int(m_categories.size());
    // The labels of one chart are of one form: the one with the most characters is the widest
    // (measuring each of ten years of days would cost more than the drawing).
    int every = 1;
    if (n > 0) {
        const QString& longest = *std::max_element(m_categories.begin(), m_categories.end(),
            [](const QString& a, const QString& b) { return a.size() < b.size(); });
        const int widest = QFontMetrics(m_buckets->labelsFont()).horizontalAdvance(longest);
        // Room on the right for half the last label, which stands on the plot's right edge.
        const QMargins margins(4, 4, 4 + widest / 2, 4);
        if (chart()->margins() != margins)
            chart()->setMargins(margins);
        double plotWidth = chart()->plotArea().width();
        if (plotWidth <= 0)
            plotWidth = width() - 80;
        // Qt Charts gives each label of the axis an equal share of its width (one share more
        // than there are labels) and cuts a label longer than that: as many labels as leave each
        // its whole text.
        const int fit = std::max(1, int(plotWidth / (widest + 16)) - 1);
        every = std::max(1, int(std::ceil(double(n) / fit)));
    }
    if (every == m_labelEvery)
        return;
    m_labelEvery = every;
    for (const QString& label : m_buckets->categoriesLabels())
        m_buckets->remove(label);
    // The first bucket's label stands on the axis' start: its category begins before it.
    m_buckets->setStartValue(-1);
    for (int i = 0; i < n; i += every)
        m_buckets->append(m_categories.at(i), i);
}

void StatsChart::placeMark()
{
    if (m_current < 0 || m_categories.isEmpty()) {
        m_mark->clear();
        return;
    }
    m_mark->replace({ QPointF(m_current, 0), QPointF(m_current, m_values->max()) });
}

void StatsChart::setCurrent(int category)
{
    const int next = m_categories.isEmpty() ? -1 : std::clamp(category, 0, int(m_categories.size()) - 1);
    if (next == m_current)
        return;
    m_current = next;
    placeMark();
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

int StatsChart::categoryAt(const QPoint& point) const
{
    const int n = int(m_categories.size());
    if (n == 0)
        return -1;
    const QPointF inChart = chart()->mapFromScene(mapToScene(point));
    if (!chart()->plotArea().adjusted(-8, -8, 8, 8).contains(inChart))
        return -1;
    if (n == 1)
        return 0;
    const QPointF value = chart()->mapToValue(inChart, m_mark);
    return std::clamp(int(std::lround(value.x())), 0, n - 1);
}

QPoint StatsChart::pointOf(int category) const
{
    const QPointF inChart = chart()->mapToPosition(QPointF(category, m_values->max() / 2), m_mark);
    return mapFromScene(chart()->mapToScene(inChart));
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

void StatsChart::applyPalette()
{
    const QPalette& pal = palette();
    const QColor base = pal.color(QPalette::Base);
    const QColor text = pal.color(QPalette::Text);
    QColor grid = pal.color(QPalette::Mid);
    grid.setAlpha(110);

    QChart* c = chart();
    setBackgroundBrush(base);
    c->setBackgroundBrush(base);
    // The frame shows where the keyboard is.
    c->setBackgroundPen(hasFocus() ? QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine) : QPen(Qt::NoPen));
    c->setPlotAreaBackgroundVisible(false);
    c->setTitleBrush(text);
    c->legend()->setLabelColor(text);
    for (QAbstractAxis* axis : { static_cast<QAbstractAxis*>(m_values), static_cast<QAbstractAxis*>(m_buckets) }) {
        axis->setLabelsBrush(text);
        axis->setLinePenColor(text);
        axis->setGridLineColor(grid);
        axis->setShadesVisible(false);
    }
    for (int s = 0; s < m_lines.size(); ++s) {
        const QColor colour = seriesColour(s);
        m_lines.at(s)->setPen(QPen(colour, 2));
        m_lines.at(s)->setBrush(colour);
    }
    m_mark->setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DashLine));
}

void StatsChart::changeEvent(QEvent* event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void StatsChart::focusInEvent(QFocusEvent* event)
{
    QChartView::focusInEvent(event);
    applyPalette();
}

void StatsChart::focusOutEvent(QFocusEvent* event)
{
    QChartView::focusOutEvent(event);
    applyPalette();
}

void StatsChart::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    placeLabels();
}

void StatsChart::mouseMoveEvent(QMouseEvent* event)
{
    const int at = categoryAt(event->position().toPoint());
    if (at >= 0) {
        setCurrent(at);
        QToolTip::showText(event->globalPosition().toPoint(), tipText(valuesText(at)), this);
    } else {
        QToolTip::hideText();
    }
    QChartView::mouseMoveEvent(event);
}

bool StatsChart::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const int at = categoryAt(help->pos());
        if (at >= 0)
            QToolTip::showText(help->globalPos(), tipText(valuesText(at)), this);
        else
            QToolTip::hideText();
        return true;
    }
    default:
        return QChartView::viewportEvent(event);
    }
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
        QChartView::keyPressEvent(event);
    }
}

QImage StatsChart::picture()
{
    // The chart lays out its legend and axes on posted layout requests: a view chosen just now is
    // drawn as it now stands.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return grab().toImage();
}

} // namespace tandrel::stats
