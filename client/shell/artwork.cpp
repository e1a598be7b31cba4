#include "client/shell/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QtMath>

namespace tandrel {
namespace {

QColor tileColour(Artwork which)
{
    switch (which) {
    case Artwork::Sms:
        return QColor(0x2f, 0x80, 0xed);
    case Artwork::Mms:
        return QColor(0xe0, 0x5a, 0x8a);
    case Artwork::Fax:
        return QColor(0x56, 0x6a, 0x7e);
    case Artwork::Voice:
        return QColor(0x27, 0xae, 0x60);
    case Artwork::Contacts:
        return QColor(0xf2, 0x99, 0x4a);
    case Artwork::Records:
        return QColor(0x9b, 0x51, 0xe0);
    case Artwork::Phrases:
        return QColor(0x16, 0xa0, 0x85);
    case Artwork::Replies:
        return QColor(0x29, 0x80, 0xb9);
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
    case Artwork::Sms:
    case Artwork::Chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(18, 22, 64, 44), 12, 12);
        bubble.moveTo(34, 66);
        bubble.lineTo(28, 80);
        bubble.lineTo(48, 66);
        p.drawPath(bubble.simplified());
        if (which == Artwork::Sms) {
            p.drawLine(32, 38, 68, 38);
            p.drawLine(32, 50, 58, 50);
        } else {
            p.setBrush(Qt::white);
            for (int x : { 36, 50, 64 })
                p.drawEllipse(QPointF(x, 44), 3, 3);
        }
        break;
    }
    case Artwork::Mms:
        p.drawRoundedRect(QRectF(18, 24, 64, 52), 6, 6);
        p.drawPolyline(
            QPolygonF({ QPointF(24, 70), QPointF(42, 48), QPointF(56, 62), QPointF(64, 54), QPointF(78, 70) }));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(66, 38), 5, 5);
        break;
    case Artwork::Fax:
        p.drawRect(QRectF(32, 18, 36, 22));
        p.drawRoundedRect(QRectF(18, 40, 64, 30), 6, 6);
        p.drawRect(QRectF(32, 60, 36, 22));
        p.drawLine(40, 70, 60, 70);
        break;
    case Artwork::Voice:
        p.drawRoundedRect(QRectF(40, 16, 20, 40), 10, 10);
        p.drawArc(QRectF(28, 30, 44, 38), 180 * 16, 180 * 16);
        p.drawLine(50, 68, 50, 82);
        p.drawLine(38, 82, 62, 82);
        break;
    case Artwork::Contacts:
        p.drawEllipse(QPointF(50, 36), 13, 13);
        p.drawArc(QRectF(24, 56, 52, 44), 0, 180 * 16);
        break;
    case Artwork::Records:
        for (int y : { 30, 50, 70 }) {
            p.drawPoint(QPointF(26, y));
            p.drawLine(38, y, 76, y);
        }
        break;
    case Artwork::Phrases:
        p.drawRoundedRect(QRectF(26, 16, 48, 66), 5, 5);
        p.drawLine(36, 34, 64, 34);
        p.drawLine(36, 48, 64, 48);
        p.drawLine(36, 62, 54, 62);
        break;
    case Artwork::Replies:
        p.drawRect(QRectF(18, 28, 64, 44));
        p.drawPolyline(QPolygonF({ QPointF(18, 28), QPointF(50, 54), QPointF(82, 28) }));
        break;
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

} // namespace

QColor accentColour()
{
    return QColor(0x1f, 0x5f, 0xa8);
}

QIcon featureIcon(Artwork which, int size)
{
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, tileColour(which).lighter(120));
    g.setColorAt(1, tileColour(which));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    p.scale(size / 100.0, size / 100.0);
    drawGlyph(p, which);
    return QIcon(pm);
}

QIcon frameButtonIcon(FrameButton which, int size, const QColor& colour)
{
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
    drawGlyph(p, Artwork::Sms);
    return pm;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
        icon.addPixmap(applicationPicture(size));
    return icon;
}

QList<QIcon> trayFrames()
{
    // The tray shows the program's icon, then its blinking frames.
    QList<QIcon> frames { applicationIcon() };
    for (int i = 1; i < 4; ++i) {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accentColour().lighter(100 + i * 15));
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
        p.scale(0.32, 0.32);
        drawGlyph(p, Artwork::Sms);
        frames << QIcon(pm);
    }
    return frames;
}

QPixmap defaultLoginBackground(int width, int height, const QPalette& palette)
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

    QFont title = p.font();
    title.setPixelSize(22);
    title.setBold(true);
    p.setFont(title);
    p.setPen(palette.color(QPalette::HighlightedText));
    p.drawText(QRect(24, 24, width - 48, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tandrel 短信平台"));

    QFont label = p.font();
    label.setPixelSize(13);
    label.setBold(false);
    p.setFont(label);
    p.setPen(palette.color(QPalette::WindowText));
    p.drawText(QRect(56, 82, 60, 24), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("账  号："));
    p.drawText(QRect(56, 114, 60, 24), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("密  码："));
    return pm;
}

} // namespace tandrel
