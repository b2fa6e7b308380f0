// The views on a real Qt Quick window (offscreen): the animated picture's
// modes, the avatar over a profile store, the wallpaper picker and layer, the
// crop view and the GIF gallery's cells.
#include <gtest/gtest.h>

#include <array>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/library/animated_image_view.h"
#include "app/library/avatar_crop_state.h"
#include "app/library/chat_wallpaper.h"
#include "app/library/library_services.h"
#include "app/library/library_test_support.h"
#include "app/library/peer_avatar.h"
#include "app/library/play_slots.h"
#include "app/library/wallpaper_items.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/image_helpers.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/power_saver.h"
#include "app/media/prep/video_test_support.h"
#include "app/media/view/media_image_provider.h"
#include "app/media/view/media_view_services.h"
#include "app/people/profiles/profile_store.h"
#include "app/platform/app_paths.h"
#include "app/state/manual_clock.h"

namespace kandro::library {
namespace {

// An item by object name anywhere in the visual tree (delegates of a
// Repeater are not QObject children of their view).
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

void click(QQuickItem* root, const QString& name) {
  QQuickItem* button = findItem(root, name);
  ASSERT_TRUE(button) << name.toStdString();
  ASSERT_TRUE(QMetaObject::invokeMethod(button, "clicked"));
}

QByteArray twoFrameGif() {
  QImage a(32, 32, QImage::Format_ARGB32), b = a;
  a.fill(Qt::red);
  b.fill(Qt::blue);
  return *media::writeGIF({{a, 0.05}, {b, 0.05}});
}

class ViewsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    view.reset();
    store.drain();
  }

  // With `services`, the view's engine has the test's sheet store, play
  // slots and power saver (and `profiles` when set), as the program's engine
  // has its own; without, library services of none of them.
  QQuickItem* show(const QByteArray& qml, QSize size, bool services = true) {
    view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (!services) giveLibraryStandIns(*view->engine());
    if (services) {
      app::giveServices(*view->engine(), std::make_unique<LibraryServices>(LibraryServices::Parts{
                                             .sheets = &store,
                                             .playSlots = &playSlots,
                                             .powerSaver = &saver,
                                         }));
      app::provideToEngine(*view->engine(), profiles);
      app::giveServices(*view->engine(),
                        std::make_unique<media::MediaViewServices>(clips, saver, bus));
    }
    // The posters of the GIF gallery, as the program's engine has them.
    media::installMediaImageProvider(view->engine());
    QQmlComponent component(view->engine());
    component.setData(qml, QUrl("qrc:/test.qml"));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    EXPECT_TRUE(root) << component.errorString().toStdString();
    if (!root) return nullptr;
    view->setContent(QUrl(), &component, root);
    view->resize(size);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return root;
  }

  template <typename T = QQuickItem>
  T* child(const char* name) {
    return view->rootObject()->findChild<T*>(name);
  }

  QTemporaryDir dir;
  AvatarSheetStore store{dir.path() + "/sheets"};
  PlaySlots playSlots;
  media::PowerSaver saver;
  media::ClipFrameCache clips;
  app::AppNotifications bus;
  profile::ProfileStore* profiles = nullptr;
  // Declared after the services its views take.
  std::unique_ptr<QQuickView> view;
};

TEST_F(ViewsTest, AnimatedImageChoosesSheetOrPlaybackBySize) {
  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    Item {
      AnimatedImageView { objectName: "small"; services: LibraryServices; width: 48; height: 48 }
      AnimatedImageView { objectName: "large"; services: LibraryServices; y: 60; width: 200; height: 100 }
      AnimatedImageView { objectName: "still"; services: LibraryServices; x: 200; width: 48; height: 48 }
      AnimatedImageView { objectName: "empty"; services: LibraryServices; x: 260; width: 0; height: 48 }
    })",
                          {400, 300});
  ASSERT_TRUE(root);
  const QByteArray gif = twoFrameGif();
  QImage png(8, 8, QImage::Format_ARGB32);
  png.fill(Qt::green);
  auto* small = child<AnimatedImageView>("small");
  auto* large = child<AnimatedImageView>("large");
  auto* still = child<AnimatedImageView>("still");
  auto* empty = child<AnimatedImageView>("empty");
  const qreal scale = view->effectiveDevicePixelRatio();
  small->setData(gif);
  large->setData(gif);
  still->setData(*media::pngData(png));
  empty->setData(gif);

  EXPECT_EQ(still->mode(), "still");
  EXPECT_EQ(empty->mode(), "waiting");
  EXPECT_EQ(large->mode(), "playback");
  EXPECT_EQ(small->shownSide(), sheetSide(48, 48, scale));
  ASSERT_TRUE(QTest::qWaitFor([&] { return small->mode() == "sheet"; }, 10000));
  EXPECT_EQ(store.buildsStarted(), 1);
  // It steps through its frames.
  ASSERT_TRUE(QTest::qWaitFor([&] { return small->frame() == 1; }, 5000));

  // The same bytes again change nothing; a zero-sized view starts once it
  // has a size, here at once from the sheet in memory.
  small->setData(QByteArray(gif));
  EXPECT_EQ(small->mode(), "sheet");
  empty->setWidth(48);
  EXPECT_EQ(empty->mode(), "sheet");

  // Low power shows the still; switching back plays the sheet again.
  saver.setOn(true);
  EXPECT_EQ(small->mode(), "lowPower");
  saver.setOn(false);
  EXPECT_EQ(small->mode(), "sheet");  // from memory, at once
}

// An engine given no sheet store, play slots or power saver (a screen test's):
// every GIF plays as it is, and no sheet is built.
TEST_F(ViewsTest, WithoutTheServicesAGifPlaysAsItIs) {
  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    AnimatedImageView { services: LibraryServices; width: 48; height: 48 })",
                          {48, 48}, false);
  ASSERT_TRUE(root);
  auto* image = qobject_cast<AnimatedImageView*>(root);
  image->setData(twoFrameGif());
  EXPECT_EQ(image->mode(), "playback");
  EXPECT_EQ(image->shownSide(), 0);
  EXPECT_FALSE(image->lowPowerMode());
  store.drain();
  EXPECT_EQ(store.buildsStarted(), 0);
  EXPECT_EQ(playSlots.playingCount(), 0);
}

// The bytes of a view may be bound before its services: the GIF that began
// playing as it is goes on from a sheet once they are set.
TEST_F(ViewsTest, ServicesSetAfterTheBytesTurnAPlayingGifIntoASheet) {
  QQuickItem* root = show(R"(
    import QtQuick
    Item { width: 48; height: 48 })",
                          {48, 48});
  ASSERT_TRUE(root);
  LibraryServices services({.sheets = &store, .playSlots = &playSlots, .powerSaver = &saver});
  AnimatedImageView image(root);
  image.setSize({48, 48});
  image.setData(twoFrameGif());
  EXPECT_EQ(image.mode(), "playback");
  image.setServices(&services);
  EXPECT_EQ(image.services(), &services);
  ASSERT_TRUE(QTest::qWaitFor([&] { return image.mode() == "sheet"; }, 10000));
  EXPECT_EQ(store.buildsStarted(), 1);
  EXPECT_TRUE(playSlots.playing(&image));
}

TEST_F(ViewsTest, AOneFrameGifKeepsItsStill) {
  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    AnimatedImageView { services: LibraryServices; width: 48; height: 48 })",
                          {48, 48});
  ASSERT_TRUE(root);
  auto* image = qobject_cast<AnimatedImageView*>(root);
  QImage one(16, 16, QImage::Format_ARGB32);
  one.fill(Qt::red);
  image->setData(*media::writeGIF({{one, 0.1}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.buildsStarted() == 1; }, 5000));
  store.drain();
  QTest::qWait(50);
  EXPECT_EQ(image->mode(), "loading");
  const QImage grab = view->grabWindow();
  EXPECT_GT(qRed(grab.pixel(24, 24)), 200);  // the still shows
}

TEST_F(ViewsTest, ASideChangeKeepsThePlayingSheetUntilTheNewOneArrives) {
  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    AnimatedImageView { services: LibraryServices; width: 48; height: 48 })",
                          {48, 48});
  ASSERT_TRUE(root);
  auto* image = qobject_cast<AnimatedImageView*>(root);
  const QByteArray gif = twoFrameGif();  // red, then blue
  image->setData(gif);
  ASSERT_TRUE(QTest::qWaitFor([&] { return image->mode() == "sheet"; }, 10000));

  // The still of the larger side is already made; the sheet of that side is
  // not, so the view has to wait for it.
  const int side = sheetSide(120, 120, view->effectiveDevicePixelRatio());
  ASSERT_NE(side, image->shownSide());
  bool stillMade = false;
  store.still(gif, AvatarSheetStore::name(gif, side), side,
              [&](std::optional<QImage> still) { stillMade = still.has_value(); });
  store.drain();
  ASSERT_TRUE(stillMade);

  image->setSize({120, 120});
  EXPECT_EQ(image->shownSide(), side);
  EXPECT_EQ(image->mode(), "sheet");  // the old sheet goes on playing
  ASSERT_TRUE(QTest::qWaitFor([&] { return image->frame() == 0; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return image->frame() == 1; }, 5000));
  // The second cell of the old sheet, not the red still under its windows.
  const QColor shown = view->grabWindow().pixelColor(60, 60);
  EXPECT_LT(shown.red(), 60);
  EXPECT_GT(shown.blue(), 200);
}

TEST_F(ViewsTest, ARoundViewDrawsEachFrameOfItsSheetInsideTheCircle) {
  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    AnimatedImageView { services: LibraryServices; width: 48; height: 48; round: true })",
                          {48, 48});
  ASSERT_TRUE(root);
  auto* image = qobject_cast<AnimatedImageView*>(root);
  image->setData(twoFrameGif());  // red, then blue
  ASSERT_TRUE(QTest::qWaitFor([&] { return image->mode() == "sheet"; }, 10000));
  for (const auto& [frame, red] : {std::pair{0, true}, std::pair{1, false}}) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return image->frame() == frame; }, 5000));
    const QImage grab = view->grabWindow();
    const QColor centre = grab.pixelColor(24, 24);
    EXPECT_GT(red ? centre.red() : centre.blue(), 200);
    EXPECT_LT(red ? centre.blue() : centre.red(), 60);
    EXPECT_NE(grab.pixelColor(1, 1), centre);  // the corner is outside the circle
  }
}

TEST_F(ViewsTest, ALoadOfOldBytesLeavesTheSlotOfTheNewOnes) {
  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    AnimatedImageView { services: LibraryServices; width: 48; height: 48 })",
                          {48, 48});
  ASSERT_TRUE(root);
  auto* image = qobject_cast<AnimatedImageView*>(root);
  // Large frames make the first sheet's build outlast the second load's
  // 0.4-second wait and its taking of the slot.
  QImage big(1600, 1600, QImage::Format_RGB32);
  big.fill(Qt::darkGreen);
  const QByteArray slow = *media::writeGIF(std::vector<media::GifFrame>(80, {big, 0.05}));
  const QString slowName =
      AvatarSheetStore::name(slow, sheetSide(48, 48, view->effectiveDevicePixelRatio()));
  PlaySlots& playing = playSlots;

  image->setData(slow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.buildsStarted() == 1; }, 5000));
  ASSERT_TRUE(playing.playing(image));
  image->setData(twoFrameGif());  // gives the slot back; the first load goes on
  EXPECT_FALSE(playing.playing(image));
  ASSERT_TRUE(QTest::qWaitFor([&] { return playing.playing(image); }, 5000));
  ASSERT_FALSE(store.cachedSheet(slowName)) << "the first build ended too soon to test anything";

  // The first load ends while the second holds the slot; the second's sheet
  // plays in that slot.
  ASSERT_TRUE(QTest::qWaitFor([&] { return image->mode() == "sheet"; }, 60000));
  EXPECT_TRUE(store.cachedSheet(slowName));
  EXPECT_TRUE(playing.playing(image));
}

TEST_F(ViewsTest, PeerAvatarShowsTheCaseOfTheStoredProfile) {
  state::testing::ManualClock clock{kandro::store::dateFromSeconds(1'800'000'000)};
  profile::ProfileStore profiles(clock, {dir.path() + "/data", dir.path() + "/caches"});
  profile::ProfileDraft colour;
  colour.avatarColor = "#FF0000";
  colour.avatarEmoji = "x";
  profiles.setRoom("g-a", colour);
  this->profiles = &profiles;
  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    Row {
      PeerAvatar { objectName: "a"; kandroId: "g-a"; initial: "A"; size: 56 }
      PeerAvatar { objectName: "b"; kandroId: "g-b"; initial: "B"; size: 56; tint: "#00FF00" }
    })",
                          {112, 56});
  ASSERT_TRUE(root);
  EXPECT_EQ(child("a")->property("kind").toString(), "color");
  EXPECT_EQ(child("b")->property("kind").toString(), "fallback");
  auto* emoji = child("a")->findChild<QQuickItem*>("avatar.text");
  EXPECT_NEAR(emoji->property("font").value<QFont>().pixelSize(), 56 * 0.55, 1);
  QImage grab = view->grabWindow();
  EXPECT_EQ(grab.pixelColor(10, 28), QColor(255, 0, 0));  // the red disc
  EXPECT_NE(grab.pixelColor(1, 1), QColor(255, 0, 0));    // the corner is outside the circle

  // A change in the store redraws.
  colour.avatarColor = "#0000FF";
  profiles.setRoom("g-b", colour);
  EXPECT_EQ(child("b")->property("kind").toString(), "color");
}

TEST_F(ViewsTest, WallpaperPickerStoresEachTap) {
  const QString chat = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  auto settings = app::openUserSettings();
  settings->clear();
  ChatWallpaper::setDefaultId(*settings, "paper");
  settings->sync();
  QQuickItem* root = show(QString(R"(
    import QtQuick
    import Kandro.Library
    Item {
      ChatWallpaperPicker { objectName: "chat"; width: 500; height: 700; chat: "%1" }
      ChatWallpaperPicker { objectName: "app"; x: 500; width: 500; height: 700 }
      WallpaperLayer { objectName: "layer"; y: 700; width: 200; height: 100; chat: "%1"
                       onResolved: id => wallpaperId = id }
    })")
                              .arg(chat)
                              .toUtf8(),
                          {1000, 800});
  ASSERT_TRUE(root);
  QQuickItem* chatPicker = child("chat");
  QQuickItem* appPicker = child("app");
  EXPECT_EQ(chatPicker->property("current").toString(), "");
  EXPECT_TRUE(findItem(chatPicker, "wallpaper.default.check")->isVisible());
  EXPECT_EQ(appPicker->property("current").toString(), "paper");
  EXPECT_EQ(child("layer")->property("wallpaperId").toString(), "paper");

  click(chatPicker, "wallpaper.ink");
  EXPECT_EQ(ChatWallpaper::chosen(*app::openUserSettings(), chat), "ink");
  EXPECT_EQ(chatPicker->property("current").toString(), "ink");

  // The app default changes: a chat with its own choice keeps it...
  click(appPicker, "wallpaper.mint");
  EXPECT_EQ(ChatWallpaper::defaultId(*app::openUserSettings()), "mint");
  EXPECT_EQ(child("layer")->property("wallpaperId").toString(), "ink");
  // ...and follows it again after "Same as Default".
  click(chatPicker, "wallpaper.default");
  EXPECT_FALSE(ChatWallpaper::chosen(*app::openUserSettings(), chat));
  click(appPicker, "wallpaper.sky");
  EXPECT_EQ(child("layer")->property("wallpaperId").toString(), "sky");
}

TEST_F(ViewsTest, AvatarViewerOpensOnTheCircleAndShowsThePictureLarge) {
  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    Item {
      Item {
        width: 100; height: 100
        AvatarViewerModifier { objectName: "area"; backing: "#FF0000" }
      }
    })",
                          {800, 700});
  ASSERT_TRUE(root);
  QQuickItem* area = findItem(root, "area");
  auto* viewer = area->property("viewer").value<QObject*>();
  ASSERT_TRUE(viewer);
  const auto opened = [&] { return viewer->property("opened").toBool(); };

  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_FALSE(viewer->property("visible").toBool());  // nothing to show

  QImage clear(200, 100, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  area->setProperty("imageData", *media::pngData(clear));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(4, 4));  // a corner, outside the circle
  EXPECT_FALSE(viewer->property("visible").toBool());
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
  ASSERT_TRUE(QTest::qWaitFor(opened, 3000));
  EXPECT_EQ(viewer->property("width").toInt(), 600);
  EXPECT_EQ(viewer->property("height").toInt(), 520);

  // A PNG gets its colour in the square of the shorter side.
  QQuickItem* content = viewer->property("contentItem").value<QQuickItem*>();
  QQuickItem* backing = findItem(content, "avatar.whole.backing");
  ASSERT_TRUE(backing);
  EXPECT_TRUE(backing->isVisible());
  EXPECT_EQ(backing->width(), 520);
  EXPECT_EQ(backing->property("color").value<QColor>(), QColor(Qt::red));
  EXPECT_FALSE(findItem(content, "avatar.whole.gif")->isVisible());

  // A click on the picture closes it.
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(400, 350));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->property("visible").toBool(); }, 3000));

  // A GIF plays in the square and has no backing square.
  area->setProperty("imageData", twoFrameGif());
  QMetaObject::invokeMethod(viewer, "show");
  ASSERT_TRUE(QTest::qWaitFor(opened, 3000));
  EXPECT_FALSE(backing->isVisible());
  EXPECT_TRUE(findItem(content, "avatar.whole.gif")->isVisible());
  EXPECT_EQ(findItem(content, "avatar.whole.gif")->width(), 520);
}

TEST_F(ViewsTest, AvatarViewerOpensTheOfferedGalleryAtTheAvatarOrItsFirstItem) {
  // The host's gallery page view, as the profile screens hand it over.
  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    Item {
      Item {
        width: 100; height: 100
        AvatarViewerModifier {
          objectName: "area"
          backing: "#00FF00"
          gallery: Component {
            Rectangle {
              objectName: "gallery.page"
              property var avatar
              property string backing
              property bool hasAvatar
              property string current
              signal closed
            }
          }
        }
      }
    })",
                          {800, 700});
  ASSERT_TRUE(root);
  QQuickItem* area = findItem(root, "area");
  auto* sheet = area->property("gallerySheet").value<QObject*>();
  auto* viewer = area->property("viewer").value<QObject*>();
  ASSERT_TRUE(sheet && viewer);
  const auto page = [&]() -> QQuickItem* {
    return findItem(sheet->property("contentItem").value<QQuickItem*>(), "gallery.page");
  };
  const auto closeAll = [&] {
    QMetaObject::invokeMethod(sheet, "close");
    QMetaObject::invokeMethod(viewer, "close");
    return QTest::qWaitFor(
        [&] {
          return !sheet->property("visible").toBool() && !viewer->property("visible").toBool();
        },
        3000);
  };

  // No picture and no items: nothing opens.
  area->setProperty("galleryItems", QStringList{});
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_FALSE(sheet->property("visible").toBool());
  EXPECT_FALSE(viewer->property("visible").toBool());

  // No picture, one item: the gallery at that item, 600 × 640.
  area->setProperty("galleryItems", QStringList{"m1"});
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 3000));
  EXPECT_FALSE(viewer->property("visible").toBool());
  EXPECT_EQ(sheet->property("width").toInt(), 600);
  EXPECT_EQ(sheet->property("height").toInt(), 640);
  ASSERT_TRUE(page());
  EXPECT_EQ(page()->property("current").toString(), "m1");
  EXPECT_FALSE(page()->property("hasAvatar").toBool());
  // The gallery's own close closes the sheet.
  QMetaObject::invokeMethod(page(), "closed");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 3000));

  // A picture and items: the gallery at the avatar page, with the backing.
  QImage picture(10, 10, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  area->setProperty("imageData", *media::pngData(picture));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 3000));
  ASSERT_TRUE(page());
  EXPECT_EQ(page()->property("current").toString(), "avatar");
  EXPECT_TRUE(page()->property("hasAvatar").toBool());
  EXPECT_EQ(page()->property("backing").toString(), "#00FF00");
  ASSERT_TRUE(closeAll());

  // A picture without items: the viewer.
  area->setProperty("galleryItems", QStringList{});
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(50, 50));
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->property("opened").toBool(); }, 3000));
  EXPECT_FALSE(sheet->property("visible").toBool());
}

// An 800 × 400 picture of one colour, saved in the test's folder; its URL.
QString savedWidePicture(const QTemporaryDir& dir, QColor color) {
  QImage photo(800, 400, QImage::Format_RGB32);
  photo.fill(color);
  const QString path = dir.path() + "/wide-" + color.name().mid(1) + ".png";
  EXPECT_TRUE(photo.save(path));
  return QUrl::fromLocalFile(path).toString();
}

TEST_F(ViewsTest, CropViewMovesWithADragAndHandsOverTheAvatar) {
  const QString picture = savedWidePicture(dir, Qt::darkCyan);
  QQuickItem* root = show(QString(R"(
    import QtQuick
    import Kandro.Library
    AvatarCropView {
      width: 432; height: 500
      property var got: null
      property int cancels: 0
      source: "%1"
      onChosen: avatar => got = avatar
      onCanceled: cancels += 1
    })")
                              .arg(picture)
                              .toUtf8(),
                          {432, 500});
  ASSERT_TRUE(root);
  auto* crop = root->property("crop").value<AvatarCropState*>();
  ASSERT_TRUE(crop);
  EXPECT_DOUBLE_EQ(crop->diameter(), 400);
  // A drag past the limit stops at it: at zoom 1 the picture is 800 wide
  // over a 400 circle, so the pan is held to ±200.
  QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(60, 250));
  for (int x = 70; x <= 420; x += 25) QTest::mouseMove(view.get(), QPoint(x, 250));
  EXPECT_EQ(crop->shownOffset(), QPointF(200, 0));  // held at the limit while dragging
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(420, 250));
  EXPECT_EQ(crop->offset(), QPointF(200, 0));

  QMetaObject::invokeMethod(findItem(root, "avatar.crop.cancel"), "clicked");
  EXPECT_EQ(root->property("cancels").toInt(), 1);
  QMetaObject::invokeMethod(findItem(root, "avatar.crop.choose"), "clicked");
  const QByteArray avatar = root->property("got").toByteArray();
  const QImage out = QImage::fromData(avatar);
  EXPECT_EQ(out.size(), QSize(512, 512));  // an opaque picture: a JPEG
}

// A wide picture at zoom 1 is wider than a narrow sheet; what lies beyond
// the sheet must not be drawn over the page behind it.
TEST_F(ViewsTest, CropViewDrawsThePictureOnlyWithinItsArea) {
  const QString picture = savedWidePicture(dir, Qt::red);
  QQuickItem* root = show(QString(R"(
    import QtQuick
    import Kandro.Library
    Rectangle {
      color: "white"
      AvatarCropView { objectName: "sheet"; x: 200; width: 300; height: 400; source: "%1" }
    })")
                              .arg(picture)
                              .toUtf8(),
                          {700, 400});
  ASSERT_TRUE(root);
  auto* crop = child<QQuickItem>("sheet")->property("crop").value<AvatarCropState*>();
  ASSERT_TRUE(crop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return crop->usable(); }, 3000));
  const QImage grab = view->grabWindow();
  EXPECT_EQ(grab.pixelColor(350, 200).name(), "#ff0000");  // the circle shows the picture
  EXPECT_EQ(grab.pixelColor(100, 200).name(), "#ffffff");  // left of the sheet
  EXPECT_EQ(grab.pixelColor(600, 200).name(), "#ffffff");  // right of it
}

TEST_F(ViewsTest, WallpaperBackgroundDrawsTheDotGrid) {
  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    Item {
      WallpaperBackground { objectName: "ink"; width: 800; height: 1000; wallpaperId: "ink" }
      WallpaperBackground { objectName: "mint"; x: 800; width: 100; height: 100; wallpaperId: "mint" }
    })",
                          {900, 1000});
  ASSERT_TRUE(root);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return child("ink")->property("dotCount").toInt() == 1620; }, 5000));
  EXPECT_EQ(child("mint")->property("dotCount").toInt(), 0);
  const QImage grab = view->grabWindow();
  EXPECT_EQ(grab.pixelColor(400, 0).name(), QColor(0xDC, 0xE6, 0xF5).name());  // light top of "ink"
}

// A chat without a wallpaper shows the window's colour; the picture of a
// wallpaper, as large as the chat area, is held only while one is chosen.
TEST_F(ViewsTest, WallpaperLayerHoldsAPictureOnlyForAWallpaper) {
  auto settings = app::openUserSettings();
  settings->clear();
  settings->sync();
  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    WallpaperLayer { width: 300; height: 200 })",
                          {300, 200});
  ASSERT_TRUE(root);
  const QString window = QGuiApplication::palette().color(QPalette::Window).name();
  struct Step {
    const char* wallpaper;
    const char* top;  // the colour at the top, empty for the window's
    bool picture;
  };
  for (const Step& step :
       std::array<Step, 3>{{{"none", "", false}, {"ink", "#dce6f5", true}, {"none", "", false}}}) {
    SCOPED_TRACE(step.wallpaper);
    root->setProperty("wallpaperId", QString::fromLatin1(step.wallpaper));
    const QString top = *step.top ? QString::fromLatin1(step.top) : window;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->grabWindow().pixelColor(150, 0).name() == top; }, 5000));
    const auto* background =
        qobject_cast<QQuickPaintedItem*>(findItem(root, "wallpaper.background"));
    ASSERT_TRUE(background);
    // A painted item holds a picture of its size.
    EXPECT_EQ(background->size().isEmpty(), !step.picture);
  }
}

TEST_F(ViewsTest, GifGalleryCellsShowAPosterAndPlayGifsAndClipsOverIt) {
  QDir(media::mediaRootFolder()).removeRecursively();
  const QString folder = media::mediaDirectory("gif");
  const auto put = [&](const QString& name, const QByteArray& bytes) {
    QFile f(folder + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  QImage wide(400, 300, QImage::Format_ARGB32), tall(150, 300, QImage::Format_ARGB32);
  wide.fill(Qt::red);
  tall.fill(Qt::blue);
  put("wave.gif", *media::writeGIF({{wide, 0.05}, {tall.scaled(400, 300), 0.05}}));
  put("LOUD.GIF", *media::writeGIF({{tall, 0.05}, {tall, 0.05}}));
  put("broken.mp4", "not a film at all");
  ASSERT_TRUE(
      media::testing::writeTestVideo(folder + "/party.mp4", {.size = {320, 240}, .seconds = 1.0}));

  QQuickItem* root = show(R"(
    import QtQuick
    import Kandro.Library
    GifGallery { width: 440; height: 300; library: MediaLibraryModel {} })",
                          {440, 300});
  ASSERT_TRUE(root);
  auto* grid = child("gifGallery.grid");
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->property("count").toInt() == 4; }, 10000));

  struct Case {
    const char* name;
    bool gif;      // played as a GIF, else looped as a clip
    QSize poster;  // the poster within 240 px; empty: none could be made
  };
  const std::array<Case, 4> cases{{
      {"wave.gif", true, {240, 180}},
      {"LOUD.GIF", true, {120, 240}},
      {"party.mp4", false, {240, 180}},
      {"broken.mp4", false, {}},
  }};
  QList<QQuickItem*> cells;
  for (QQuickItem* item : grid->property("contentItem").value<QQuickItem*>()->childItems())
    if (item->objectName() == "gifGallery.cell") cells.append(item);
  ASSERT_EQ(cells.size(), 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QQuickItem* cell = nullptr;
    for (QQuickItem* item : cells)
      if (item->property("modelData").toString().endsWith(QString("/gif/") + c.name)) cell = item;
    ASSERT_TRUE(cell);
    auto* poster = findItem(cell, "gifGallery.poster");
    ASSERT_TRUE(poster);
    // Image.Ready is 1, Image.Error 3.
    const int settled = c.poster.isEmpty() ? 3 : 1;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return poster->property("status").toInt() == settled; }, 10000));
    if (!c.poster.isEmpty()) {
      EXPECT_EQ(QSize(poster->implicitWidth(), poster->implicitHeight()), c.poster);
    }
    EXPECT_EQ(findItem(cell, "gifGallery.animation")->isVisible(), c.gif);
    QObject* player = cell->findChild<QObject*>("gifGallery.clipPlayer");
    EXPECT_EQ(findItem(cell, "gifGallery.clip") != nullptr, !c.gif);
    EXPECT_EQ(player != nullptr, !c.gif);
    if (player && !c.poster.isEmpty()) {
      // The clip loops: frames keep coming past its ten.
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return player->property("framesShown").toInt() > 12; }, 10000));
    }
  }
  view.reset();
  QDir(media::mediaRootFolder()).removeRecursively();
}

}  // namespace
}  // namespace kandro::library
