/*
 * Splits on "|" and pairs each description with the pattern after it. A trailing unpaired part is
 * dropped, so "A|*.a|B" gives "A (*.a)".
 */
#include "client/widgets/filefilter.h"

#include <QStringList>

namespace tandrel {

QString fileTypeFilter(const QString& pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

} // namespace tandrel
