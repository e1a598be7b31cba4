/*
 * Registers the campaign page with the feature registry. It gives the page an id, a sort order, a
 * factory for an empty named widget, and a button whose tile is drawn with a circle at the
 * requested size.
 */
#include "client/campaign/campaignfeature.h"

#include "client/widgets/featureregistry.h"

#include <QPainter>
#include <QWidget>

namespace tandrel::campaign {

void registerWindows(FeatureRegistry& registry)
{
    FeatureWindow page;
    page.id = QStringLiteral("campaign");
    page.order = 170;
    // The context and hand-over are unused; each call builds a fresh, empty widget.
    page.create = [](AppContext&, HandOver&) {
        auto* window = new QWidget;
        window->setObjectName(QStringLiteral("TCampaign"));
        return window;
    };
    page.button = FeatureButton { QStringLiteral("bt_campaign"), QStringLiteral("营销活动"),
        [](int size) {
            return featureTile(
                QColor(0x8e, 0x44, 0xad), [](QPainter& p) { p.drawEllipse(30, 30, 40, 40); }, size);
        },
        85 };
    registry.add(page);
}

} // namespace tandrel::campaign
