#pragma once
// The statistics' chart: a line for each series over the buckets of a period, drawn with the
// palette (each series' colour turned from the highlight's hue, kept readable on the base), with
// its axes and legend. The pointer over a bucket shows that bucket's values as a tool tip; with the
// keyboard, Left and Right (Home, End) move the marked bucket, whose values the page reads out.
// picture() is what "保存图片" writes.
#include <QImage>
#include <QList>
#include <QStringList>
#include <QVector>
#include <QWidget>

namespace tandrel::stats {

struct ChartSeries {
    QString name;
    QVector<double> values; // one per category
};

class StatsChart : public QWidget {
    Q_OBJECT
public:
    explicit StatsChart(QWidget* parent = nullptr);

    // decimals: of the values as shown (0 for counts, 2 for money).
    void setData(const QStringList& categories, const QList<ChartSeries>& series, int decimals);
    const QStringList& categories() const { return m_categories; }
    const QList<ChartSeries>& series() const { return m_series; }

    // The marked bucket (-1: none).
    int current() const { return m_current; }
    void setCurrent(int category);
    // "2026-03-02  短信条数：12  彩信条数：0 ..." for a bucket; empty outside.
    QString valuesText(int category) const;
    // The bucket under a point of the widget (-1: none).
    int categoryAt(const QPoint& point) const;

    QImage picture();

    QSize minimumSizeHint() const override { return QSize(320, 200); }
    QSize sizeHint() const override { return QSize(640, 320); }

signals:
    void currentChanged(int category);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect plotArea() const;
    double xOf(int category, const QRect& area) const;
    QColor seriesColour(int series) const;
    QString number(double value) const;

    QStringList m_categories;
    QList<ChartSeries> m_series;
    int m_decimals = 0;
    int m_current = -1;
};

} // namespace tandrel::stats
