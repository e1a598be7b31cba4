/*
 * Registers the MMS window with the feature registry: its id, order and feature, a factory that
 * makes a TForm14 from the context and handover, and a button with a painted tile icon and Ctrl+2
 * as its shortcut.
 */
#include "client/mms/mmsfeature.h"

#include "client/mms/tform14.h"
#include "client/widgets/featureregistry.h"

#include <QPainter>

namespace tandrel::mms {
namespace {

// Draws a rounded frame, a polyline and a filled white circle on the coloured tile that
// featureTile paints; the requested size is passed on to it.
QIcon icon(int size)
{
    return featureTile(
        QColor(0xe0, 0x5a, 0x8a),
        [](QPainter& p) {
            p.drawRoundedRect(QRectF(18, 24, 64, 52), 6, 6);
            p.drawPolyline(
                QPolygonF({ QPointF(24, 70), QPointF(42, 48), QPointF(56, 62), QPointF(64, 54), QPointF(78, 70) }));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(66, 38), 5, 5);
        },
        size);
}

} // namespace

void registerWindows(FeatureRegistry& registry)
{
    FeatureWindow mms;
    mms.id = QStringLiteral("mms");
    mms.order = 160;
    mms.feature = Feature::Mms;
    mms.create = [](AppContext& context, HandOver& handover) { return new TForm14(context, handover); };
    mms.button = FeatureButton { QStringLiteral("Image5"), QStringLiteral("彩信发送"), icon, 20,
        QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_2)) };
    registry.add(mms);
}

} // namespace tandrel::mms
