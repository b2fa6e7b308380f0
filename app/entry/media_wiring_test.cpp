// Media and files in the open chat as the app shows them, driven through the
// root window against the in-process loopback service: Bob's bare client
// sends a photo, a spoiler photo, an animated GIF and a portrait video;
// Alice's chat shows each arrive (the picture or the poster, the duration
// badge, the spoiler cover) and a click opens the viewer. Alice sends a large
// file: its row shows the transfer, then opens the file in the preview.
//
// The large file is 5 MB, which keeps the scenario fast while its transfer
// still takes many progress reports. With KANDRO_SHOTS naming a folder, the
// states are saved there as pictures.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "app/chat/chat_view_model.h"
#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/media/files/file_preview.h"
#include "app/media/files/preview_kind.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/media_preparation.h"
#include "app/media/prep/video_preparation.h"
#include "app/media/prep/video_test_support.h"

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

namespace {

constexpr qint64 kLargeFileBytes = 5'000'000;

// A picture with detail in it: a gradient with lines, and `mark` written in
// its middle so that a turned picture shows which way it went.
QImage detailedPicture(QSize size, int hue, const QString& mark) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, size.width(), size.height());
  gradient.setColorAt(0, QColor::fromHsv(hue, 180, 240));
  gradient.setColorAt(1, QColor::fromHsv((hue + 140) % 360, 200, 110));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(QPen(Qt::white, 4));
  for (int x = 0; x < size.width(); x += size.width() / 12) {
    painter.drawLine(x, 0, size.width() - x, size.height());
  }
  QFont font = painter.font();
  font.setPixelSize(size.height() / 5);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(image.rect(), Qt::AlignCenter, mark);
  return image;
}

// Every `period` ms while it lives, calls `check`; the first time it holds,
// calls `then` once. For states that pass too fast to wait for (a transfer
// over loopback), so that they are seen while the scenario waits for the
// next one.
class WhenSeen {
 public:
  WhenSeen(std::function<bool()> check, std::function<void()> then)
      : check_(std::move(check)), then_(std::move(then)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (seen_ || !check_()) return;
      seen_ = true;
      then_();
    });
    timer_.start(5);
  }
  bool seen() const { return seen_; }

 private:
  std::function<bool()> check_;
  std::function<void()> then_;
  QTimer timer_;
  bool seen_ = false;
};

}  // namespace

class MediaWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void peerMediaShowInTheChatAndOpenInTheViewer();
  void largeFileGoesOutWithProgressAndOpensInThePreview();
  void aPeersFileArrivesAndDownloadsWhole();

 private:
  struct Scene : SignedInPair {
    std::unique_ptr<QTemporaryDir> files = std::make_unique<QTemporaryDir>();
    QQuickItem* detail = nullptr;
  };
  // Alice signed in and Bob's bare client, with the chat Bob started by
  // writing to Alice open on her screen (`detail` null when a step failed).
  Scene openChatFromPeer();
  // Bob prepares the file at `path` as the app does and sends it as media
  // (the send blocks for the transfer, so it runs off the main thread); the
  // id of the media file, empty when it could not be prepared.
  QString sendMedia(Scene& scene, const QString& path, const QString& kind, bool spoiler = false);
  // The media bubble of `fileId` once its picture or poster has been decoded.
  static QQuickItem* shownBubble(Launch& launch, const QString& fileId);
  // Scrolls the message list so that the row of `fileId` stands in its
  // middle (the list makes the rows in sight only); false without the row.
  static bool bringIntoView(Launch& launch, const QString& fileId);
  // The bubble of `fileId` brought into view, laid out where it will be
  // clicked (the list may have made it anew); null without it.
  static QQuickItem* inView(Launch& launch, const QString& fileId);

  Account alice_;
  Account bob_;
  std::vector<std::future<bool>> sends_;
  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

MediaWiringTest::Scene MediaWiringTest::openChatFromPeer() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  Scene scene{std::move(pair)};
  if (!scene.peer) return scene;
  scene.detail = openChatWrittenBy(*scene.launch, *scene.peer, alice_, "pictures from the trip");
  return scene;
}

QString MediaWiringTest::sendMedia(Scene& scene, const QString& path, const QString& kind,
                                   bool spoiler) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  namespace media = kandro::media;
  media::PrepareResult prepared = kind == "video" ? media::prepareVideo(path, id, false)
                                  : kind == "gif" ? media::prepareGIF(path, id)
                                                  : media::preparePhoto(path, id);
  auto* ready = std::get_if<media::PreparedMedia>(&prepared);
  if (!ready) return {};
  ready->payload.spoiler = spoiler;
  const QString to = alice_.user;
  sends_.push_back(std::async(std::launch::async, [peer = scene.peer, to, file = *ready] {
    return peer->transfers().sendMedia(to, file.fileURL, file.payload);
  }));
  return QString::fromStdString(ready->payload.fileId);
}

bool MediaWiringTest::bringIntoView(Launch& launch, const QString& fileId) {
  auto* list = launch.find<QQuickItem>("chatDetail.messageList");
  auto* detail = launch.find<QQuickItem>("chatDetail");
  if (!list || !detail) return false;
  auto* rows = detail->property("listModel").value<QAbstractItemModel*>();
  if (!rows) return false;
  const int role = rows->roleNames().key("fileId", -1);
  for (int i = 0; role >= 0 && i < rows->rowCount(); ++i) {
    if (rows->data(rows->index(i, 0), role).toString() == fileId) {
      constexpr int kCenter = 1;  // ListView.Center
      return QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, i),
                                       Q_ARG(int, kCenter));
    }
  }
  return false;
}

QQuickItem* MediaWiringTest::inView(Launch& launch, const QString& fileId) {
  const QByteArray name = ("chatDetail.media." + fileId).toUtf8();
  // The list settles after the move (rows above may still change height as
  // their pictures come): the bubble must stand still before a click.
  QPointF last(-1, -1);
  int still = 0;
  QQuickItem* bubble = nullptr;
  const bool settled = QTest::qWaitFor(
      [&] {
        if (!bringIntoView(launch, fileId) || !QQuickTest::qWaitForPolish(&launch.window())) {
          return false;
        }
        bubble = launch.find<QQuickItem>(name.constData());
        if (!bubble) return false;
        const QPointF at = bubble->mapToScene(QPointF(0, 0));
        still = at == last ? still + 1 : 0;
        last = at;
        return still >= 3;
      },
      kWaitMs);
  return settled ? bubble : nullptr;
}

QQuickItem* MediaWiringTest::shownBubble(Launch& launch, const QString& fileId) {
  const QByteArray name = ("chatDetail.media." + fileId).toUtf8();
  QQuickItem* bubble = nullptr;
  QQuickItem* picture = nullptr;
  const bool shown = QTest::qWaitFor(
      [&] {
        if (!bringIntoView(launch, fileId)) return false;
        bubble = launch.find<QQuickItem>(name.constData());
        if (!bubble || !bubble->property("present").toBool()) return false;
        picture = bubble->findChild<QQuickItem*>("media.picture");
        // Ready, and the file's picture rather than the thumbnail's.
        return picture && picture->property("status").toInt() == 1 &&
               !picture->property("source").toString().contains("/thumb/");
      },
      kWaitMs);
  if (!shown) {
    qWarning() << "bubble not shown:" << fileId << (bubble != nullptr)
               << (bubble ? bubble->property("localPath").toString() : QString())
               << (bubble ? bubble->property("control").toString() : QString())
               << (picture ? picture->property("status").toInt() : -1)
               << (picture ? picture->property("source").toString() : QString());
  }
  return shown ? bubble : nullptr;
}

void MediaWiringTest::peerMediaShowInTheChatAndOpenInTheViewer() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;
  const QString dir = scene.files->path();

  const QString photoPath = dir + "/harbour.jpg";
  QVERIFY(detailedPicture({1600, 1200}, 200, "N").save(photoPath, "JPEG", 90));
  const QString secretPath = dir + "/secret.jpg";
  QVERIFY(detailedPicture({1200, 1600}, 20, "?").save(secretPath, "JPEG", 90));
  std::vector<kandro::media::GifFrame> frames;
  for (int i = 0; i < 6; ++i) {
    frames.push_back({detailedPicture({320, 240}, i * 60, QString::number(i + 1)), 0.15});
  }
  const auto gif = kandro::media::writeGIF(frames);
  QVERIFY(gif);
  const QString gifPath = dir + "/wave.gif";
  QFile gifFile(gifPath);
  QVERIFY(gifFile.open(QIODevice::WriteOnly));
  gifFile.write(*gif);
  gifFile.close();
  // Stored landscape with a quarter turn, as phones keep portrait films;
  // 65 seconds for the "1:05" badge.
  kandro::media::testing::TestVideo film;
  film.size = {320, 180};
  film.seconds = 65;
  film.frameRate = 2;
  film.turnDegrees = 90;
  const QString filmPath = dir + "/film.mp4";
  QVERIFY(kandro::media::testing::writeTestVideo(filmPath, film));

  // While the pictures come in, the first ring a bubble shows is kept.
  WhenSeen ring(
      [&] {
        for (QQuickItem* item : launch.findItems("media.progressRing")) {
          if (item->isVisible()) return true;
        }
        return false;
      },
      [&] { shoot(launch, "bubble-downloading-ring"); });

  const QString photoId = sendMedia(scene, photoPath, "photo");
  const QString secretId = sendMedia(scene, secretPath, "photo", true);
  const QString gifId = sendMedia(scene, gifPath, "gif");
  const QString filmId = sendMedia(scene, filmPath, "video");
  for (const QString& id : {photoId, secretId, gifId, filmId}) QVERIFY(!id.isEmpty());
  for (auto& sent : sends_) {
    QVERIFY(QTest::qWaitFor(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kWaitMs));
    QVERIFY(sent.get());
  }
  sends_.clear();

  // Each arrives whole and shows its picture: the photo at its 4:3 size,
  // the portrait film's poster upright with its badge, the spoiler covered.
  QQuickItem* photo = shownBubble(launch, photoId);
  QVERIFY(photo);
  QCOMPARE(photo->size(), QSizeF(240, 180));
  QQuickItem* filmBubble = shownBubble(launch, filmId);
  QVERIFY(filmBubble);
  QCOMPARE(filmBubble->size(), QSizeF(240, 320));
  auto* poster = filmBubble->findChild<QQuickItem*>("media.picture");
  QVERIFY(poster->property("implicitHeight").toDouble() >
          poster->property("implicitWidth").toDouble());
  auto* badge = filmBubble->findChild<QQuickItem*>("media.duration");
  QVERIFY(badge && badge->isVisible());
  QCOMPARE(badge->findChild<QQuickItem*>()->property("text").toString(), QString("1:05"));
  QQuickItem* secret = shownBubble(launch, secretId);
  QVERIFY(secret);
  auto* cover = secret->findChild<QQuickItem*>("media.spoilerCover");
  QVERIFY(cover && cover->isVisible());
  QQuickItem* gifBubble = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(bringIntoView(launch, gifId) &&
                               (gifBubble = launch.find<QQuickItem>(
                                    ("chatDetail.media." + gifId).toUtf8().constData())) &&
                               gifBubble->property("present").toBool(),
                           kWaitMs);
  auto* animation = gifBubble->findChild<QQuickItem*>("media.animation");
  QVERIFY(animation);
  QTRY_VERIFY_WITH_TIMEOUT(animation->isVisible() && animation->property("playing").toBool() &&
                               animation->property("frameCount").toInt() == 6,
                           kWaitMs);
  shoot(launch, "bubbles-arrived");

  // The first click on the spoiler uncovers it; it opens nothing.
  click(inView(launch, secretId));
  QTRY_VERIFY(!inView(launch, secretId)->findChild<QQuickItem*>("media.spoilerCover")->isVisible());
  QVERIFY(!launch.find<QQuickItem>("mediaViewer"));

  // The photo opens in the viewer: zoomed twice and turned a quarter.
  const auto viewerOpen = [&] {
    auto* viewer = launch.find<QQuickItem>("mediaViewer");
    return viewer && viewer->isVisible();
  };
  click(inView(launch, photoId));
  QTRY_VERIFY_WITH_TIMEOUT(viewerOpen(), kWaitMs);
  auto* picture = launch.find<QQuickItem>("mediaViewer.picture");
  QVERIFY(picture);
  QTRY_COMPARE_WITH_TIMEOUT(picture->property("status").toInt(), 1, kWaitMs);
  click(launch.find<QQuickItem>("mediaViewer.rotate"));
  click(launch.find<QQuickItem>("mediaViewer.zoomIn"));
  click(launch.find<QQuickItem>("mediaViewer.zoomIn"));
  auto* viewer = launch.find<QQuickItem>("mediaViewer");
  QTRY_COMPARE(viewer->property("zoom").toDouble(), 2.25);
  QCOMPARE(viewer->property("quarterTurns").toInt(), 1);
  shoot(launch, "viewer-zoomed-rotated");
  // A photo by its content may be handed to the desktop.
  QVERIFY(launch.find<QQuickItem>("mediaViewer.open")->isVisible());
  // Esc closes it (the window takes the keys once it is active).
  launch.window().requestActivate();
  QVERIFY(QTest::qWaitForWindowActive(&launch.window()));
  QTest::keyClick(&launch.window(), Qt::Key_Escape);
  QTRY_VERIFY(!viewerOpen());

  // The GIF plays in the viewer, the film in its player.
  click(inView(launch, gifId));
  QTRY_VERIFY_WITH_TIMEOUT(viewerOpen(), kWaitMs);
  QTRY_VERIFY(launch.find<QQuickItem>("mediaViewer.animation") &&
              launch.find<QQuickItem>("mediaViewer.animation")->isVisible());
  shoot(launch, "viewer-gif");
  QTest::keyClick(&launch.window(), Qt::Key_Escape);
  QTRY_VERIFY(!viewerOpen());
  click(inView(launch, filmId));
  QTRY_VERIFY_WITH_TIMEOUT(viewerOpen(), kWaitMs);
  QTRY_VERIFY(launch.find<QQuickItem>("mediaViewer.video") &&
              launch.find<QQuickItem>("mediaViewer.video")->isVisible());
  QVERIFY(!launch.find<QQuickItem>("mediaViewer.rotate")->isVisible());
  shoot(launch, "viewer-video");
  click(launch.find<QQuickItem>("mediaViewer.close"));
  QTRY_VERIFY(!viewerOpen());
  closePeer(*scene.peer);
}

void MediaWiringTest::largeFileGoesOutWithProgressAndOpensInThePreview() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;

  // A large text file: the preview shows it inside the app.
  const QString bigPath = scene.files->path() + "/survey-data.txt";
  {
    QFile big(bigPath);
    QVERIFY(big.open(QIODevice::WriteOnly));
    const QByteArray line = "station 12, depth 40 m, temperature 11.5 C, salinity 35.1\n";
    for (qint64 written = 0; written < kLargeFileBytes; written += line.size()) big.write(line);
  }
  auto* chatVM = launch.models().chatViewModel();
  QVERIFY(chatVM);
  // While it goes out, the row shows its progress column and Cancel.
  QString counted;
  WhenSeen uploading(
      [&] {
        for (QQuickItem* item : launch.findItems("file.progressCount")) {
          if (item->isVisible() && !item->property("text").toString().isEmpty()) return true;
        }
        return false;
      },
      [&] {
        counted = launch.findItems("file.progressCount").front()->property("text").toString();
        shoot(launch, "file-uploading");
      });
  chatVM->files().sendFile(bigPath, bob_.user);

  // Then its Open, and the size in its info line.
  QQuickItem* open = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(!launch.findItems("file.open").isEmpty() &&
                               (open = launch.findItems("file.open").front())->isVisible(),
                           kWaitMs);
  if (uploading.seen()) {
    QVERIFY2(counted.contains("MB") || counted.contains("KB"), qPrintable(counted));
  }
  QVERIFY(launch.find<QQuickItem>("file.info")->property("text").toString().contains("5 MB"));
  shoot(launch, "file-sent");

  // It opens in the app's preview, not in a program of the desktop.
  click(open);
  auto& preview = launch.services().filePreview();
  QTRY_VERIFY_WITH_TIMEOUT(preview.window() && preview.window()->isVisible(), kWaitMs);
  QCOMPARE(preview.shownKind(), std::optional(kandro::media::PreviewKind::text));
  preview.window()->hide();
  closePeer(*scene.peer);
}

void MediaWiringTest::aPeersFileArrivesAndDownloadsWhole() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;

  // Bob sends a document: Alice's chat offers it, and Download fetches it
  // whole.
  const QString path = scene.files->path() + "/minutes.txt";
  QByteArray bytes;
  for (int i = 0; i < 2000; ++i) bytes += "item " + QByteArray::number(i) + " agreed\n";
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The bare client waits for its upload's answers, which its callbacks
  // bring on this thread: it sends from another.
  auto sent = std::async(std::launch::async, [&] {
    return scene.peer->transfers().sendFileWithID(path, alice_.user, id);
  });
  QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                           kWaitMs);
  QVERIFY(sent.get());
  const QByteArray rowName = ("file.row." + id).toUtf8();
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>(rowName.constData()), kWaitMs);
  auto* row = launch.find<QQuickItem>(rowName.constData());
  QVERIFY(row->findChild<QQuickItem*>("file.name")
              ->property("text")
              .toString()
              .endsWith("minutes.txt"));
  auto* download = row->findChild<QQuickItem*>("file.download");
  QVERIFY(download);
  QTRY_VERIFY_WITH_TIMEOUT(download->isVisible(), kWaitMs);
  click(download);
  QQuickItem* open = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((open = row->findChild<QQuickItem*>("file.open")) && open->isVisible(),
                           kWaitMs);
  closePeer(*scene.peer);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int c, char** v) {
    MediaWiringTest test;
    return QTest::qExec(&test, c, v);
  });
}

#include "media_wiring_test.moc"
