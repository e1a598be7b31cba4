// Packed update files: the trailer decides the file's size; malformed packs fail cleanly.
#include "tests/support/simsupport.h"
#include "tests/updater/updaterfixture.h"
#include "tools/servicesim/updateserver.h"
#include "updater/unpackfile.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tandrel;
using namespace tandrel::updater;
using servicesim::qdxLayout;
using servicesim::zlibCompress;

namespace {

std::string trailer(const std::string& filesize)
{
    // A "[file1]" section whose filesize value is passed in as text, so malformed numbers can be
    // tried.
    return "[file1]\r\nfilesize=" + filesize + "\r\n";
}

// Appends the length as four bytes, lowest first. For example, -5 becomes 0xFFFFFFFB, giving the
// bytes FB FF FF FF, and 1 << 20 gives 00 00 10 00. This lets a test state a length that does not
// match the data.
std::string withLength(const std::string& content, const std::string& trailerText, qint32 length)
{
    std::string out = content + trailerText;
    for (int i = 0; i < 4; ++i)
        out.push_back(char((quint32(length) >> (8 * i)) & 0xff));
    return out;
}

} // namespace

TEST(UnpackFile, TrailerCases)
{
    const std::string content(5000, 'c');
    const std::string big = test::sampleBytes(700000, 5);
    struct Case {
        const char* what;
        std::string packed;
        bool ok;
        std::string result; // the file afterwards when ok
    };
    // The filesize value decides how many leading bytes of the unpacked data are kept. 5000 keeps
    // the content and drops "pad", 5001 is more than there is and fails, and without a filesize
    // the whole unpacked data, trailer included, becomes the file.
    const Case cases[] = {
        { "trailer says 5000", zlibCompress(qdxLayout(content, trailer("5000"))), true, content },
        { "bytes between content and trailer are dropped", zlibCompress(qdxLayout(content + "pad", trailer("5000"))),
            true, content },
        { "filesize 0 is an empty file", zlibCompress(qdxLayout("", trailer("0"))), true, "" },
        { "no filesize: the whole data", zlibCompress(qdxLayout("abc", "[file1]\r\n")), true,
            qdxLayout("abc", "[file1]\r\n") },
        { "filesize beyond the content", zlibCompress(qdxLayout(content, trailer("5001"))), false, "" },
        { "filesize not a number", zlibCompress(qdxLayout(content, trailer("5k"))), false, "" },
        { "filesize negative", zlibCompress(qdxLayout(content, trailer("-1"))), false, "" },
        { "length beyond the data", zlibCompress(withLength(content, trailer("5000"), 1 << 20)), false, "" },
        { "negative length", zlibCompress(withLength(content, trailer("5000"), -5)), false, "" },
        { "shorter than a length", zlibCompress("ab"), false, "" },
        { "not zlib", "plain text, not a stream", false, "" },
        { "stream cut short", zlibCompress(qdxLayout(content, trailer("5000"))).substr(0, 40), false, "" },
        // Larger than the piece held back at the end: the file is cut, or finished from that piece.
        { "large content, cut to its size", zlibCompress(qdxLayout(big + std::string(300000, 'p'), trailer("700000"))),
            true, big },
        { "large content ending in the held-back piece", zlibCompress(qdxLayout(big + "tail", trailer("700004"))), true,
            big + "tail" },
        { "a trailer longer than the held-back piece",
            zlibCompress(qdxLayout(big, trailer("700000") + std::string(200000, ';'))), true, big },
    };
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("a.ok"));
    const QString scratch = dir.file(QStringLiteral("tmp.in_"));
    for (const Case& c : cases) {
        test::writeFile(path, QByteArray::fromStdString(c.packed));
        QString error;
        // On failure the error text is printed along with the case name, to show which check
        // refused the pack.
        EXPECT_EQ(UnpackFile(path, scratch, 1 << 20, &error), c.ok) << c.what << ": " << error.toStdString();
        if (c.ok)
            EXPECT_EQ(test::readFile(path).toStdString(), c.result) << c.what;
        else
            EXPECT_EQ(test::readFile(path).toStdString(), c.packed) << c.what << ": the pack stays as it was";
        // Each case, passing or failing, must leave only a.ok behind: no scratch file and no
        // partial output.
        EXPECT_FALSE(QFileInfo::exists(scratch)) << c.what << ": the scratch file is always deleted";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("a.ok") })
            << c.what << ": nothing else is left";
    }
}

// With a destination given, the unpacked bytes replace "an earlier try" in a.new, while a.ok keeps
// the packed download.
TEST(UnpackFile, IntoADestinationTheDownloadStays)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("a.ok"));
    const QString target = dir.file(QStringLiteral("a.new"));
    const std::string packed = servicesim::packQdx("content");
    test::writeFile(path, QByteArray::fromStdString(packed));
    test::writeFile(target, "an earlier try");
    // A link planted under the scratch file's name is replaced, not written through.
    test::TempFolder other;
    test::writeFile(other.file(QStringLiteral("victim")), "untouched");
    // A symbolic link planted at the scratch name points at a file in another folder. The unpack
    // has to succeed without writing through it.
    ASSERT_TRUE(QFile::link(other.file(QStringLiteral("victim")), dir.file(QStringLiteral("tmp.in_"))));
    EXPECT_TRUE(UnpackFile(path, dir.file(QStringLiteral("tmp.in_")), 1 << 20, nullptr, target));
    EXPECT_EQ(test::readFile(target), "content");
    EXPECT_EQ(test::readFile(path).toStdString(), packed);
    EXPECT_EQ(test::readFile(other.file(QStringLiteral("victim"))), "untouched");
}

TEST(UnpackFile, SizeBound)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("big.ok"));
    // 3 << 20 is 3,145,728 bytes unpacked. That is over the 1 << 20 bound, so the first call fails
    // and leaves the pack at its packed size. The 4 << 20 (4,194,304) bound admits it.
    const std::string packed = servicesim::packQdx(std::string(3 << 20, 'z')); // a few KB packed
    test::writeFile(path, QByteArray::fromStdString(packed));
    EXPECT_FALSE(UnpackFile(path, dir.file(QStringLiteral("tmp.in_")), 1 << 20));
    EXPECT_EQ(test::readFile(path).size(), qsizetype(packed.size()));
    EXPECT_TRUE(UnpackFile(path, dir.file(QStringLiteral("tmp.in_")), 4 << 20));
    EXPECT_EQ(test::readFile(path).size(), 3 << 20);
}
