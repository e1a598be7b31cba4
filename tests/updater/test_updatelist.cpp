// The update list: URLs, version texts and dates, which sections need an update, refused names.
#include "common/inifile.h"
#include "tests/support/testsupport.h"
#include "updater/updatelist.h"
#include "updater/updaterpaths.h"
#include "updater/versioncheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tandrel;
using namespace tandrel::updater;
using tandrel::test::TempFolder;

TEST(SplitUrl, HostAndLastSegment)
{
    struct Case {
        const char* url;
        const char* host;
        const char* segment;
    };
    // The scheme is optional. The host keeps its port, and the last segment is empty when the path
    // ends in "/" or is absent.
    const Case cases[] = {
        { "", "", "" },
        { "http://127.0.0.1:8080/update/update.ini", "127.0.0.1:8080", "update.ini" },
        { "127.0.0.1/a/b/list.txt", "127.0.0.1", "list.txt" },
        { "http://127.0.0.1", "127.0.0.1", "" },
        { "http://127.0.0.1/update/", "127.0.0.1", "" },
    };
    for (const Case& c : cases) {
        const UrlParts parts = SplitUrl(QString::fromUtf8(c.url));
        EXPECT_EQ(parts.host, QString::fromUtf8(c.host)) << c.url;
        EXPECT_EQ(parts.lastSegment, QString::fromUtf8(c.segment)) << c.url;
    }
}

TEST(VersionTexts, CompareAsFourNumbers)
{
    struct Case {
        const char* local;
        const char* server;
        int expected; // sign of compare(local, server)
    };
    const Case cases[] = {
        { "1.0.9.0", "1.0.10.0", -1 }, // as text "1.0.9.0" would be the larger
        { "1.0.3.0", "1.0.3.1", -1 }, { "1.0.3.1", "1.0.3.1", 0 }, { "2.0.0.0", "1.9.9.9", 1 }, { "1.2", "1.2.0.0", 0 },
        { "1.0.0.0", "0.0.0.0", 1 }, { "10.0.0.0", "9.99.99.99", 1 },
        { "1.0.x.0", "1.0.10.0", 1 }, // not numbers: by character, "x" after "1"
    };
    for (const Case& c : cases) {
        const int r = compareVersionTexts(QString::fromUtf8(c.local), QString::fromUtf8(c.server));
        // (r > 0) - (r < 0) turns any result into -1, 0 or 1, so only the sign of the comparison
        // is checked.
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << c.local << " vs " << c.server;
    }
}

TEST(VersionTexts, FileVersionFromTheNoteOrNone)
{
    TempFolder dir;
    test::writeFile(dir.file(QStringLiteral("plain.txt")), "no note here");
    // A file without a version note and a file that does not exist both give kNoVersionInfo, not
    // an empty string.
    EXPECT_EQ(GetFileVersionText(dir.file(QStringLiteral("plain.txt"))), kNoVersionInfo);
    EXPECT_EQ(GetFileVersionText(dir.file(QStringLiteral("missing"))), kNoVersionInfo);
    EXPECT_EQ(GetFileVersionText(QStringLiteral(TANDREL_UPDATER_EXE)), QStringLiteral("1.2.0.0"));
}

TEST(ListDates, BothFormsAndNothingElse)
{
    // Two forms are accepted: dashes with zero-padded fields, and slashes with unpadded month, day
    // and hour. A month of 13, a word, or an empty text gives no value.
    EXPECT_EQ(parseListDateTime(QStringLiteral("2026-03-04 05:06:07")), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(parseListDateTime(QStringLiteral("2026/3/4 5:06:07")), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(
        parseListDateTime(QStringLiteral("2026/12/31 23:59:00")), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 0)));
    EXPECT_FALSE(parseListDateTime(QStringLiteral("yesterday")));
    EXPECT_FALSE(parseListDateTime(QStringLiteral("2026-13-01 00:00:00")));
    EXPECT_FALSE(parseListDateTime(QString()));
}

TEST(UpdaterPaths, SettingsFileAndFolders)
{
    // Without arguments the application folder is the executable's own folder, with a trailing
    // "/". The settings file takes the executable's name with ".ini" appended.
    const UpdaterPaths a = UpdaterPaths::fromCommandLine(QStringLiteral("/opt/t/update"), {});
    EXPECT_EQ(a.settingsFile(), QStringLiteral("/opt/t/update.ini"));
    EXPECT_EQ(a.appFolder, QStringLiteral("/opt/t/"));
    const UpdaterPaths b = UpdaterPaths::fromCommandLine(
        QStringLiteral("/opt/t/Update.exe"), { QStringLiteral("/srv/app"), QStringLiteral("/tmp/list.ini") });
    // "Update.exe" becomes "Update.ini": the extension is replaced and the case kept. The scratch
    // file stays next to the executable, not in the application folder.
    EXPECT_EQ(b.settingsFile(), QStringLiteral("/opt/t/Update.ini"));
    EXPECT_EQ(b.appFolder, QStringLiteral("/srv/app/"));
    EXPECT_EQ(b.givenListPath, QStringLiteral("/tmp/list.ini"));
    EXPECT_EQ(b.updateFolder(), QStringLiteral("/srv/app/updatedir/"));
    EXPECT_EQ(b.scratchFile(), QStringLiteral("/opt/t/tmp.in_"));
}

class ParseList : public ::testing::Test {
protected:
    // The application folder is the canonical form of the temp folder with a trailing "/", the
    // same form appFolder has in UpdaterPaths.
    void SetUp() override { app = QDir(folder.path()).canonicalPath() + QLatin1Char('/'); }
    // Parses the text as an ini file and runs ParseUpdateList against the fixture's application
    // folder and current time. requireDigest defaults to false.
    ParsedList parse(const QString& text, bool requireDigest = false)
    {
        IniFile list;
        list.parse(text);
        return ParseUpdateList(list, app, now, requireDigest);
    }
    static QStringList names(const ParsedList& parsed)
    {
        QStringList out;
        for (const DownloadItem& item : parsed.items)
            out << item.name;
        return out;
    }
    TempFolder folder;
    QString app;
    // Tests may move now before calling parse to change what a section without a date is compared
    // with.
    QDateTime now = QDateTime::currentDateTime();
};

TEST_F(ParseList, VersionsDatesAndUrls)
{
    // The three copies carry the version note 1.2.0.0.
    QFile::copy(QStringLiteral(TANDREL_UPDATER_EXE), app + QStringLiteral("old")); // note 1.2.0.0
    QFile::copy(QStringLiteral(TANDREL_UPDATER_EXE), app + QStringLiteral("same"));
    QFile::copy(QStringLiteral(TANDREL_UPDATER_EXE), app + QStringLiteral("text"));
    test::writeFile(app + QStringLiteral("dated.txt"), "x");
    test::writeFile(app + QStringLiteral("fresh.txt"), "x");
    const ParsedList parsed = parse(QStringLiteral(
        "[Common]\nupdate_version=2.0.0.0\n"
        "[old]\nversion=1.10.0.0\nloadurl=http://127.0.0.1/old\n" // 1.2 < 1.10 as numbers
        "[same]\nversion=1.2.0.0\nloadurl=http://127.0.0.1/same\n"
        "[text]\nVERSION=1.1.9.0\nLoadUrl=http://127.0.0.1/text\n" // keys without regard to case
        "[dated.txt]\ndatetime=2000-01-01 00:00:00\nloadurl=http://127.0.0.1/d\n" // older than the local file
        "[fresh.txt]\ndatetime=2999/1/1 0:00:00\nloadurl=http://127.0.0.1/f\n"
        "[missing.txt]\nloadurl=http://127.0.0.1/m.QDX\nlocaldir=data\\\nsha256=ABCDEF\n"
        "[nourl.txt]\nversion=9.9.9.9\n"));
    // The eight sections include [Common], although it is no file entry.
    EXPECT_EQ(parsed.sectionCount, 8);
    EXPECT_FALSE(parsed.readError);
    EXPECT_EQ(names(parsed),
        (QStringList { QStringLiteral("old"), QStringLiteral("fresh.txt"), QStringLiteral("missing.txt") }));
    const DownloadItem& missing = parsed.items.back();
    // The backslashes of "data\" become "/". The upper-case ".QDX" ending still marks the item as
    // packed, and the digest is stored in lower case.
    EXPECT_EQ(missing.localDir, QStringLiteral("data/"));
    EXPECT_TRUE(missing.packed());
    EXPECT_EQ(missing.sha256, QStringLiteral("abcdef"));
}

TEST_F(ParseList, FileWithoutDateIsComparedWithNow)
{
    test::writeFile(app + QStringLiteral("a.txt"), "x");
    // Without a date the local file is compared with now. With now 60 s ahead the file counts as
    // older and is fetched; with now an hour back it counts as newer and is not.
    now = QDateTime::currentDateTime().addSecs(60);
    EXPECT_EQ(parse(QStringLiteral("[a.txt]\nloadurl=http://127.0.0.1/a\n")).items.size(), 1u);
    EXPECT_EQ(parse(QStringLiteral("[a.txt]\ndatetime=\nloadurl=http://127.0.0.1/a\n")).items.size(), 1u)
        << "an empty date is no date";
    now = QDateTime::currentDateTime().addSecs(-3600);
    EXPECT_EQ(parse(QStringLiteral("[a.txt]\nloadurl=http://127.0.0.1/a\n")).items.size(), 0u);
}

TEST_F(ParseList, BadDateKeepsWhatWasReadAndStops)
{
    const ParsedList parsed = parse(QStringLiteral("[a]\nloadurl=http://127.0.0.1/a\n"
                                                   "[b]\ndatetime=soon\nloadurl=http://127.0.0.1/b\n"
                                                   "[c]\nloadurl=http://127.0.0.1/c\n"));
    // An unreadable date at [b] sets readError. [a], read before it, is kept, and [c], after it,
    // is never read.
    EXPECT_TRUE(parsed.readError);
    EXPECT_EQ(names(parsed), QStringList { QStringLiteral("a") });
}

TEST_F(ParseList, NamesAndFoldersOutsideTheApplicationFolderAreRefused)
{
    QTemporaryDir outside;
    QFile::link(outside.path(), app + QStringLiteral("link"));
    QDir().mkpath(app + QStringLiteral("data"));
    QFile::link(app + QStringLiteral("data"), app + QStringLiteral("inner")); // pointing back inside
    // Refused are a name containing a path part, localdirs that climb out or are absolute or
    // drive-based, and localdirs through a link. That includes "inner", whose link points back
    // inside the application folder.
    const ParsedList parsed = parse(QStringLiteral("[../evil]\nloadurl=http://127.0.0.1/e\n"
                                                   "[sub/x]\nloadurl=http://127.0.0.1/e\n"
                                                   "[up.txt]\nlocaldir=..\\\nloadurl=http://127.0.0.1/e\n"
                                                   "[deep.txt]\nlocaldir=data/../../\nloadurl=http://127.0.0.1/e\n"
                                                   "[abs.txt]\nlocaldir=/etc/\nloadurl=http://127.0.0.1/e\n"
                                                   "[drive.txt]\nlocaldir=C:\\Windows\\\nloadurl=http://127.0.0.1/e\n"
                                                   "[linked.txt]\nlocaldir=link/\nloadurl=http://127.0.0.1/e\n"
                                                   "[inner.txt]\nlocaldir=inner/\nloadurl=http://127.0.0.1/e\n"
                                                   "[ok.txt]\nlocaldir=data\\sub\\\nloadurl=http://127.0.0.1/ok\n"));
    QStringList refused;
    for (const RefusedEntry& r : parsed.refused) {
        refused << r.name;
        // None of these is refused for lack of a digest: requireDigest is false here.
        EXPECT_FALSE(r.missingDigest);
    }
    EXPECT_EQ(refused,
        (QStringList { QStringLiteral("../evil"), QStringLiteral("sub/x"), QStringLiteral("up.txt"),
            QStringLiteral("deep.txt"), QStringLiteral("abs.txt"), QStringLiteral("drive.txt"),
            QStringLiteral("linked.txt"), QStringLiteral("inner.txt") }));
    ASSERT_EQ(names(parsed), QStringList { QStringLiteral("ok.txt") });
    EXPECT_EQ(parsed.items.front().localDir, QStringLiteral("data/sub/"));
}

TEST_F(ParseList, SignedListsNeedADigestPerFile)
{
    const ParsedList parsed = parse(QStringLiteral("[a]\nloadurl=http://127.0.0.1/a\n"
                                                   "[b]\nloadurl=http://127.0.0.1/b\nsha256=00ff\n"),
        true);
    ASSERT_EQ(parsed.refused.size(), 1u);
    EXPECT_EQ(parsed.refused.front().name, QStringLiteral("a"));
    EXPECT_TRUE(parsed.refused.front().missingDigest);
    EXPECT_EQ(names(parsed), QStringList { QStringLiteral("b") });
}

TEST_F(ParseList, NameListedTwiceIsOneDownload)
{
    const ParsedList parsed = parse(QStringLiteral("[a.txt]\nloadurl=http://127.0.0.1/a1\n"
                                                   "[b.txt]\nloadurl=http://127.0.0.1/b\n"
                                                   "[A.TXT]\nloadurl=http://127.0.0.1/a2\n"
                                                   "[a.txt]\nloadurl=http://127.0.0.1/a3\n"));
    // Names match without regard to case. The first section wins, so a.txt is downloaded once,
    // from a1.
    EXPECT_EQ(names(parsed), (QStringList { QStringLiteral("a.txt"), QStringLiteral("b.txt") }));
    EXPECT_EQ(parsed.items.front().loadUrl, QStringLiteral("http://127.0.0.1/a1"));
}
