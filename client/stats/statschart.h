#pragma once
// The statistics' chart, a Qt Charts view: a line for each series over the buckets of a period,
// the value axis from 0 to a round top, the bucket axis labelled with as many bucket names as fit.
// Its colours follow the widget's palette (the background the base, texts the text colour, each
// line's colour turned from the highlight's hue and kept readable on the base), again whenever the
// palette changes. The pointer over the plot marks the bucket under it and shows its values as a
// tool tip; with the keyboard, Left and Right (Home, End) move the mark, whose values the page
// reads out. picture() is what "保存图片" writes.
#include <QChartView>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QVector>

class QCategoryAxis;
class QLineSeries;
class QValueAxis;

namespace tandrel::stats {

struct ChartSeries {
    QString name;
    QVector<double> values; // one per category
};

class StatsChart : public QChartView {
    Q_OBJECT
public:
    explicit StatsChart(QWidget* parent = nullptr);

    // decimals: of the values as shown (0 for counts, 2 for money).
    void setData(const QStringList& categories, const QList<ChartSeries>& series, int decimals);
    const QStringList& categories() const { return m_categories; }
    const QList<ChartSeries>& series() const { return m_series; }
    // The lines as drawn, in the order of series().
    const QList<QLineSeries*>& lines() const { return m_lines; }
    // The value axis' top, and the bucket labels shown (a subset of categories() when they do not
    // all fit).
    double axisTop() const;
    QStringList shownLabels() const;

    // The marked bucket (-1: none).
    int current() const { return m_current; }
    void setCurrent(int category);
    // "2026-03-02  短信条数：12  彩信条数：0 ..." for a bucket; empty outside.
    QString valuesText(int category) const;
    // The bucket under a point of the view (-1: none), and the point of the view where a bucket's
    // line stands (halfway up the plot).
    int categoryAt(const QPoint& point) const;
    QPoint pointOf(int category) const;

    QImage picture();

    QSize minimumSizeHint() const override { return QSize(320, 200); }
    QSize sizeHint() const override { return QSize(640, 320); }

signals:
    void currentChanged(int category);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void applyPalette();
    void placeLabels();
    void placeMark();
    QColor seriesColour(int series) const;
    QString number(double value) const;

    QStringList m_categories;
    QList<ChartSeries> m_series;
    QList<QLineSeries*> m_lines;
    QLineSeries* m_mark = nullptr;
    QValueAxis* m_values = nullptr;
    QCategoryAxis* m_buckets = nullptr;
    int m_decimals = 0;
    int m_current = -1;
    int m_labelEvery = 0;
};

} // namespace tandrel::stats
