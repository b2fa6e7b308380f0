// kandro-faces-preview SCENE [--dark]   shows one scene of the faces and backgrounds:
//   avatars   the four avatar cases (picture GIF, colour with emoji, colour with initial, fallback)
//   viewer    the avatar viewer over a transparent PNG with a red backing
//   crop      the crop view zoomed out below 1
//   picker    the wallpaper picker of one chat with "ink" chosen; "picker-default" for the app's
//   chat      message bubbles over the "ink" wallpaper
#include <cmath>
#include <cstdio>

#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/library/chat_wallpaper.h"
#include "app/library/library_test_support.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/image_helpers.h"
#include "app/media/view/media_view_test_support.h"
#include "app/people/profiles/profile_store.h"
#include "app/platform/app_paths.h"
#include "app/state/state_clock.h"
#include "app/ui/palette.h"

namespace {

using kandro::profile::ProfileDraft;

QByteArray spinnerGif() {
  std::vector<kandro::media::GifFrame> frames;
  for (int i = 0; i < 12; ++i) {
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(QColor(255, 214, 90));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(220, 60, 90));
    p.setPen(Qt::NoPen);
    const double a = i * M_PI / 6;
    p.drawEllipse(QPointF(60 + 34 * std::cos(a), 60 + 34 * std::sin(a)), 18, 18);
    p.end();
    frames.push_back({image, 0.08});
  }
  return *kandro::media::writeGIF(frames);
}

QByteArray ringPng() {
  QImage image(300, 300, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 60, 160), 40));
  p.drawEllipse(QPointF(150, 150), 100, 100);
  p.end();
  return *kandro::media::pngData(image);
}

QString photoFile(const QString& dir) {
  QImage image(1600, 1000, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 1600, 1000);
  g.setColorAt(0, QColor(40, 120, 200));
  g.setColorAt(1, QColor(240, 180, 80));
  p.fillRect(image.rect(), g);
  p.setBrush(QColor(250, 250, 250));
  p.drawEllipse(QPointF(800, 500), 260, 260);
  p.end();
  const QString path = dir + "/photo.jpg";
  image.save(path, "jpeg", 90);
  return path;
}

const char* kAvatars = R"(
import QtQuick
import QtQuick.Controls
import Kandro.Library
Rectangle {
  width: 640; height: 260; color: palette.window
  Row {
    anchors.centerIn: parent; spacing: 28
    Repeater {
      model: [["g-picture", "P"], ["g-emoji", "E"], ["g-initial", "m"], ["g-unknown", "Z"]]
      Column {
        spacing: 8
        PeerAvatar { kandroId: modelData[0]; initial: modelData[1]; size: 120; anchors.horizontalCenter: parent.horizontalCenter }
        Label { text: modelData[0].substring(2); anchors.horizontalCenter: parent.horizontalCenter }
      }
    }
  }
})";

const char* kViewer = R"(
import QtQuick
import QtQuick.Controls
import Kandro.Library
ApplicationWindow {
  width: 800; height: 640; visible: true; color: "#777"
  AvatarViewer { id: v; imageData: ringBytes; backing: "#FF0000" }
  Component.onCompleted: v.show()
})";

const char* kCrop = R"(
import QtQuick
import Kandro.Library
AvatarCropView {
  width: 600; height: 640
  source: photoUrl
  Component.onCompleted: crop.pinchEnded(0.75)
})";

const char* kPicker = R"(
import QtQuick
import QtQuick.Controls
import Kandro.Library
ApplicationWindow {
  width: 600; height: 760; visible: true
  header: Label { text: picker.title; font.bold: true; padding: 12 }
  ChatWallpaperPicker { id: picker; anchors.fill: parent; chat: chatKey }
})";

const char* kChat = R"(
import QtQuick
import QtQuick.Controls
import Kandro.Library
import Kandro.Ui
Item {
  width: 600; height: 520
  ChatWallpaperChoice { id: choice }
  WallpaperLayer { anchors.fill: parent; wallpaperId: "ink" }
  Column {
    anchors.fill: parent; anchors.margins: 16; spacing: 10
    Repeater {
      model: [[false, "Are we still on for Saturday?"], [true, "Yes! 10 am at the lake."],
              [false, "Great, I'll bring the boat."], [true, "And I'll bring lunch"]]
      Item {
        width: parent.width; height: bubble.height
        Rectangle {
          id: bubble
          anchors.right: modelData[0] ? parent.right : undefined
          width: text.implicitWidth + 24; height: text.implicitHeight + 16; radius: 16
          color: modelData[0] ? choice.tint("ink", AppPalette.dark) : (AppPalette.dark ? "#2C2C2E" : "#E5E5EA")
          Label { id: text; anchors.centerIn: parent; text: modelData[1]; color: AppPalette.dark ? "white" : "black" }
        }
      }
    }
  }
})";

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("kandro"));
  const QStringList args = QGuiApplication::arguments().mid(1);
  if (args.isEmpty()) {
    std::fputs(
        "usage: kandro-faces-preview avatars|viewer|crop|picker|picker-default|chat [--dark]\n",
        stderr);
    return 2;
  }
  const QString scene = args[0];
  kandro::ui::Palette palette(nullptr);
  if (args.contains("--dark")) palette.setTheme("dark");
  QTemporaryDir dir;

  kandro::state::QtStateClock clock;
  kandro::profile::ProfileStore store(clock, {dir.path() + "/data", dir.path() + "/caches"});
  ProfileDraft picture;
  picture.avatar = spinnerGif();
  picture.avatarColor = "#FFD65A";
  ProfileDraft emoji;
  emoji.avatarColor = "#5AC8FA";
  emoji.avatarEmoji = "\xF0\x9F\x90\xB3";
  ProfileDraft initial;
  initial.avatarColor = "#AF52DE";
  store.setRoom("g-picture", picture);
  store.setRoom("g-emoji", emoji);
  store.setRoom("g-initial", initial);

  if (scene == "picker") {
    auto settings = kandro::app::openUserSettings();
    kandro::library::ChatWallpaper::setChosen(*settings, QString("ink"),
                                              "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  }

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  kandro::app::lendSingleton(engine, palette);
  kandro::app::provideToEngine(engine, &store);
  kandro::media::testing::giveMediaViewStandIns(engine);
  kandro::library::giveLibraryStandIns(engine);
  engine.rootContext()->setContextProperty("ringBytes", ringPng());
  engine.rootContext()->setContextProperty("photoUrl", QUrl::fromLocalFile(photoFile(dir.path())));
  engine.rootContext()->setContextProperty(
      "chatKey", scene == "picker" ? QString("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0") : QString());
  const char* source = scene == "avatars"           ? kAvatars
                       : scene == "viewer"          ? kViewer
                       : scene == "crop"            ? kCrop
                       : scene.startsWith("picker") ? kPicker
                       : scene == "chat"            ? kChat
                                                    : nullptr;
  if (!source) {
    std::fputs("unknown scene\n", stderr);
    return 2;
  }
  QQmlComponent component(&engine);
  component.setData(source, QUrl("qrc:/faces-preview.qml"));
  QObject* root = component.create();
  if (!root) {
    std::fputs(qPrintable(component.errorString()), stderr);
    return 1;
  }
  QQuickView* view = nullptr;
  if (auto* item = qobject_cast<QQuickItem*>(root)) {
    view = new QQuickView(&engine, nullptr);
    view->setContent(QUrl(), &component, item);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(static_cast<int>(item->width()), static_cast<int>(item->height()));
    view->show();
  }
  return QGuiApplication::exec();
}
