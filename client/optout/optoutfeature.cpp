#include "client/optout/optoutfeature.h"

#include "client/optout/optoutpage.h"
#include "client/widgets/featureregistry.h"

namespace tandrel::optout {

void registerWindows(FeatureRegistry& registry)
{
    FeatureWindow page;
    page.id = QStringLiteral("optout");
    page.order = 180;
    // A page of the main window, opened from the replies where its numbers come from: the feature
    // bar has no room left at 800x600.
    page.feature = Feature::OptOut;
    page.create = [](AppContext& context, HandOver& handover) { return new OptOutPage(context, handover); };
    registry.add(page);
}

} // namespace tandrel::optout
