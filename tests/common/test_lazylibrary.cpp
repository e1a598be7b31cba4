// Libraries opened on first use: the table filled once, and a missing library or function named
// in the user's words instead of the program failing.
#include "common/lazylibrary.h"

#include <gtest/gtest.h>

using namespace tandrel;

namespace {

using VersionFunction = const char* (*)();

TEST(LazyLibrary, FillsItsTableOnceAndKeepsIt)
{
    LazyLibrary zlib("libz.so.1", "zlib");
    VersionFunction version = nullptr;
    int resolved = 0;
    const auto resolve = [&](LazyLibrary& lib) {
        ++resolved;
        return lib.bind(version, "zlibVersion");
    };
    ASSERT_TRUE(zlib.load(resolve));
    EXPECT_TRUE(zlib.load(resolve));
    EXPECT_EQ(resolved, 1);
    ASSERT_TRUE(version);
    EXPECT_EQ(version()[0], '1');
    EXPECT_TRUE(zlib.errorText().isEmpty());
}

TEST(LazyLibrary, NamesWhatIsMissing)
{
    // The system's own reason follows the first case's text, in the system's words.
    struct Case {
        const char* file;
        const char* function;
        QString error;
    };
    const Case cases[] = {
        { "libtandrel-none.so.9", "zlibVersion",
            QStringLiteral("无法加载程序库 测试库（libtandrel-none.so.9）：libtandrel-none.so.9: ") },
        { "libz.so.1", "tandrelNoSuchFunction",
            QStringLiteral("程序库 测试库（libz.so.1）缺少函数 tandrelNoSuchFunction，请安装与本程序相配的版本") },
    };
    for (const Case& c : cases) {
        LazyLibrary lib(c.file, "测试库");
        VersionFunction version = nullptr;
        const auto resolve = [&](LazyLibrary& l) { return l.bind(version, c.function); };
        EXPECT_FALSE(lib.load(resolve)) << c.file;
        EXPECT_FALSE(lib.load(resolve)) << c.file;
        EXPECT_TRUE(lib.errorText().startsWith(c.error)) << lib.errorText().toStdString();
    }
}

} // namespace
