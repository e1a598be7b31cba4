// The log file: what reaches it, and what never does.
#include "common/logging.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

TEST(Logging, SecretsAreMasked)
{
    struct Case {
        const char* text;
        const char* masked;
    };
    // Names match in any case, a value ends at "&" or a space, msg is masked as well, and an empty
    // password still becomes "***".
    const Case cases[] = {
        { "http://h/softlogin.asp?uid=alice&pwd=secret99&proid=1", "http://h/softlogin.asp?uid=alice&pwd=***&proid=1" },
        { "editpwd.asp?uid=a&pwd=old1&newpwd=n3w", "editpwd.asp?uid=a&pwd=***&newpwd=***" },
        { "PWD=X y", "PWD=*** y" },
        { "msg=%C4%E3%BA%C3&mob=138", "msg=***&mob=138" },
        { "no secrets here", "no secrets here" },
        { "pwd=", "pwd=***" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskSecrets(QString::fromUtf8(c.text)), QString::fromUtf8(c.masked)) << c.text;
}

TEST(Logging, FileGetsWarningsButNeverAPassword)
{
    TempFolder folder;
    const QString path = folder.file("state/quorvane.log");
    // The bound of 400 is small enough that the twenty warnings below run past it.
    installLogFile(QStringLiteral("quorvane"), path, 400);
    EXPECT_EQ(logFilePath(), path);
    // Debug output of the service category is switched on so that the qCDebug line below reaches
    // the file.
    QLoggingCategory::setFilterRules(QStringLiteral("tandrel.service.debug=true"));
    qCDebug(lcService) << "GET" << maskSecrets(QStringLiteral("http://h/softlogin.asp?uid=alice&pwd=secret99"));
    // This text is not masked before logging; the check below that secret99 never appears holds
    // only if the file writer masks it as well.
    qCWarning(lcStore) << "record not stored: pwd=secret99";
    const QByteArray text = readFile(path);
    EXPECT_TRUE(text.contains("tandrel.service")) << text.constData();
    EXPECT_TRUE(text.contains("record not stored")) << text.constData();
    EXPECT_FALSE(text.contains("secret99")) << text.constData();

    // Past the size bound the file starts again, keeping one older file.
    for (int i = 0; i < 20; ++i)
        qCWarning(lcStore) << "line" << i;
    EXPECT_TRUE(QFile::exists(path + ".1"));
    // After the restart the current file holds only the lines written since then.
    EXPECT_LT(QFileInfo(path).size(), 600);
    QLoggingCategory::setFilterRules(QString());
    // Filter rules and message handler are reset so that later tests do not write into this
    // removed temporary folder.
    qInstallMessageHandler(nullptr);
}

} // namespace
} // namespace tandrel::test
