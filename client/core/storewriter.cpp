/*
 * Fixed user-facing wording for a failed store write, shown as a warning box through Dialogs.
 */
#include "client/core/storewriter.h"

namespace tandrel {

QString StoreWriter::failureMessage()
{
    return QStringLiteral("数据保存失败，请稍后再试！");
}

void StoreWriter::tellFailure(Dialogs& dialogs)
{
    dialogs.message(failureMessage(), QStringLiteral("提示"), Dialogs::Icon::Warning);
}

} // namespace tandrel
