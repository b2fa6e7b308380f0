#include "app/media/view/viewer_actions.h"

#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/client/app_notifications.h"
#include "app/client/qml_services.h"
#include "app/media/files/file_copies.h"
#include "app/media/files/file_picker.h"
#include "app/media/prep/power_saver.h"
#include "app/media/view/media_rules.h"
#include "app/media/view/media_view_services.h"
#include "app/media/view/view_test_support.h"

Q_IMPORT_QML_PLUGIN(Kandro_MediaViewPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

namespace kandro::media {
namespace {

// Answers the save dialog with a fixed path.
class AnsweringPicker : public FilePicker {
 public:
  explicit AnsweringPicker(QString answer) : answer_(std::move(answer)) {}
  void pick(const FilePickRequest& request,
            std::function<void(const QStringList&)> chosen) override {
    asked = request;
    chosen({answer_});
  }
  FilePickRequest asked;

 private:
  QString answer_;
};

class ViewerActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    photo = dir.filePath("photo.png");
    ASSERT_TRUE(testing::writePicture(photo, {40, 20}, Qt::blue));
  }
  QTemporaryDir dir;
  QString photo;
};

TEST_F(ViewerActionsTest, SaveAsWritesTheTurnedPictureUntilFourTurnsThenTheFileAgain) {
  ViewerActions actions;
  actions.setPath(photo);
  const QString target = dir.filePath("chosen.png");
  AnsweringPicker picker(target);
  actions.setFilePicker(&picker);

  actions.setQuarterTurns(1);
  EXPECT_TRUE(actions.turned());
  actions.saveAs();
  EXPECT_EQ(picker.asked.suggestedName, "photo.png");
  EXPECT_EQ(picker.asked.directory, saveFolderFor(photo))
      << "the dialog starts in the user's folders";
  EXPECT_FALSE(picker.asked.directory.isEmpty());
  QImageReader turned(target);
  EXPECT_EQ(turned.format(), "jpeg");
  EXPECT_EQ(turned.size(), QSize(20, 40));

  actions.setQuarterTurns(4);
  EXPECT_FALSE(actions.turned());
  actions.saveAs();
  EXPECT_EQ(testing::fileBytes(target), testing::fileBytes(photo));

  // Never onto the viewed file itself.
  actions.setQuarterTurns(1);
  EXPECT_FALSE(actions.saveTo(photo));
  EXPECT_EQ(QImageReader(photo).format(), "png");
}

TEST_F(ViewerActionsTest, VideosAndUnturnedPicturesCopyTheFileTurnedOnesThePicture) {
  ViewerActions actions;
  actions.setPath(photo);
  actions.setQuarterTurns(3);
  actions.copy();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->hasImage());
  EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(20, 40));

  // A video is never turned: Save copies the file whatever the turns.
  actions.setIsVideo(true);
  const QString target = dir.filePath("film.bin");
  EXPECT_TRUE(actions.saveTo(target));
  EXPECT_EQ(testing::fileBytes(target), testing::fileBytes(photo));
}

TEST_F(ViewerActionsTest, OpenIsOfferedForPicturesByContentOnly) {
  ViewerActions actions;
  actions.setPath(photo);
  EXPECT_TRUE(actions.canOpen());
  const QString script = dir.filePath("x.jpg");
  ASSERT_TRUE(testing::writeBytes(script, "#!/bin/sh\necho gotcha\n"));
  actions.setPath(script);
  EXPECT_FALSE(actions.canOpen());
}

TEST(MediaRulesRequests, ViewerAndPlayedNoticesGoOutOnTheBus) {
  app::AppNotifications bus;
  QSignalSpy viewer(&bus, &app::AppNotifications::showMediaViewer);
  QSignalSpy played(&bus, &app::AppNotifications::mediaPlayed);
  MediaRules rules(nullptr, &bus);
  rules.openViewer("/m/clip.mp4", true, false);
  rules.openViewer("", false, false);
  ASSERT_EQ(viewer.count(), 1);
  EXPECT_EQ(viewer.at(0).at(0).toString(), "/m/clip.mp4");
  EXPECT_TRUE(viewer.at(0).at(1).toBool());
  EXPECT_FALSE(viewer.at(0).at(2).toBool());

  rules.postMediaPlayed("v1", "video", false);
  rules.postMediaPlayed("v2", "video", true);
  rules.postMediaPlayed("p1", "photo", false);
  ASSERT_EQ(played.count(), 1);
  EXPECT_EQ(played.at(0).at(0).toString(), "v1");
}

// The singleton an engine makes saves power with the saver of that engine's
// media services; one made without a saver never does.
TEST(MediaRulesRequests, LowPowerFollowsTheEnginesPowerSaver) {
  PowerSaver saver;
  ClipFrameCache clips;
  app::AppNotifications bus;
  QQmlEngine withSaver;
  app::giveServices(withSaver, std::make_unique<MediaViewServices>(clips, saver, bus));
  std::unique_ptr<MediaRules> rules(MediaRules::create(&withSaver, &withSaver));
  auto bare = std::make_unique<MediaRules>(nullptr, nullptr);
  QSignalSpy changed(rules.get(), &MediaRules::lowPowerChanged);
  QSignalSpy bareChanged(bare.get(), &MediaRules::lowPowerChanged);
  EXPECT_FALSE(rules->lowPower());

  saver.setOn(true);
  EXPECT_TRUE(rules->lowPower());
  EXPECT_EQ(changed.count(), 1);
  saver.setOn(true);  // no change, no notice
  EXPECT_EQ(changed.count(), 1);
  saver.setOn(false);
  EXPECT_FALSE(rules->lowPower());
  EXPECT_EQ(changed.count(), 2);

  saver.setOn(true);
  EXPECT_FALSE(bare->lowPower());
  EXPECT_EQ(bareChanged.count(), 0);
}

// The singleton QML makes for a view is the one of create(): it saves power
// with the engine's saver and posts on the engine's bus, not the process's.
TEST(MediaRulesRequests, TheSingletonOfAViewTakesItsEnginesSaverAndBus) {
  app::AppNotifications bus;
  PowerSaver saver;
  saver.setOn(true);
  ClipFrameCache clips;
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  app::giveServices(engine, std::make_unique<MediaViewServices>(clips, saver, bus));
  QSignalSpy viewer(&bus, &app::AppNotifications::showMediaViewer);
  QSignalSpy onProcessBus(&app::AppNotifications::instance(),
                          &app::AppNotifications::showMediaViewer);
  QQmlComponent component(&engine);
  component.setData(
      "import QtQml\nimport Kandro.MediaView\nQtObject {\n"
      "  property bool still: MediaRules.lowPower\n"
      "  Component.onCompleted: MediaRules.openViewer(\"/m/a.jpg\", false, false)\n"
      "}",
      QUrl());
  std::unique_ptr<QObject> view(component.create());
  ASSERT_TRUE(view) << component.errorString().toStdString();
  EXPECT_TRUE(view->property("still").toBool());
  ASSERT_EQ(viewer.count(), 1);
  EXPECT_EQ(viewer.at(0).at(0).toString(), "/m/a.jpg");
  EXPECT_EQ(onProcessBus.count(), 0);
}

// A view on an engine that was never given the media services stops the
// process, naming them, instead of showing media without them.
TEST(MediaRulesRequests, AViewOfAnEngineGivenNoServicesStopsNamingThem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQml\nimport Kandro.MediaView\nQtObject { property bool still: "
            "MediaRules.lowPower }",
            QUrl());
        std::unique_ptr<QObject> view(component.create());
      },
      "given no kandro::media::MediaViewServices");
}

TEST(MediaRulesRequests, UnknownValuesFromTheViewsAreGuarded) {
  MediaRules rules(nullptr, nullptr);
  EXPECT_EQ(rules.bubbleSize("photo", -1, -1), QSizeF(240, 180));
  EXPECT_EQ(rules.durationText(std::numeric_limits<double>::quiet_NaN()), "0:00");
  EXPECT_EQ(rules.control("photo", -1, false, false, false), "download");
  EXPECT_EQ(rules.control("photo", 0, false, false, false), "progressRing");
  EXPECT_EQ(rules.source("bubble", ""), "");
  EXPECT_EQ(rules.source("bubble", "/a b.png"), "image://media/bubble/%2Fa%20b.png");
  EXPECT_EQ(rules.resolvedPath("/no/such/Media/photo/x.jpg"), "");
}

}  // namespace
}  // namespace kandro::media
