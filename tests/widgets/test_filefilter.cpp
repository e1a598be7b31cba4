// The file dialogs' filters: pairs separated by "|" turned into the dialogs' own form.
#include "client/widgets/filefilter.h"

#include <gtest/gtest.h>

using namespace tandrel;

TEST(FileTypeFilter, PairsBecomeTheDialogsFilters)
{
    const struct {
        QString pairs;
        QString filter;
    } cases[] = {
        { QStringLiteral("txt|*.txt|text|*.text|所有文件|*.*"),
            QStringLiteral("txt (*.txt);;text (*.text);;所有文件 (*.*)") },
        { QStringLiteral("文本文件.txt|*.txt|所有文件.*|*.*"),
            QStringLiteral("文本文件.txt (*.txt);;所有文件.* (*.*)") },
        { QStringLiteral("Word文档|*.doc|no pattern"), QStringLiteral("Word文档 (*.doc)") }, // a lone name is dropped
        { QString(), QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileTypeFilter(c.pairs), c.filter) << c.pairs.toStdString();
}
