#include "client/shell/artwork.h"

#include "client/widgets/featureregistry.h"

#include <QCoreApplication>
#include <QHash>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QtMath>

#include <functional>
#include <iterator>

namespace tandrel {
namespace {

QColor tileColour(Artwork which)
{
    switch (which) {
    case Artwork::Bubble:
        return QColor(0x2f, 0x80, 0xed);
    case Artwork::Maintenance:
        return QColor(0x7f, 0x8c, 0x8d);
    case Artwork::Help:
        return QColor(0xf3, 0x9c, 0x12);
    case Artwork::Exit:
        return QColor(0xc0, 0x39, 0x2b);
    case Artwork::Chat:
        return QColor(0x1a, 0xbc, 0x9c);
    }
    return Qt::gray;
}

void drawGlyph(QPainter& p, Artwork which)
{
    // Glyphs are drawn in a 100 by 100 box.
    QPen pen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (which) {
    case Artwork::Bubble:
    case Artwork::Chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(18, 22, 64, 44), 12, 12);
        bubble.moveTo(34, 66);
        bubble.lineTo(28, 80);
        bubble.lineTo(48, 66);
        p.drawPath(bubble.simplified());
        if (which == Artwork::Bubble) {
            p.drawLine(32, 38, 68, 38);
            p.drawLine(32, 50, 58, 50);
        } else {
            p.setBrush(Qt::white);
            for (int x : { 36, 50, 64 })
                p.drawEllipse(QPointF(x, 44), 3, 3);
        }
        break;
    }
    case Artwork::Maintenance: {
        p.drawEllipse(QPointF(50, 50), 14, 14);
        for (int i = 0; i < 8; ++i) {
            const qreal a = qDegreesToRadians(45.0 * i);
            p.drawLine(QPointF(50 + 22 * qCos(a), 50 + 22 * qSin(a)), QPointF(50 + 32 * qCos(a), 50 + 32 * qSin(a)));
        }
        break;
    }
    case Artwork::Help: {
        QFont f = p.font();
        f.setPixelSize(64);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, 100, 100), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case Artwork::Exit:
        p.drawArc(QRectF(24, 26, 52, 52), 120 * 16, 300 * 16);
        p.drawLine(50, 18, 50, 50);
        break;
    }
}

// The program's icon, each size drawn the first time it is asked for and kept: a window or the tray
// asks for one or two of its sizes, often later than the start.
class ApplicationIconEngine : public QIconEngine {
public:
    static constexpr int kSizes[] = { 16, 22, 24, 32, 48, 64, 128, 256 };

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The nearest drawn size at or above the one asked for, as an icon of those pixmaps
        // would pick, scaled down by whoever shows it.
        const int want = qMax(size.width(), size.height());
        int pick = kSizes[std::size(kSizes) - 1];
        for (int s : kSizes) {
            if (s >= want) {
                pick = s;
                break;
            }
        }
        QPixmap& drawn = m_drawn[pick];
        if (drawn.isNull())
            drawn = applicationPicture(pick);
        if (mode == QIcon::Disabled || mode == QIcon::Selected)
            return QIconEngine::pixmap(size, mode, state);
        return drawn;
    }
    QIconEngine* clone() const override { return new ApplicationIconEngine(*this); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int s : kSizes)
            sizes << QSize(s, s);
        return sizes;
    }
    QString key() const override { return QStringLiteral("tandrel-application"); }

private:
    QHash<int, QPixmap> m_drawn;
};

// Icons drawn once for the run: emptied when the application object goes, before the window
// system they were drawn for.
QHash<quint64, QIcon>* g_icons = nullptr;

// An icon of one size drawn when it is first shown, not when it is made: the tray's blinking
// frames are made at the start but shown only when something calls for attention.
class DrawnWhenShownEngine : public QIconEngine {
public:
    DrawnWhenShownEngine(int size, std::function<QPixmap()> draw)
        : m_size(size)
        , m_draw(std::move(draw))
    { }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (m_drawn.isNull())
            m_drawn = m_draw();
        if (mode == QIcon::Disabled || mode == QIcon::Selected)
            return QIconEngine::pixmap(size, mode, state);
        return m_drawn;
    }
    QIconEngine* clone() const override { return new DrawnWhenShownEngine(*this); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return { QSize(m_size, m_size) }; }

private:
    int m_size;
    std::function<QPixmap()> m_draw;
    QPixmap m_drawn;
};

QIcon cachedIcon(quint64 key, const std::function<QIcon()>& draw)
{
    if (!g_icons) {
        g_icons = new QHash<quint64, QIcon>;
        qAddPostRoutine([] {
            delete g_icons;
            g_icons = nullptr;
        });
    }
    auto it = g_icons->constFind(key);
    if (it != g_icons->constEnd())
        return *it;
    const QIcon icon = draw();
    g_icons->insert(key, icon);
    return icon;
}

// Keys: what (feature tiles, frame buttons, the program's icon), which, size and colour.
quint64 iconKey(int kind, int which, int size, QRgb colour = 0)
{
    return (quint64(kind) << 60) | (quint64(which & 0xff) << 52) | (quint64(size & 0xfffff) << 32) | colour;
}

} // namespace

QColor accentColour()
{
    return QColor(0x1f, 0x5f, 0xa8);
}

QIcon featureIcon(Artwork which, int size)
{
    return cachedIcon(iconKey(1, int(which), size), [which, size] {
        return featureTile(
            tileColour(which), [which](QPainter& p) { drawGlyph(p, which); }, size);
    });
}

QIcon frameButtonIcon(FrameButton which, int size, const QColor& colour)
{
    return cachedIcon(iconKey(2, int(which), size, colour.rgba()), [which, size, colour] {
        QPixmap pm(size * 2, size * 2);
        pm.setDevicePixelRatio(2.0);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        const qreal a = size * 0.28, b = size * 0.72;
        switch (which) {
        case FrameButton::Minimise:
            p.drawLine(QPointF(a, b), QPointF(b, b));
            break;
        case FrameButton::Maximise:
            p.drawRect(QRectF(a, a, b - a, b - a));
            break;
        case FrameButton::Restore: {
            // Two frames, one behind the other.
            const qreal d = size * 0.12;
            p.drawRect(QRectF(a, a + d, b - a - d, b - a - d));
            p.drawPolyline(QPolygonF(
                { QPointF(a + d, a + d), QPointF(a + d, a), QPointF(b, a), QPointF(b, b - d), QPointF(b - d, b - d) }));
            break;
        }
        case FrameButton::Close:
            p.drawLine(QPointF(a, a), QPointF(b, b));
            p.drawLine(QPointF(a, b), QPointF(b, a));
            break;
        }
        return QIcon(pm);
    });
}

QPixmap applicationPicture(int size)
{
    // The same picture as data/icons/tandrel.svg: a blue tile with the message bubble.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);
    QLinearGradient fill(0, 0, 0, 100);
    fill.setColorAt(0, QColor(0x3b, 0x82, 0xc8));
    fill.setColorAt(1, QColor(0x1f, 0x5f, 0xa8));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(4, 4, 92, 92), 20, 20);
    drawGlyph(p, Artwork::Bubble);
    return pm;
}

QIcon applicationIcon()
{
    return cachedIcon(iconKey(3, 0, 0), [] { return QIcon(new ApplicationIconEngine); });
}

QList<QIcon> trayFrames()
{
    // The tray shows the program's icon, then its blinking frames.
    QList<QIcon> frames { applicationIcon() };
    for (int i = 1; i < 4; ++i) {
        frames << cachedIcon(iconKey(4, i, 32), [i] {
            return QIcon(new DrawnWhenShownEngine(32, [i] {
                QPixmap pm(32, 32);
                pm.fill(Qt::transparent);
                QPainter p(&pm);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(accentColour().lighter(100 + i * 15));
                p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
                p.scale(0.32, 0.32);
                drawGlyph(p, Artwork::Bubble);
                return pm;
            }));
        });
    }
    return frames;
}

QPixmap defaultLoginBackground(
    int width, int height, const QPalette& palette, const QFont& font, const QRect& uidRow, const QRect& pwdRow)
{
    QPixmap pm(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor band = palette.color(QPalette::Highlight);
    QLinearGradient top(0, 0, width, 70);
    top.setColorAt(0, band);
    top.setColorAt(1, band.lighter(115));
    p.fillRect(0, 0, width, 70, top);
    p.fillRect(0, 70, width, height - 70, palette.color(QPalette::Window));
    p.setPen(palette.color(QPalette::Mid));
    p.drawRect(0, 0, width - 1, height - 1);

    QFont title = font;
    title.setPointSizeF(font.pointSizeF() * 1.6);
    title.setBold(true);
    p.setFont(title);
    p.setPen(palette.color(QPalette::HighlightedText));
    p.drawText(QRect(24, 24, width - 48, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tandrel 短信平台"));

    p.setFont(font);
    p.setPen(palette.color(QPalette::WindowText));
    for (const auto& [row, caption] :
        { std::pair { uidRow, QStringLiteral("账  号：") }, std::pair { pwdRow, QStringLiteral("密  码：") } })
        p.drawText(QRect(0, row.top(), row.left() - 4, row.height()), Qt::AlignRight | Qt::AlignVCenter, caption);
    return pm;
}

} // namespace tandrel
