#include "client/optout/optoutfeature.h"

#include "client/widgets/featureregistry.h"

namespace tandrel::optout {

void registerWindows(FeatureRegistry&)
{
    // The list's window is not built yet: its numbers are kept by the replies and honoured by the
    // sends through the operations alone.
}

} // namespace tandrel::optout
