/*
 * Registers the statistics page with the feature registry: its id, its place in the order, a
 * factory that goes through makeStatsPage, and a button with a drawn icon and the Ctrl+0 shortcut.
 */
#include "client/stats/statsfeature.h"

#include "client/stats/statspagemaker.h"
#include "client/widgets/featureregistry.h"

#include <QPainter>

namespace tandrel::stats {
namespace {

// The icon is a tile drawn by featureTile: a base line with three bars standing on it, each taller
// than the one before.
QIcon icon(int size)
{
    return featureTile(
        QColor(0x3d, 0x6b, 0x4f),
        [](QPainter& p) {
            p.drawLine(20, 80, 84, 80);
            p.drawRect(QRectF(26, 56, 12, 24));
            p.drawRect(QRectF(46, 36, 12, 44));
            p.drawRect(QRectF(66, 22, 12, 58));
        },
        size);
}

} // namespace

void registerWindows(FeatureRegistry& registry)
{
    FeatureWindow page;
    page.id = QStringLiteral("stats");
    page.order = 170;
    page.create = [](AppContext& context, HandOver& handover) { return makeStatsPage(context, handover); };
    page.button = FeatureButton { QStringLiteral("ImageStats"), QStringLiteral("统计"), icon, 85,
        QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_0)) };
    registry.add(page);
}

} // namespace tandrel::stats
