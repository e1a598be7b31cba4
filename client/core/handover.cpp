/*
 * Maps each import target to the text held by the import window's hidden target field; any other
 * value gives an empty string.
 */
#include "client/core/handover.h"

namespace tandrel {

QString importTargetName(ImportTarget target)
{
    switch (target) {
    case ImportTarget::Sms:
        return QStringLiteral("form3");
    case ImportTarget::Voice:
        return QStringLiteral("form12");
    case ImportTarget::AddressBook:
        return QStringLiteral("form4");
    }
    return QString();
}

} // namespace tandrel
