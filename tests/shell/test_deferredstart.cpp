// The start shows the login window first and makes the other windows after its first paint; a
// login or the registration asked for before then makes them at once, with nothing lost.
#include "client/shell/artwork.h"
#include "client/shell/startup.h"
#include "client/shell/tform1.h"
#include "client/shell/tform11.h"
#include "client/shell/tform2.h"
#include "client/sms/tform3.h"
#include "tests/shell/shellfixture.h"
#include "tests/support/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace tandrel;
using namespace tandrel::test;

namespace {

// startLoginOnly builds the client as startClient does, but creates only the login window and
// leaves it hidden, so each test chooses when the first paint comes.
class DeferredStart : public ShellFixture {
protected:
    // As the program starts: the store, the login window alone, shown.
    void startLoginOnly()
    {
        context = std::make_unique<AppContext>(folder.path(), dialogs, clock);
        context->setPasswordStore(std::make_unique<SharedPasswordStore>(passwords));
        prepareStoreAtStart(*context);
        hub = std::make_unique<WindowHub>(*context);
        hub->createLoginWindow();
        hub->form1->setUpdateCheckEnabled(false);
    }
};

TEST_F(DeferredStart, OtherWindowsFollowTheLoginWindowsFirstPaint)
{
    // Written before the start, so only the login window can have read it.
    setSetting("config", "cop", "某某短信  热线");
    startLoginOnly();
    // One window exists and there is no main window yet.
    ASSERT_EQ(hub->windows().size(), 1);
    EXPECT_EQ(hub->form2, nullptr);
    int calls = 0;
    // The callback counts its calls and makes every other window.
    afterFirstPaint(hub->form1, [&] {
        ++calls;
        hub->createAll();
    });
    hub->form1->show();
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    // Another paint and an event pass show that the callback does not run again.
    hub->form1->repaint();
    QApplication::processEvents();
    EXPECT_EQ(calls, 1) << "once, at the first paint only";
    // Every registered window now exists, and the login window is still first.
    EXPECT_EQ(hub->windows().size(), hub->registry().windows().size());
    EXPECT_EQ(hub->windows().first(), hub->form1);
    // The banner the login window read before the main window was there.
    EXPECT_EQ(child<QLabel>(hub->form2, "softname")->text(), "某某短信  热线");
}

TEST_F(DeferredStart, LoginBeforeTheOtherWindowsMakesThemFirst)
{
    struct Case {
        const char* what;
        bool demo;
        const char* uid;
        const char* money;
    };
    // Both a service login and a demo login (CheckBox2) must make the windows; they differ in the
    // uid and money shown.
    for (const Case& c :
        { Case { "service login", false, "alice", "88.5" }, Case { "demo login", true, "guest", "0" } }) {
        SCOPED_TRACE(c.what);
        setSetting("config", "cop", "横幅");
        // Each pass builds and later stops its own client, reusing the fixture's settings and
        // simulator.
        startLoginOnly();
        hub->form1->show();
        ASSERT_EQ(hub->form2, nullptr);
        if (c.demo)
            child<QCheckBox>(hub->form1, "CheckBox2")->setChecked(true);
        else
            hub->form1->fillLogin("alice", "secret99");
        // Pressed before createAll was ever called, so the login itself must make the other
        // windows.
        child<QPushButton>(hub->form1, "LbSpeedButton2")->click();
        waitForLogin();
        ASSERT_NE(hub->form2, nullptr);
        EXPECT_TRUE(hub->form2->isVisible());
        EXPECT_EQ(child<QLabel>(hub->form2, "softname")->text(), "横幅");
        // The SMS window was there before the login filled the account it shows.
        EXPECT_EQ(child<QLabel>(hub->find<TForm3>(), "uid")->text(), c.uid);
        EXPECT_EQ(child<QLabel>(hub->find<TForm3>(), "money")->text(), c.money);
        stopClient();
    }
}

TEST_F(DeferredStart, RegistrationBeforeTheOtherWindowsOpensIt)
{
    startLoginOnly();
    hub->form1->show();
    // The registration button is pressed before the other windows exist; it must create and show
    // form11.
    child<QPushButton>(hub->form1, "LbSpeedButton1")->click();
    ASSERT_NE(hub->form11, nullptr);
    EXPECT_TRUE(hub->form11->isVisible());
    EXPECT_EQ(child<QLabel>(hub->form11, "agentcode")->text(), "PELTO");
}

TEST(Artwork, IconsAreDrawnOnceAndTheProgramsIconAtTheSizeAsked)
{
    // Equal cache keys mean the cached picture is returned; another size is a different picture.
    EXPECT_EQ(featureIcon(Artwork::Help, 40).cacheKey(), featureIcon(Artwork::Help, 40).cacheKey());
    EXPECT_NE(featureIcon(Artwork::Help, 40).cacheKey(), featureIcon(Artwork::Help, 24).cacheKey());
    EXPECT_EQ(frameButtonIcon(FrameButton::Close, 20).cacheKey(), frameButtonIcon(FrameButton::Close, 20).cacheKey());
    // A colour argument gives a drawing separate from the default one.
    EXPECT_NE(frameButtonIcon(FrameButton::Close, 20, Qt::black).cacheKey(),
        frameButtonIcon(FrameButton::Close, 20).cacheKey());
    const QIcon icon = applicationIcon();
    EXPECT_EQ(icon.cacheKey(), applicationIcon().cacheKey());
    EXPECT_EQ(icon.availableSizes().size(), 8);
    // Each requested size comes back at exactly that size and matches applicationPicture.
    for (int size : { 16, 32, 48, 256 }) {
        const QImage picture = icon.pixmap(size, size).toImage();
        EXPECT_EQ(picture.size(), QSize(size, size));
        // The same picture as drawn directly: the blue tile, transparent corners.
        EXPECT_EQ(picture.convertToFormat(QImage::Format_ARGB32),
            applicationPicture(size).toImage().convertToFormat(QImage::Format_ARGB32));
    }
    // Four tray frames; frames 1 to 3 are checked below.
    EXPECT_EQ(trayFrames().size(), 4);
    EXPECT_EQ(trayFrames().at(2).cacheKey(), trayFrames().at(2).cacheKey());
    // The blinking frames are drawn when first shown: a tile, lighter each frame, transparent corners.
    QList<QRgb> centres;
    for (int i = 1; i < 4; ++i) {
        const QIcon frame = trayFrames().at(i);
        EXPECT_EQ(frame.availableSizes(), QList<QSize> { QSize(32, 32) });
        const QImage picture = frame.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(32, 32));
        // The corner is transparent and a point on the tile at (4,16) is opaque.
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(picture.pixel(4, 16)), 255);
        // Drawing the frame again gives the same picture.
        EXPECT_EQ(picture, frame.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32));
        centres << picture.pixel(4, 16);
    }
    // The tile's lightness rises from frame to frame.
    EXPECT_LT(QColor(centres[0]).lightness(), QColor(centres[1]).lightness());
    EXPECT_LT(QColor(centres[1]).lightness(), QColor(centres[2]).lightness());
}

} // namespace
