// Whole update runs against the update server, the steps driven from the test.
#include "common/inifile.h"
#include "tests/updater/updaterfixture.h"
#include "updater/mainfrm.h"
#include "updater/texts.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tandrel;
using namespace tandrel::updater;
using servicesim::UpdateServer;
using test::readFile;

namespace {

// A datetime line far later than any file time the tests write; given as a section's extra lines,
// it makes the listed date newer than every local copy.
const std::string kFuture = "datetime=2999-01-01 00:00:00\r\n";

// An hour ago: newer than the files the tests age, older than what a run installs.
std::string anHourAgo()
{
    // The date is written with slashes and with unpadded month, day and hour. kFuture uses dashes,
    // so the list reader is fed both spellings.
    return "datetime="
        + QDateTime::currentDateTime().addSecs(-3600).toString(QStringLiteral("yyyy/M/d H:mm:ss")).toStdString()
        + "\r\n";
}

// Every file below a folder with its bytes, except the updater's own work folders.
std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> out;
    // Only files are listed, hidden ones included, so an empty folder leaves no trace in a
    // snapshot.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Qt gives the relative path with '/' separators, so the prefix checks below hold on every
        // platform.
        const QString rel = QDir(folder).relativeFilePath(path);
        // The work folders are left out because a failed run keeps its downloads there for the
        // next run, and that change is expected.
        if (!rel.startsWith(QLatin1String("updatedir/")) && !rel.startsWith(QLatin1String("backup/")))
            out[rel] = readFile(path);
    }
    // Keyed by relative path, two snapshots compare with a single == and a failure prints the
    // differing entries.
    return out;
}

QString recordedVersion(const QString& settingsFile)
{
    IniFile ini;
    ini.load(settingsFile);
    return ini.value(QStringLiteral("Common"), QStringLiteral("update_version"));
}

} // namespace

class UpdateRunTest : public test::UpdaterFixture {
protected:
    // one.txt (replaces a local copy), readme.txt (packed), notes.txt (into data/, created on the way).
    void serveThree(const std::string& extraTwo = "")
    {
        // "new one" is 7 bytes, which is the size the first row shows after a successful run.
        server->putFile("one.txt", "new one");
        server->putFile("readme.qdx", servicesim::packQdx(readme));
        server->putFile("notes.txt", "new notes");
        // one.txt's date lies between the day-old local copy and the run's install time. The
        // "data\\" in localdir is a backslash followed by CRLF, and the test expects it to land as
        // data/notes.txt.
        server->setList("[common]\r\nupdate_version=4.5.1.0\r\n\r\n"
            + section("one.txt", server->url("one.txt"), anHourAgo())
            + section("readme.txt", server->url("readme.qdx"), extraTwo)
            + section("notes.txt", server->url("notes.txt"), "localdir=data\\\r\n"));
    }
    // A file of the application folder last written a day ago.
    void writeOldAppFile(const QString& relative, const QByteArray& bytes)
    {
        writeAppFile(relative, bytes);
        QFile file(appPath(relative));
        // The file must be open before setFileTime can work. A failed ASSERT here ends only this
        // helper, not the calling test.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    }
    // The seed 7 keeps this content different from other sample data. 20000 bytes is enough for
    // packing to matter.
    const std::string readme = test::sampleBytes(20000, 7);
};

TEST_F(UpdateRunTest, InstallsThreeFilesAndRecordsTheVersion)
{
    writeSettings();
    writeOldAppFile(QStringLiteral("one.txt"), "old one");
    serveThree();
    newRun();
    runToEnd();

    // Exactly one box is shown, the success box, and its caption is the hint text.
    EXPECT_EQ(dialogs.texts(), QStringList { texts::success });
    EXPECT_EQ(dialogs.shown.front().caption, texts::hint);
    EXPECT_EQ(appFile(QStringLiteral("one.txt")), "new one");
    EXPECT_EQ(appFile(QStringLiteral("readme.txt")).toStdString(), readme);
    EXPECT_EQ(appFile(QStringLiteral("data/notes.txt")), "new notes");
    // The day-old copy of one.txt is kept in the backup folder before the new one replaces it.
    EXPECT_EQ(readFile(paths.backupFolder() + QStringLiteral("one.txt")), "old one");
    EXPECT_EQ(recordedVersion(paths.settingsFile()), QStringLiteral("4.5.1.0"));
    EXPECT_FALSE(QFileInfo::exists(paths.ownFolder + QStringLiteral("update.ini.list")))
        << "the list is deleted at the end";
    // No file is left in the update folder once the run has installed.
    EXPECT_TRUE(QDir(paths.updateFolder()).entryList(QDir::Files).isEmpty());

    ASSERT_EQ(view.rows.size(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(view.pictures[row], PictureDone);
        EXPECT_EQ(view.rows[row][ColumnState], texts::downloadDone);
        EXPECT_EQ(view.rows[row][ColumnPercent], QStringLiteral("100%"));
    }
    // "7" is the byte count of "new one".
    EXPECT_EQ(view.rows[0][ColumnSize], QStringLiteral("7"));
    // The exact order of every status is checked, including listDownloading shown twice. Adding or
    // moving a status in the run changes this list.
    const QStringList expected = { texts::checkingLocal, texts::readingLocal, texts::fetchStarted,
        texts::listDownloading, texts::parsing, texts::downloadingFiles, texts::listDownloading, texts::backingUp,
        texts::installing, texts::recordingVersion, texts::backingUpDatabase };
    EXPECT_EQ(view.statusTexts(), expected);
    // The window is closed by the run's own timer, not by the test, so the test waits for it.
    EXPECT_TRUE(test::waitUntil([&] { return view.closed; })) << "the close timer closes the window";

    // A second run finds everything up to date.
    newRun();
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::upToDate });
    EXPECT_TRUE(view.hasStatus(texts::upToDate, StatusColor::Blue));
}

// Reads the window's overall bar, as a screen reader does, whenever a box comes up.
class BarReadingDialogs : public test::RecordingDialogs {
public:
    struct Reading {
        // -1 stays when the bar has no accessible value interface.
        int value = -1, maximum = -1; // what the accessibility interface says
    };
    Answer message(const QString& text, const QString& caption, Icon icon, Buttons buttons) override
    {
        Reading r;
        // The bar is read through the accessibility layer before the box is recorded, so each
        // reading matches one box in the same order.
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar); a && a->valueInterface()) {
            r.value = a->valueInterface()->currentValue().toInt();
            r.maximum = a->valueInterface()->maximumValue().toInt();
        }
        readings.append(r);
        // The message is handed on so that texts() still lists every box.
        return RecordingDialogs::message(text, caption, icon, buttons);
    }
    QProgressBar* bar = nullptr;
    QList<Reading> readings;
};

TEST_F(UpdateRunTest, TheOverallBarIsFullWhenTheRunSucceeds)
{
    writeSettings();
    // 2 KiB, 300 KiB and 2 MiB: one part block, one file with a part block at its end, and one
    // exact multiple of the block size.
    const std::pair<std::string, size_t> files[]
        = { { "small.bin", 2 * 1024 }, { "medium.bin", 300 * 1024 }, { "large.bin", 2 * 1024 * 1024 } };
    std::string list = "[common]\r\nupdate_version=4.5.1.0\r\n\r\n";
    for (const auto& [name, size] : files) {
        // Each file's size is also its seed, so the three contents differ.
        server->putFile(name, test::sampleBytes(size, unsigned(size)));
        list += section(name, server->url(name));
    }
    server->setList(list);

    // A real main window is used instead of the recording view, so the progress is shown on an
    // actual QProgressBar.
    TfrmMain window;
    BarReadingDialogs boxes;
    boxes.bar = window.ProgressBar1;
    run = std::make_unique<UpdateRun>(paths, window, boxes, clock);
    // Locals are destroyed in reverse order. This guard, declared after window and boxes, resets
    // the run while the window and boxes it uses still exist. The fixture's own run member would
    // outlive both.
    struct EndRunFirst {
        std::unique_ptr<UpdateRun>& run;
        ~EndRunFirst() { run.reset(); }
    } endRunFirst { run };
    // The window is given the run before it is shown.
    window.setRun(run.get());
    window.show();
    run->start();
    runToEnd();

    ASSERT_EQ(boxes.texts(), QStringList { texts::success });
    ASSERT_EQ(boxes.readings.size(), 1);
    // 8192-byte blocks, a part block counting as one: 1 + 38 + 256.
    EXPECT_EQ(boxes.readings[0].maximum, 295);
    EXPECT_EQ(boxes.readings[0].value, 295) << "当前进度 at 100% when the success box shows";
    // The widget itself is also full, not only what the accessibility layer reports.
    EXPECT_EQ(window.ProgressBar1->value(), window.ProgressBar1->maximum());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(window.ListView1->topLevelItem(row)->text(ColumnPercent), QStringLiteral("100%"));
    EXPECT_EQ(appFile(QStringLiteral("large.bin")).size(), 2 * 1024 * 1024);
}

TEST_F(UpdateRunTest, FailedDownloadTouchesNothingAndTheNextRunFetchesOnlyWhatIsMissing)
{
    writeSettings();
    writeOldAppFile(QStringLiteral("one.txt"), "old one");
    serveThree();
    // Only the packed readme fails; one.txt and notes.txt still download.
    server->setFault("readme.qdx", UpdateServer::Fault::NotFound, -1);
    // The snapshot is taken before the run so every application file can be compared afterwards.
    const auto before = snapshot(paths.appFolder);
    newRun();
    runToEnd();

    EXPECT_EQ(dialogs.texts(), QStringList { texts::incompleteEnd });
    EXPECT_TRUE(view.hasStatus(texts::downloadsIncomplete, StatusColor::Red));
    auto after = snapshot(paths.appFolder);
    after.erase(QStringLiteral("update.ini.list")); // the fetched list beside the updater
    // one.txt was downloaded in this run, yet the application folder is unchanged. Nothing is
    // installed while any download is missing.
    EXPECT_EQ(after, before) << "no file of the application changed";
    EXPECT_EQ(appFile(QStringLiteral("one.txt")), "old one");
    // Row 1 is readme.txt, the second section of the list. Its size stays "0" because nothing
    // arrived.
    EXPECT_EQ(view.pictures[1], PictureFailed);
    EXPECT_EQ(view.rows[1][ColumnState], texts::downloadError + texts::errorQueryInfo);
    EXPECT_EQ(view.rows[1][ColumnSize], QStringLiteral("0"));
    // Row 0 finished downloading even though it was never installed.
    EXPECT_EQ(view.pictures[0], PictureDone);

    // The server now has the missing file, and a changed copy of one already downloaded: the
    // download kept from the first run is what gets installed.
    server->clearFaults();
    server->putFile("one.txt", "changed on the server");
    newRun();
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::success });
    // "new one" rather than "changed on the server" shows that one.txt was not fetched again.
    EXPECT_EQ(appFile(QStringLiteral("one.txt")), "new one");
    EXPECT_EQ(appFile(QStringLiteral("readme.txt")).toStdString(), readme);
}

TEST_F(UpdateRunTest, FailedInstallStillRecordsTheVersion)
{
    writeSettings();
    writeOldAppFile(QStringLiteral("one.txt"), "old one");
    writeOldAppFile(QStringLiteral("readme.txt"), "old readme");
    // kFuture on readme.txt makes it newer than its day-old local copy, so it is due for install.
    serveThree(kFuture);
    // readme.qdx is replaced after serveThree: it still downloads, but installing it fails with
    // the installFailed box.
    server->putFile("readme.qdx", servicesim::zlibCompress(servicesim::qdxLayout("abc", "[file1]\r\nfilesize=99\r\n")));
    newRun();
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::installFailed });
    EXPECT_EQ(appFile(QStringLiteral("one.txt")), "old one") << "the first file's previous copy is back";
    EXPECT_EQ(appFile(QStringLiteral("readme.txt")), "old readme");
    // The version is recorded even though the install was rolled back.
    EXPECT_EQ(recordedVersion(paths.settingsFile()), QStringLiteral("4.5.1.0"));
}

TEST_F(UpdateRunTest, NothingToDo)
{
    // Each case sets what it does to the list, and gives the status text, its colour and the only
    // box expected.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString status;
        StatusColor color;
        QString message;
    };
    const Case cases[] = {
        { "list not found", [&] { sim.script("/update/update.ini", servicesim::Reply::text("", 404)); },
            texts::listMissing, StatusColor::Red, texts::upToDate },
        { "list cut short",
            [&] {
                sim.script("/update/update.ini", [] {
                    servicesim::Reply r = servicesim::Reply::text("[a]\r\nloadurl=http://127.0.0.1/a\r\n");
                    // The reply body is cut off before its end, so the list arrives incomplete.
                    r.cut = servicesim::Reply::Cut::Short;
                    return r;
                }());
            },
            texts::upToDate, StatusColor::Red, texts::upToDate },
        { "only the common section", [&] { server->setList("[common]\r\nupdate_version=9.0.0.0\r\n"); },
            texts::upToDate, StatusColor::Blue, texts::upToDate },
    };
    writeSettings();
    for (const Case& c : cases) {
        // Every case starts from a one-file list with scripts cleared, so one case's script cannot
        // carry into the next. prepare then scripts the list's path or sets a list of its own.
        server->setList("[a.txt]\r\nloadurl=" + server->url("a.txt") + "\r\n");
        sim.clearScripts();
        c.prepare();
        newRun();
        runToEnd();
        // On failure, every status shown is printed joined by '|'.
        EXPECT_TRUE(view.hasStatus(c.status, c.color)) << c.what << ": " << view.statusTexts().join('|').toStdString();
        EXPECT_EQ(dialogs.texts(), QStringList { c.message }) << c.what;
        // In none of these cases does a file row reach the view.
        EXPECT_TRUE(view.rows.isEmpty()) << c.what;
    }

    // No list URL in the settings.
    test::writeFile(paths.settingsFile(), "[RunInfo]\r\nInfofilepath=\r\n");
    newRun();
    runToEnd();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.front().text, texts::settingsMissing);
    // This is the only case here that shows a warning icon.
    EXPECT_EQ(dialogs.shown.front().icon, Dialogs::Icon::Warning);
}

TEST_F(UpdateRunTest, BadDateKeepsTheRowsReadBeforeIt)
{
    writeSettings();
    server->putFile("a.txt", "a");
    server->putFile("c.txt", "c");
    // b.txt's date is not a date. It points at a.txt's URL so that its download would be harmless
    // anyway.
    server->setList(section("a.txt", server->url("a.txt")) + section("b.txt", server->url("a.txt"), "datetime=soon\r\n")
        + section("c.txt", server->url("c.txt")));
    newRun();
    runToEnd();
    // Both boxes are expected, in this order.
    EXPECT_EQ(dialogs.texts(), (QStringList { texts::upToDate, texts::success }));
    EXPECT_EQ(appFile(QStringLiteral("a.txt")), "a");
    // c.txt comes after the bad entry and is never installed; a.txt, read before it, is.
    EXPECT_FALSE(QFileInfo::exists(appPath(QStringLiteral("c.txt"))));
}

TEST_F(UpdateRunTest, RefusedNamesAreNotListedAndNothingIsWrittenOutside)
{
    writeSettings();
    server->putFile("evil", "evil");
    server->putFile("good.txt", "good");
    // Both refused entries point at "evil": one through its name, the other through localdir.
    server->setList(section("../evil", server->url("evil"), kFuture)
        + section("x.txt", server->url("evil"), "localdir=../\r\n") + section("good.txt", server->url("good.txt")));
    newRun();
    runToEnd();
    EXPECT_TRUE(view.hasStatus(texts::nameRefused.arg(QStringLiteral("../evil")), StatusColor::Red));
    EXPECT_TRUE(view.hasStatus(texts::nameRefused.arg(QStringLiteral("x.txt")), StatusColor::Red));
    EXPECT_FALSE(view.statusTexts().contains(texts::downloadingFiles)) << "the refusal stays until the next step";
    // Only good.txt gets a row; both refused entries are left out of the view.
    ASSERT_EQ(view.rows.size(), 1);
    EXPECT_EQ(view.rows[0][ColumnName], QStringLiteral("good.txt"));
    // Neither refused entry is downloaded, since no request ever reached the evil URL.
    EXPECT_TRUE(sim.requests("/update/evil").empty());
    EXPECT_FALSE(QFileInfo::exists(paths.appFolder + QStringLiteral("../evil")));
    EXPECT_EQ(appFile(QStringLiteral("good.txt")), "good");
}

TEST_F(UpdateRunTest, SignedLists)
{
    const servicesim::SigningKey key = servicesim::SigningKey::generate();
    const servicesim::SigningKey other = servicesim::SigningKey::generate();
    // The settings carry the public key of key. The key other signs a list this key must reject.
    writeSettings(QStringLiteral("PublicKey=%1\r\n").arg(QString::fromStdString(key.publicKeyBase64)));
    server->putFile("a.txt", "signed content");
    const std::string list
        = section("a.txt", server->url("a.txt"), "sha256=" + servicesim::sha256Hex("signed content") + "\r\n");
    server->setList(list);

    // No signature beside the list.
    newRun();
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::signatureMissing });
    EXPECT_TRUE(view.hasStatus(texts::signatureMissing, StatusColor::Red));

    // Signed with another key.
    server->setSignatureOverride(servicesim::signEd25519(other, list));
    newRun();
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::signatureInvalid });
    EXPECT_TRUE(sim.requests("/update/a.txt").empty()) << "nothing is downloaded from an unsigned list";
    // The fetched list is deleted when its signature fails.
    EXPECT_FALSE(QFileInfo::exists(paths.ownFolder + QStringLiteral("update.ini.list")));

    // Signed, but the file is not the one the list describes.
    server->setSignatureOverride(servicesim::signEd25519(key, list));
    server->putFile("a.txt", "tampered content");
    newRun();
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::incompleteEnd });
    // The row state joins the general download error with the digest reason.
    EXPECT_EQ(view.rows[0][ColumnState], texts::downloadError + texts::errorDigest);
    EXPECT_FALSE(QFileInfo::exists(appPath(QStringLiteral("a.txt"))));

    // Signed and intact.
    server->putFile("a.txt", "signed content");
    newRun();
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::success });
    EXPECT_EQ(appFile(QStringLiteral("a.txt")), "signed content");

    // A key that is not a key.
    writeSettings(QStringLiteral("PublicKey=not-a-key\r\n"));
    newRun();
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::publicKeyInvalid });
}

TEST_F(UpdateRunTest, ListGivenOnTheCommandLine)
{
    writeSettings(); // its URL is never asked for
    server->putFile("a.txt", "from the given list");
    const QString listPath = folder.file(QStringLiteral("given.ini"));
    test::writeFile(listPath, QByteArray::fromStdString(section("a.txt", server->url("a.txt"))));
    // With arguments, the run's paths are parsed again from the same executable: the application
    // folder first, then the list file.
    newRun({ paths.appFolder, listPath });
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::success });
    // The list URL from the settings was never requested.
    EXPECT_TRUE(sim.requests("/update/update.ini").empty());
    EXPECT_FALSE(QFileInfo::exists(listPath)) << "deleted at the end of step 4";
}

TEST_F(UpdateRunTest, StopBeforeTheDownloads)
{
    writeSettings();
    serveThree();
    // At once, before the first tick.
    newRun();
    // Called before any tick, the stop ends the run at once and greys the stop button. The window
    // then closes by itself.
    run->StopUpdate();
    EXPECT_TRUE(run->ended());
    EXPECT_TRUE(run->stopFlag());
    EXPECT_FALSE(view.stopEnabled);
    EXPECT_TRUE(test::waitUntil([&] { return view.closed; }));

    // While the list is being read from a server that stays silent: the fetch runs as a job, the
    // window's event loop keeps turning, and the stop button ends the run and the fetch at once.
    servicesim::Reply silent = servicesim::Reply::text("[a]\r\n");
    // The delay is far longer than the test waits, so only the stop can end this fetch.
    silent.delayMs = 60000;
    sim.script("/update/update.ini", silent);
    newRun();
    // One tick starts the list fetch as a background job.
    run->tick();
    QElapsedTimer sinceLast;
    qint64 longestStall = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    // The heartbeat fires every 10 ms while the event loop runs. The longest gap between two
    // timeouts measures how long the loop was held up.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { longestStall = qMax(longestStall, sinceLast.restart()); });
    sinceLast.start();
    heartbeat.start();
    // The test waits until the request has reached the server, so the stop hits a fetch that is in
    // flight.
    ASSERT_TRUE(test::waitUntil([&] { return sim.requests("/update/update.ini").size() == 1; }));
    EXPECT_TRUE(run->busy());
    run->StopUpdate();
    EXPECT_TRUE(run->ended());
    EXPECT_TRUE(test::waitUntil([&] { return !run->busy(); })) << "the fetch ends when stopped";
    heartbeat.stop();
    EXPECT_LT(longestStall, 2000) << "the window's event loop was held up";
    EXPECT_TRUE(test::waitUntil([&] { return view.closed; }));
    EXPECT_TRUE(dialogs.texts().isEmpty()) << "closes without a word";
    EXPECT_TRUE(view.rows.isEmpty());
    // The update folder was never created, because the stop came before any download.
    EXPECT_FALSE(QFileInfo::exists(paths.updateFolder()));
}

TEST_F(UpdateRunTest, StopDuringTheDownloads)
{
    writeSettings();
    writeOldAppFile(QStringLiteral("one.txt"), "old one");
    serveThree();
    // one.txt and notes.txt answer after 30 s. readme.qdx is served normally.
    servicesim::Reply slow = servicesim::Reply::text("slow");
    slow.delayMs = 30000;
    sim.script("/update/one.txt", slow);
    sim.script("/update/notes.txt", slow);
    newRun();
    runUntilDownloads();
    // Step 3 is the download step, where the download threads run.
    ASSERT_EQ(run->step(), 3);
    // Waiting for the notes.txt request puts the stop while downloads are in flight.
    ASSERT_TRUE(test::waitUntil([&] { return sim.requests("/update/notes.txt").size() == 1; }));
    run->StopUpdate();
    EXPECT_FALSE(view.stopEnabled);
    // When the stop comes, only the last download thread to end turns the step timer back on.
    // Until then the test just waits.
    EXPECT_TRUE(test::waitUntil([&] { return run->stepTimer().isActive(); }))
        << "the last thread to end restarts the steps";
    EXPECT_EQ(run->runningCount(), 0);
    runToEnd();
    EXPECT_EQ(dialogs.texts(), QStringList { texts::incompleteEnd });
    // The run ends incomplete, and one.txt keeps its old content.
    EXPECT_EQ(appFile(QStringLiteral("one.txt")), "old one");
}
