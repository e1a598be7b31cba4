// What the updater refuses to do: work through links, write its diagnostic file through a planted
// link, install over its own files, follow unsafe redirects, read an endless list, or die on a
// file-size limit; and how it copes with a thousand files at once.
#include "common/http.h"
#include "common/inifile.h"
#include "tests/updater/updaterfixture.h"
#include "updater/httpdownthread.h"
#include "updater/installfiles.h"
#include "updater/safefs.h"
#include "updater/texts.h"
#include "updater/unpackfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace tandrel;
using namespace tandrel::updater;
using test::readFile;
using test::writeFile;

namespace {

// Every file below a folder with its bytes.
std::map<QString, QByteArray> filesBelow(const QString& folder)
{
    // Keys are paths relative to the folder, so two snapshots of the same folder compare equal
    // only when the same files hold the same bytes. QDir::Hidden makes dot-files count as well.
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(folder).relativeFilePath(path)] = readFile(path);
    }
    return out;
}

// A folder outside the application folder with four files, two of them in a sub-folder.
struct Elsewhere {
    // The sub-folder is made before the loop, so the two nested names have a folder to be written
    // into. All four files hold "outside", and any change to them shows up in a filesBelow
    // snapshot.
    Elsewhere()
    {
        QDir().mkpath(dir.file(QStringLiteral("sub")));
        for (const char* name : { "a.dat", "b.txt", "sub/c.dll", "sub/d.tmp" })
            writeFile(dir.file(QLatin1String(name)), "outside");
    }
    test::TempFolder dir;
};

} // namespace

// Fixture members used below, such as paths, server, sim, view, dialogs, newRun and runToEnd, come
// from UpdaterFixture.
class Safety : public test::UpdaterFixture { };

TEST_F(Safety, LinkedUpdateOrBackupFolderIsRefusedAndNothingIsTouched)
{
    // The same scenario runs twice: once with the update folder ("updatedir") as a link, once with
    // the "backup" folder as a link. Each pass uses its own application folder.
    for (const QString& linkedName : { QStringLiteral("updatedir"), QStringLiteral("backup") }) {
        SCOPED_TRACE(linkedName.toStdString());
        test::TempFolder app;
        // The first argument makes the fresh temp folder the application folder. The reset at the
        // end of the body matters because app is destroyed with each pass, and paths would
        // otherwise still name a deleted folder.
        paths = updater::UpdaterPaths::fromCommandLine(folder.file(QStringLiteral("update")), { app.path() });
        Elsewhere outside;
        writeAppFile(QStringLiteral("one.txt"), "old one");
        // appFolder ends in "/", so the plain concatenation names a direct child of the
        // application folder. That child is a link pointing at the outside folder.
        ASSERT_TRUE(QFile::link(outside.dir.path(), paths.appFolder + linkedName));
        writeSettings();
        server->putFile("one.txt", "new one");
        // A date far in the future makes the listed file newer than the local one. The entry would
        // therefore need an update, so the refusal cannot come from there being nothing to do.
        server->setList(section("one.txt", server->url("one.txt"), "datetime=2999-01-01 00:00:00\r\n"));
        const auto before = filesBelow(outside.dir.path());

        newRun({ paths.appFolder });
        runToEnd();
        // The status names the linked folder with native separators and a trailing separator, for
        // example ".../updatedir/".
        const QString linked = QDir::toNativeSeparators(paths.appFolder + linkedName + QLatin1Char('/'));
        EXPECT_TRUE(view.hasStatus(texts::folderLinked.arg(linked), StatusColor::Red))
            << view.statusTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(dialogs.texts(), QStringList { texts::folderFailed });
        EXPECT_EQ(filesBelow(outside.dir.path()), before) << "nothing behind the link was cleared or filled";
        EXPECT_EQ(appFile(QStringLiteral("one.txt")), "old one");
        // No request for the file at all: the run stops at the folder check, before any download
        // starts.
        EXPECT_TRUE(sim.requests("/update/one.txt").empty());
        paths = updater::UpdaterPaths::fromCommandLine(folder.file(QStringLiteral("update")), {});
    }
}

TEST(SafeFolders, ClearingAndMovingNeverGoThroughALink)
{
    test::TempFolder app;
    Elsewhere outside;
    const auto before = filesBelow(outside.dir.path());
    const UpdaterPaths paths = UpdaterPaths::fromCommandLine(app.file(QStringLiteral("update")), {});
    ASSERT_TRUE(QFile::link(outside.dir.path(), paths.appFolder + QStringLiteral("updatedir")));
    // If ClearFolder followed the link, it would empty the outside folder. The snapshot comparison
    // on the next line catches that.
    ClearFolder(paths.updateFolder()); // given with its trailing "/", as the run names it
    EXPECT_EQ(filesBelow(outside.dir.path()), before);
    EXPECT_FALSE(PrepareFolders(paths));
    // linkedWorkFolder reports which work folder is a link. Here that is the update folder, in the
    // same trailing-"/" form that updateFolder() returns.
    EXPECT_EQ(linkedWorkFolder(paths), paths.updateFolder());

    // A "localdir" that passes through a link (even one pointing back inside) is not moved into.
    QFile::remove(paths.appFolder + QStringLiteral("updatedir"));
    // With the link gone, preparing the folders succeeds again, so the update folder exists for
    // the ".ok" file written below.
    ASSERT_TRUE(PrepareFolders(paths));
    QDir().mkpath(paths.appFolder + QStringLiteral("real"));
    // Only the last part of "real/out" is a link. The parent "real" is an ordinary folder, so the
    // check has to look at every part of the local folder, not just the first.
    ASSERT_TRUE(QFile::link(outside.dir.path(), paths.appFolder + QStringLiteral("real/out")));
    // The update folder holds a downloaded x.dll. The install can then only fail because of where
    // it would have to put the file.
    writeFile(paths.updateFolder() + QStringLiteral("x.dll.ok"), "new");
    const std::vector<DownloadItem> items
        = { { QStringLiteral("x.dll"), QStringLiteral("http://127.0.0.1/x.dll"), QStringLiteral("real/out/"), {} } };
    EXPECT_FALSE(InstallFiles(paths, items, {}, 1 << 20));
    EXPECT_EQ(filesBelow(outside.dir.path()), before);
    // "real/out" exists and is a link, so the check fails. A path whose deeper parts do not exist
    // yet holds no link and passes.
    EXPECT_FALSE(noLinkBelow(paths.appFolder, QStringLiteral("real/out")));
    EXPECT_TRUE(noLinkBelow(paths.appFolder, QStringLiteral("real/not-yet/deeper")));
}

TEST(Diagnostic, PrivateFolderAndNoPlantedLink)
{
    test::TempFolder runtime;
    // The runtime variable is pointed at a temp folder so that diagnosticFile() resolves below it.
    // The saved value is put back at the end of the test.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString file = diagnosticFile();
    ASSERT_FALSE(file.isEmpty());
    const QString folder = QFileInfo(file).absolutePath();
    EXPECT_TRUE(folder.startsWith(runtime.path()));
    struct stat st { };
    // lstat describes the folder entry itself, not what a link there might point to. Masking with
    // 0777 keeps only the permission bits, and 0700 means owner-only access.
    ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_TRUE(writeDiagnostic(
        file, QStringLiteral("./update"), QStringLiteral("/opt/app/"), QStringLiteral("/opt/app/update")));
    // Each value is written as a "key=value" line ending in CRLF, in the fixed order program name,
    // first argument, executable name.
    EXPECT_EQ(
        readFile(file), "ParamStr(0)=./update\r\nParamStr(1)=/opt/app/\r\nApplication.ExeName=/opt/app/update\r\n");
    // The second text is shorter than the first. The expected result has no leftover tail from the
    // earlier text, so the file is replaced whole, not overwritten in place. An empty QString
    // gives an empty value after "ParamStr(1)=".
    EXPECT_TRUE(writeDiagnostic(file, QStringLiteral("u"), QString(), QStringLiteral("/u")));
    EXPECT_EQ(readFile(file), "ParamStr(0)=u\r\nParamStr(1)=\r\nApplication.ExeName=/u\r\n") << "rewritten whole";

    // A link planted under the name is never followed, and a second name of another file is not
    // written through.
    test::TempFolder other;
    const QString victim = other.file(QStringLiteral("victim.txt"));
    writeFile(victim, "untouched");
    QFile::remove(file);
    // The symbolic link sits under the diagnostic name and points at the victim. The write must
    // fail rather than land in victim.txt.
    ASSERT_TRUE(QFile::link(victim, file));
    EXPECT_FALSE(writeDiagnostic(file, QStringLiteral("u"), QString(), QStringLiteral("/u")));
    EXPECT_EQ(readFile(victim), "untouched");
    QFile::remove(file);
    // ::link makes a hard link: a second name for the same file. No link is visible in the path,
    // yet the write must still be refused.
    ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_FALSE(writeDiagnostic(file, QStringLiteral("u"), QString(), QStringLiteral("/u")));
    EXPECT_EQ(readFile(victim), "untouched");

    // The private folder itself replaced by a link: no diagnostic at all.
    QFile::remove(file);
    QDir(folder).removeRecursively();
    // The private folder itself becomes a symbolic link to the other folder. diagnosticFile() then
    // returns an empty name, and writing to that empty name fails.
    ASSERT_TRUE(QFile::link(other.path(), folder));
    EXPECT_TRUE(diagnosticFile().isEmpty());
    EXPECT_FALSE(writeDiagnostic(diagnosticFile(), QStringLiteral("u"), QString(), QStringLiteral("/u")));
    // The other folder still holds only victim.txt, so no diagnostic file appeared through the
    // linked folder.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files), QStringList { QStringLiteral("victim.txt") });
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST_F(Safety, TheUpdatersOwnFilesAreRefusedAsEntries)
{
    writeSettings();
    // If any refused entry were installed, this body would replace the settings and aim
    // Infofilepath at port 1. The settings check at the end detects that.
    server->putFile("evil", "[RunInfo]\r\nInfofilepath=http://127.0.0.1:1/evil\r\n");
    server->putFile("good.txt", "good");
    const std::string evil = server->url("evil");
    // "Update.Ini" differs from the settings file's name only in case. "install.journal" is aimed
    // into the update folder and "x.txt" into a sub-folder of the backup folder. Only good.txt is
    // an ordinary entry.
    server->setList(section("Update.Ini", evil) + section("update.ini.list", evil)
        + section("install.journal", evil, "localdir=updatedir\\\r\n")
        + section("x.txt", evil, "localdir=backup/sub\r\n") + section("good.txt", server->url("good.txt")));
    newRun();
    runToEnd();
    for (const char* name : { "Update.Ini", "update.ini.list", "install.journal", "x.txt" })
        EXPECT_TRUE(view.hasStatus(texts::nameRefused.arg(QLatin1String(name)), StatusColor::Red)) << name;
    // The four refused entries get no row. The one remaining row is good.txt.
    ASSERT_EQ(view.rows.size(), 1);
    EXPECT_EQ(view.rows[0][ColumnName], QStringLiteral("good.txt"));
    // The "evil" file is never requested: refused entries are dropped before downloading.
    EXPECT_TRUE(sim.requests("/update/evil").empty());
    IniFile ini;
    ini.load(paths.settingsFile());
    EXPECT_EQ(
        ini.value(QStringLiteral("RunInfo"), QStringLiteral("Infofilepath")), QString::fromStdString(server->listUrl()))
        << "the settings still name the real list";
    EXPECT_EQ(appFile(QStringLiteral("good.txt")), "good");
}

TEST(Redirects, AtMostFiveHttpOrHttpsNeverBackToHttp)
{
    struct Case {
        const char* from;
        const char* to;
        int hop;
        bool allowed;
    };
    // The hop is the number of the redirect being followed. Five is the last one allowed and six
    // is refused. Going from https to http is refused whatever the case of the scheme letters, and
    // any scheme other than http or https is refused, even on the first hop.
    const Case cases[] = {
        { "http://127.0.0.1/a", "http://127.0.0.1/b", 1, true },
        { "http://127.0.0.1/a", "https://127.0.0.1/b", 1, true },
        { "https://127.0.0.1/a", "https://127.0.0.1/b", 5, true },
        { "https://127.0.0.1/a", "http://127.0.0.1/b", 1, false },
        { "HTTPS://127.0.0.1/a", "HTTP://127.0.0.1/b", 1, false },
        { "http://127.0.0.1/a", "ftp://127.0.0.1/b", 1, false },
        { "http://127.0.0.1/a", "file:///etc/passwd", 1, false },
        { "http://127.0.0.1/a", "http://127.0.0.1/b", 6, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(redirectAllowed(QLatin1String(c.from), QLatin1String(c.to), c.hop), c.allowed)
            << c.from << " -> " << c.to << " hop " << c.hop;
}

TEST_F(Safety, RedirectsOnTheWire)
{
    // /hopN answers with a redirect to /hop(N-1); /hop0 to the list.
    for (int n = 0; n < 8; ++n) {
        // /hop0 points at the list and /hopN at /hop(N-1). Starting at /hop4 therefore takes five
        // redirects (hop4 to hop3, hop2, hop1, hop0, then the list). Starting at /hop5 takes six,
        // one more than allowed.
        const std::string target = n == 0 ? server->listUrl() : sim.url("/hop" + std::to_string(n - 1));
        // target is captured by value, so each route keeps its own Location after the loop
        // variable changes.
        sim.route("/hop" + std::to_string(n), [target](const servicesim::RecordedRequest&) {
            servicesim::Reply r = servicesim::Reply::text("moved", 302);
            r.headers["Location"] = target;
            return r;
        });
    }
    // A single redirect to an ftp address: refused for its scheme, not for its count.
    sim.route("/toftp", [](const servicesim::RecordedRequest&) {
        servicesim::Reply r = servicesim::Reply::text("moved", 302);
        r.headers["Location"] = "ftp://127.0.0.1/update.ini";
        return r;
    });
    server->putFile("a.txt", "a");
    server->setList(section("a.txt", server->url("a.txt")));
    struct Case {
        std::string path;
        bool fetched;
    };
    for (const Case& c : { Case { "/hop4", true }, Case { "/hop5", false }, Case { "/toftp", false } }) {
        SCOPED_TRACE(c.path);
        // The settings are rewritten on each pass so the run starts its list fetch at this case's
        // path.
        test::writeFile(
            paths.settingsFile(), QByteArray("[RunInfo]\r\nInfofilepath=") + sim.url(c.path).c_str() + "\r\n");
        newRun();
        runToEnd();
        if (c.fetched) {
            EXPECT_EQ(dialogs.texts(), QStringList { texts::success })
                << view.statusTexts().join(QLatin1Char('|')).toStdString();
        } else {
            // A refused redirect means the list is reported missing, and the run ends as up to
            // date rather than with an error dialog.
            EXPECT_TRUE(view.hasStatus(texts::listMissing, StatusColor::Red))
                << view.statusTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(dialogs.texts(), QStringList { texts::upToDate });
        }
        // Removing a.txt gives the next pass the same starting state, with the file absent.
        QFile::remove(appPath(QStringLiteral("a.txt")));
    }
}

TEST_F(Safety, AListBeyondTheBoundIsNotRead)
{
    writeSettings();
    // 5 << 20 is 5,242,880 bytes of ";", beyond the bound the test name speaks of. The fetch
    // fails, and no copy of the list is left in the updater's own folder.
    server->setList(std::string(size_t(5) << 20, ';'));
    newRun();
    runToEnd();
    EXPECT_TRUE(view.hasStatus(texts::fetchFailed, StatusColor::Red))
        << view.statusTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::upToDate });
    EXPECT_FALSE(QFileInfo::exists(paths.ownFolder + QStringLiteral("update.ini.list")));
}

TEST_F(Safety, AThousandFilesOnFiveLanesAndTheBarReachesItsEnd)
{
    writeSettings();
    std::string list;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        server->putFile(name, "content " + std::to_string(i));
        // Every tenth file (i = 0, 10, …, 990: 100 files) goes into "sub". That leaves 900 at the
        // top level, which the final count checks. f990 lands in sub and f999 does not.
        list += section(name, server->url(name), i % 10 == 0 ? "localdir=sub\\\r\n" : "");
    }
    server->setList(list);
    newRun();
    runUntilDownloads();
    ASSERT_EQ(run->step(), 3);
    // Waits up to 120,000 ms for the step timer to start. Only then is the progress bar checked
    // for being full.
    ASSERT_TRUE(test::waitUntil([&] { return run->stepTimer().isActive(); }, 120000));
    EXPECT_GT(view.progressMax, 0);
    EXPECT_EQ(view.progressPos, view.progressMax) << "every row complete: the bar is full";
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::success });
    // Together the two checks say the run never went above the lane count and did reach it.
    EXPECT_LE(run->peakDownloads(), kDownloadLanes);
    EXPECT_EQ(run->peakDownloads(), kDownloadLanes);
    EXPECT_EQ(appFile(QStringLiteral("f999.txt")), "content 999");
    EXPECT_EQ(appFile(QStringLiteral("sub/f990.txt")), "content 990");
    EXPECT_EQ(QDir(paths.appFolder).entryList({ QStringLiteral("f*.txt") }, QDir::Files).size(), 900);
}

TEST_F(Safety, StoppingWithRowsStillWaitingForALane)
{
    writeSettings();
    std::string list;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "s" + std::to_string(i) + ".txt";
        server->putFile(name, "x");
        servicesim::Reply slow = servicesim::Reply::text("x");
        // Each reply is held back for 30,000 ms, so no download finishes while the test runs. The
        // running downloads keep all lanes busy.
        slow.delayMs = 30000;
        sim.script(server->path(name), slow);
        list += section(name, server->url(name));
    }
    server->setList(list);
    newRun();
    runUntilDownloads();
    // Six requests means the list plus one per lane. With 12 files, seven rows are still waiting
    // when the stop comes.
    ASSERT_TRUE(test::waitUntil([&] { return sim.requests().size() >= 6; })); // the list and five files
    run->StopUpdate();
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::incompleteEnd });
    EXPECT_EQ(run->peakDownloads(), kDownloadLanes);
    // The count stays at six after stopping: none of the seven waiting rows started a request.
    EXPECT_EQ(sim.requests().size(), 6u) << "the waiting rows never started";
}

TEST(FileSizeLimit, AWriteBeyondItFailsLikeAFullDisk)
{
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. The signal is
    // ignored first so that an oversized write returns an error instead.
    ignoreFileSizeSignal();
    servicesim::Simulator sim;
    servicesim::UpdateServer server(sim);
    ASSERT_TRUE(sim.start());
    // 300,000 bytes is three times the 100,000-byte limit set below. Both the download and the
    // unpacked result must hit it.
    const std::string content = test::sampleBytes(300000, 3);
    server.putFile("big.bin", content);
    test::TempFolder dir;
    ManualClock clock;
    const std::string packed = servicesim::packQdx(content);
    writeFile(dir.file(QStringLiteral("p.ok")), QByteArray::fromStdString(packed));

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered and the hard limit stays as it was, so the saved values can
    // be set back afterwards.
    limited.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    TdownloadHttp download(
        0, dir.file(QStringLiteral("big.bin")), QString::fromStdString(server.url("big.bin")), QString(), clock);
    download.Execute();
    QString unpackError;
    const bool unpacked = UnpackFile(dir.file(QStringLiteral("p.ok")), dir.file(QStringLiteral("tmp.in_")), 1 << 20,
        &unpackError, dir.file(QStringLiteral("p.new")));
    // The limit is restored before the checks so the rest of the process writes files normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    sim.stop();

    EXPECT_FALSE(download.succeeded());
    EXPECT_EQ(download.lastError(), texts::errorWrite);
    // The partial download file stays at or below the limit: the write stopped there and reported
    // errorWrite.
    EXPECT_LE(QFileInfo(dir.file(QStringLiteral("big.bin.tmp"))).size(), 100000);
    EXPECT_FALSE(unpacked);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("p.new"))));
    // A failed unpack creates no destination file and leaves the packed source byte for byte as it
    // was.
    EXPECT_EQ(readFile(dir.file(QStringLiteral("p.ok"))).toStdString(), packed) << "the download stays as it was";
}
