// A chat's shared items, the groups in common and the saved GIFs and
// stickers as the app shows them, driven through the root window against the
// in-process loopback service with a second client: Bob sends Alice photos
// and a document and puts both in a group; Alice opens the chat's settings,
// browses the photos and the files, deletes two photos for herself and sees
// the counts drop, and finds the group among the groups in common. Bob also
// sends a GIF and a sticker; Alice saves both, finds each listed once in the
// media picker, forwards the GIF from there and deletes it, which hides the
// received copy too. With KANDRO_SHOTS_DIR set, each stage is saved there as
// a picture.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <future>
#include <memory>
#include <vector>

#include "app/client/group_payloads.h"
#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/media/library/media_library.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/media_preparation.h"

using kandro::entry::testing::Heard;
using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

namespace {

QImage picture(int hue, const QString& mark) {
  QImage image(QSize(800, 600), QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 800, 600);
  gradient.setColorAt(0, QColor::fromHsv(hue, 180, 240));
  gradient.setColorAt(1, QColor::fromHsv((hue + 140) % 360, 200, 110));
  painter.fillRect(image.rect(), gradient);
  QFont font = painter.font();
  font.setPixelSize(160);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(image.rect(), Qt::AlignCenter, mark);
  return image;
}

}  // namespace

class SharedMediaWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_, {"groups"}); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void deletedPhotosLeaveTheCountsAndTheGroupIsInCommon();
  void aSavedGifIsListedOnceAndItsDeleteHidesTheReceivedCopy();

 private:
  // Bob prepares the picture at `path` as the app does for `kind` ("photo",
  // "gif" or "sticker") and sends it (the send blocks for the transfer, so
  // it runs off the main thread). The prepared file leaves the media
  // folders, which the process shares with Alice's app: only what reaches
  // her lies there. The file id, "" when it could not be prepared.
  QString sendPicture(kandro::app::KandroClient& peer, const QString& path, const QString& kind);
  // Waits for every send started by `sendPicture`.
  void waitForSends();
  // Opens the composer's media picker on `tab`; its panel, null when it did
  // not open.
  static QQuickItem* openPicker(Launch& launch, const char* tab);
  static void closePicker(Launch& launch);
  // A secondary click in the middle of `item`.
  static void secondaryClick(Launch& launch, QQuickItem* item);
  // Types `text` (plain ASCII) into the item that has the keyboard.
  static void typeText(Launch& launch, const char* text);
  // The open chat's row that shows the media `fileId`, -1 when none does.
  static int rowOfFile(QAbstractItemModel& rows, const QString& fileId);
  static void shoot(Launch& launch, const char* name);
  // Waits until the settings sheet's pages stand still.
  static bool settled(Launch& launch);
  // The text of the count label `label` inside the item `row`.
  static QString countOf(Launch& launch, const char* row, const char* label);

  Account alice_;
  Account bob_;
  QTemporaryDir sent_;
  std::vector<std::future<bool>> sends_;
  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

QString SharedMediaWiringTest::sendPicture(kandro::app::KandroClient& peer, const QString& path,
                                           const QString& kind) {
  namespace media = kandro::media;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  media::PrepareResult prepared = kind == "gif"       ? media::prepareGIF(path, id)
                                  : kind == "sticker" ? media::prepareSticker(path, id)
                                                      : media::preparePhoto(path, id);
  auto* ready = std::get_if<media::PreparedMedia>(&prepared);
  if (!ready) return {};
  const QString out = sent_.filePath(QFileInfo(ready->fileURL).fileName());
  if (!QFile::rename(ready->fileURL, out)) return {};
  const QString to = alice_.user;
  sends_.push_back(std::async(std::launch::async, [&peer, to, out, payload = ready->payload] {
    return peer.transfers().sendMedia(to, out, payload);
  }));
  return id;
}

void SharedMediaWiringTest::waitForSends() {
  for (auto& sent : sends_) {
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             kWaitMs);
    QVERIFY(sent.get());
  }
  sends_.clear();
}

QQuickItem* SharedMediaWiringTest::openPicker(Launch& launch, const char* tab) {
  auto* popover = launch.find<QObject>("chatDetail.mediaPopover");
  if (!popover) return nullptr;
  if (!popover->property("visible").toBool())
    click(launch.find<QQuickItem>("chatDetail.mediaPicker"));
  QQuickItem* panel = nullptr;
  if (!QTest::qWaitFor([&] { return (panel = launch.find<QQuickItem>("mediaPicker")) != nullptr; },
                       kWaitMs)) {
    return nullptr;
  }
  click(launch.find<QQuickItem>((QByteArray("mediaPicker.tab.") + tab).constData()));
  auto* library = panel->property("library").value<QObject*>();
  if (!QTest::qWaitFor([&] { return library->property("currentTab").toString() == tab; }, kWaitMs))
    return nullptr;
  return panel;
}

void SharedMediaWiringTest::closePicker(Launch& launch) {
  auto* popover = launch.find<QObject>("chatDetail.mediaPopover");
  QVERIFY(popover);
  QVERIFY(QMetaObject::invokeMethod(popover, "close"));
  QTRY_VERIFY(!launch.find<QQuickItem>("mediaPicker"));
}

void SharedMediaWiringTest::secondaryClick(Launch& launch, QQuickItem* item) {
  QVERIFY(item);
  QVERIFY(QQuickTest::qWaitForPolish(&launch.window()));
  const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&launch.window(), Qt::RightButton, {}, at.toPoint());
}

void SharedMediaWiringTest::typeText(Launch& launch, const char* text) {
  for (const char* c = text; *c; ++c) QTest::keyClick(&launch.window(), *c);
}

int SharedMediaWiringTest::rowOfFile(QAbstractItemModel& rows, const QString& fileId) {
  const int role = rows.roleNames().key("fileId", -1);
  for (int i = 0; role >= 0 && i < rows.rowCount(); ++i) {
    if (rows.data(rows.index(i, 0), role).toString() == fileId) return i;
  }
  return -1;
}

void SharedMediaWiringTest::shoot(Launch& launch, const char* name) {
  const QByteArray dir = qgetenv("KANDRO_SHOTS_DIR");
  if (dir.isEmpty()) return;
  QVERIFY(QQuickTest::qWaitForPolish(&launch.window()));
  QVERIFY(launch.window().grabWindow().save(
      QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + ".png")));
}

bool SharedMediaWiringTest::settled(Launch& launch) {
  return QTest::qWaitFor(
      [&] {
        auto* sheet = launch.find<QQuickItem>("chatSettings");
        auto* stack = sheet ? sheet->property("stack").value<QObject*>() : nullptr;
        return stack && !stack->property("busy").toBool();
      },
      kWaitMs);
}

QString SharedMediaWiringTest::countOf(Launch& launch, const char* row, const char* label) {
  auto* item = launch.find<QQuickItem>(row);
  auto* count = item ? item->findChild<QQuickItem*>(label) : nullptr;
  return count ? count->property("text").toString() : QString();
}

void SharedMediaWiringTest::deletedPhotosLeaveTheCountsAndTheGroupIsInCommon() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  kandro::app::KandroClient& peer = *pair.peer;
  QQuickItem* detail = openChatWrittenBy(launch, peer, alice_, "photos from the trip");
  QVERIFY(detail);
  auto* rows = detail->property("listModel").value<QAbstractItemModel*>();
  QVERIFY(rows);

  QTemporaryDir files;
  const char* marks[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    const QString path = files.filePath(QString("photo-%1.jpg").arg(i));
    QVERIFY(picture(60 + i * 100, marks[i]).save(path, "JPEG", 90));
    QVERIFY(!sendPicture(peer, path, "photo").isEmpty());
  }
  const QString notes = files.filePath("notes.txt");
  {
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the plan for the trip\n");
  }
  sends_.push_back(std::async(std::launch::async, [&] {
    return peer.transfers().sendFileWithID(notes, alice_.user,
                                           QUuid::createUuid().toString(QUuid::WithoutBraces));
  }));
  waitForSends();
  QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 5, kWaitMs);

  // Bob puts both of them in a group, and a second one without Alice.
  QVERIFY(!createRoom(peer, "group", "Trip planning", {alice_.user.toStdString()}).empty());
  QVERIFY(!createRoom(peer, "group", "Bob alone").empty());
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 2, kWaitMs);

  // The chat's settings count three photos and one file, and one group.
  click(launch.find<QQuickItem>("chatDetail.titleButton"));
  QTRY_VERIFY(launch.find<QQuickItem>("shared.media"));
  QTRY_COMPARE_WITH_TIMEOUT(countOf(launch, "shared.media", "shared.count"), QString("3"), kWaitMs);
  QCOMPARE(countOf(launch, "shared.files", "shared.count"), QString("1"));
  QCOMPARE(countOf(launch, "shared.gifs", "shared.count"), QString("0"));
  QVERIFY(!launch.find<QQuickItem>("shared.gifs")->isEnabled());
  QTRY_COMPARE_WITH_TIMEOUT(countOf(launch, "shared.groups", "shared.groups.count"), QString("1"),
                            kWaitMs);
  shoot(launch, "settings");

  // The files as a list.
  click(launch.find<QQuickItem>("shared.files"));
  QTRY_VERIFY(launch.find<QQuickItem>("shared.list.files"));
  QVERIFY(settled(launch));
  QTRY_COMPARE(launch.findItems("shared.row").size(), 1);
  shoot(launch, "list");
  click(launch.find<QQuickItem>("shared.back"));
  QTRY_VERIFY(launch.find<QQuickItem>("shared.media")->isVisible());
  QVERIFY(settled(launch));

  // The photos as a grid; two of them selected and deleted for Alice only.
  click(launch.find<QQuickItem>("shared.media"));
  QTRY_VERIFY(launch.find<QQuickItem>("shared.list.media"));
  QVERIFY(settled(launch));
  QTRY_COMPARE(launch.findItems("shared.tile").size(), 3);
  shoot(launch, "grid");
  click(launch.find<QQuickItem>("shared.menu"));
  QTRY_VERIFY(launch.find<QQuickItem>("shared.menu.select"));
  click(launch.find<QQuickItem>("shared.menu.select"));
  QTRY_COMPARE(launch.findItems("shared.tile.cover").size(), 3);
  const QList<QQuickItem*> covers = launch.findItems("shared.tile.cover");
  click(covers[0]);
  click(covers[1]);
  auto* list = launch.find<QQuickItem>("shared.list.media");
  auto* items = list->property("items").value<QObject*>();
  QVERIFY(items);
  auto* deletion = items->property("deletion").value<QObject*>();
  QVERIFY(deletion);
  QTRY_COMPARE(deletion->property("selectedCount").toInt(), 2);
  shoot(launch, "selection");
  click(launch.find<QQuickItem>("shared.menu"));
  QTRY_VERIFY(launch.find<QQuickItem>("shared.menu.deleteSelected"));
  click(launch.find<QQuickItem>("shared.menu.deleteSelected"));
  QTRY_VERIFY(launch.find<QQuickItem>("shared.deleteForMe"));
  // Connected: both scopes are offered.
  QTRY_VERIFY(launch.find<QQuickItem>("shared.deleteForEveryone")->isVisible());
  click(launch.find<QQuickItem>("shared.deleteForMe"));
  QTRY_COMPARE_WITH_TIMEOUT(items->property("count").toInt(), 1, kWaitMs);
  QVERIFY(!deletion->property("selecting").toBool());
  QTRY_COMPARE(rows->rowCount(), 3);

  // Back on the settings the photos count one.
  click(launch.find<QQuickItem>("shared.back"));
  QVERIFY(settled(launch));
  QTRY_COMPARE_WITH_TIMEOUT(countOf(launch, "shared.media", "shared.count"), QString("1"), kWaitMs);

  // The group both are in, and only that one.
  click(launch.find<QQuickItem>("shared.groups"));
  QTRY_VERIFY(launch.find<QQuickItem>("shared.groupsList"));
  QVERIFY(settled(launch));
  QTRY_COMPARE(launch.findItems("shared.group").size(), 1);
  shoot(launch, "groups");

  // Picking it closes the settings and opens the group's chat.
  QString groupId;
  for (const auto& chat : launch.app().chats()) {
    if (chat.title == "Trip planning") groupId = chat.id;
  }
  QVERIFY(!groupId.isEmpty());
  click(launch.find<QQuickItem>("shared.group"));
  QTRY_VERIFY_WITH_TIMEOUT(!launch.find<QQuickItem>("shared.groupsList"), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(
      launch.find<QQuickItem>("chatDetail") && launch.find<QQuickItem>("chatDetail")
                                                       ->property("chatId")
                                                       .toString()
                                                       .compare(groupId, Qt::CaseInsensitive) == 0,
      kWaitMs);
  closePeer(peer);
}

void SharedMediaWiringTest::aSavedGifIsListedOnceAndItsDeleteHidesTheReceivedCopy() {
  namespace library = kandro::library;
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  kandro::app::KandroClient& peer = *pair.peer;
  auto heard = std::make_shared<Heard<kandro::store::MediaPayload>>();
  peer.handlers().setOnMessageEvent([heard](const kandro::app::MessageEventPayload& p) {
    if (p.kind == "media" && p.body.media) heard->add(*p.body.media);
  });
  QQuickItem* detail = openChatWrittenBy(launch, peer, alice_, "a dance and a face");
  QVERIFY(detail);
  auto* rows = detail->property("listModel").value<QAbstractItemModel*>();
  QVERIFY(rows);

  // Bob sends a four-frame GIF and a sticker.
  QTemporaryDir files;
  std::vector<kandro::media::GifFrame> frames;
  for (int i = 0; i < 4; ++i) {
    frames.push_back({picture(i * 90, QString::number(i + 1)).scaled(320, 240), 0.2});
  }
  const auto gif = kandro::media::writeGIF(frames);
  QVERIFY(gif);
  const QString gifPath = files.filePath("dance.gif");
  {
    QFile file(gifPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(*gif);
  }
  const QString stickerPath = files.filePath("face.png");
  QImage face(256, 256, QImage::Format_ARGB32);
  face.fill(Qt::transparent);
  {
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor("#ffc107"));
    painter.drawEllipse(QRectF(16, 16, 224, 224));
  }
  QVERIFY(face.save(stickerPath, "PNG"));
  const QString gifId = sendPicture(peer, gifPath, "gif");
  const QString stickerId = sendPicture(peer, stickerPath, "sticker");
  QVERIFY(!gifId.isEmpty() && !stickerId.isEmpty());
  waitForSends();
  QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 3, kWaitMs);

  // Once they have arrived and their files are down, the picker lists the
  // received GIF and sticker (it reads the folders when it opens).
  const QString receivedGifs = kandro::media::mediaDirectory("gif") + "/";
  QTRY_COMPARE_WITH_TIMEOUT(QDir(receivedGifs).entryList({"*.gif"}, QDir::Files).size(), 1,
                            kWaitMs);
  QQuickItem* panel = openPicker(launch, "gif");
  QVERIFY(panel);
  auto* picks = panel->property("library").value<QObject*>();
  const auto gifs = [&] { return picks->property("gifs").toStringList(); };
  QTRY_VERIFY_WITH_TIMEOUT(gifs().size() == 1, kWaitMs);
  const QString received = picks->property("gifs").toStringList()[0];
  QVERIFY2(QUrl(received).toLocalFile().startsWith(receivedGifs), qPrintable(received));
  closePicker(launch);

  // Alice saves both from their messages' menus.
  const struct {
    QString fileId;
    const char* entry;
    QString folder;
  } saves[] = {{gifId, "message.menu.saveToGIFs", library::savedGIFFolder()},
               {stickerId, "message.menu.saveToStickers", library::savedStickerFolder()}};
  for (const auto& save : saves) {
    const int row = rowOfFile(*rows, save.fileId);
    QVERIFY(row >= 0);
    openMenu(rowItem(launch, *rows, row));
    QTRY_VERIFY(launch.find<QQuickItem>(save.entry));
    click(launch.find<QQuickItem>(save.entry));
    QTRY_COMPARE_WITH_TIMEOUT(QDir(save.folder).entryList(QDir::Files).size(), 1, kWaitMs);
  }

  // Each is listed once, as the saved copy; a caption makes the sticker
  // findable by its words.
  panel = openPicker(launch, "stickers");
  QVERIFY(panel);
  picks = panel->property("library").value<QObject*>();
  QTRY_COMPARE_WITH_TIMEOUT(picks->property("stickerCount").toInt(), 1, kWaitMs);
  secondaryClick(launch, launch.find<QQuickItem>("mediaPicker.sticker"));
  click(launch.find<QQuickItem>("mediaPicker.stickerCaption"));
  QTRY_VERIFY(launch.find<QObject>("mediaCaptionEditor")->property("opened").toBool());
  click(launch.find<QQuickItem>("mediaCaptionEditor.field"));
  typeText(launch, "Smiling face");
  click(launch.find<QQuickItem>("mediaCaptionEditor.save"));
  QTRY_VERIFY(!launch.find<QObject>("mediaCaptionEditor")->property("visible").toBool());
  auto* search = launch.find<QQuickItem>("mediaPicker.search");
  QVERIFY(search);
  QTest::mouseMove(&launch.window(), search->mapToScene(QPointF(8, 8)).toPoint());
  click(search);
  QTRY_VERIFY(search->hasActiveFocus());
  typeText(launch, "FACE");
  QTRY_COMPARE(picks->property("query").toString(), QString("FACE"));
  QTRY_COMPARE_WITH_TIMEOUT(picks->property("stickers").toStringList().size(), 1, kWaitMs);
  shoot(launch, "picker-stickers-search");
  // The same search on the other tabs: faces among the emoji, no GIF.
  QVERIFY(openPicker(launch, "emoji"));
  QTRY_VERIFY_WITH_TIMEOUT(picks->property("emojiLoaded").toBool(), kWaitMs);
  QVERIFY(picks->property("emoji").toStringList().contains(QString::fromUcs4(U"\U0001F600")));
  shoot(launch, "picker-emoji-search");
  QVERIFY(openPicker(launch, "gif"));
  QTRY_VERIFY(launch.find<QQuickItem>("gifGallery.empty")->isVisible());
  click(launch.find<QQuickItem>("mediaPicker.clear"));
  const QString saved = library::savedGIFFolder() + "/";
  QTRY_VERIFY_WITH_TIMEOUT(gifs().size() == 1 && QUrl(gifs()[0]).toLocalFile().startsWith(saved),
                           kWaitMs);
  QTRY_COMPARE(launch.findItems("gifGallery.cell").size(), 1);
  shoot(launch, "gif-gallery");

  // "Forward" in the gallery's menu goes through the forward sheet to Bob.
  const auto openItemMenu = [&] {
    secondaryClick(launch, launch.find<QQuickItem>("gifGallery.cell"));
    QTRY_VERIFY(launch.find<QObject>("gifGallery.menu")->property("opened").toBool());
  };
  openItemMenu();
  click(launch.find<QQuickItem>("gifGallery.forward"));
  QTRY_VERIFY(!launch.find<QQuickItem>("mediaPicker"));
  const QByteArray bobInSheet = ("forwardMessage.chat." + bob_.user).toUtf8();
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>(bobInSheet.constData()), kWaitMs);
  click(launch.find<QQuickItem>(bobInSheet.constData()));
  QTRY_VERIFY_WITH_TIMEOUT(heard->size() == 1, kWaitMs);
  QCOMPARE(heard->all()[0].type, std::string("gif"));

  // "Delete" removes the saved copy and hides the received one, which stays
  // on disk.
  QTRY_VERIFY(!launch.find<QQuickItem>(bobInSheet.constData()));
  panel = openPicker(launch, "gif");
  QVERIFY(panel);
  picks = panel->property("library").value<QObject*>();
  QTRY_VERIFY_WITH_TIMEOUT(gifs().size() == 1, kWaitMs);
  openItemMenu();
  click(launch.find<QQuickItem>("gifGallery.delete"));
  QTRY_VERIFY_WITH_TIMEOUT(gifs().isEmpty(), kWaitMs);
  QTRY_VERIFY(launch.find<QQuickItem>("gifGallery.empty")->isVisible());
  QVERIFY(QDir(library::savedGIFFolder()).entryList(QDir::Files).isEmpty());
  QVERIFY(QFileInfo::exists(QUrl(received).toLocalFile()));
  shoot(launch, "gif-gallery-hidden");
  closePicker(launch);

  // Bob's GIF and the forwarded one count among the chat's shared GIFs; the
  // sticker counts nowhere.
  QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 4, kWaitMs);
  click(launch.find<QQuickItem>("chatDetail.titleButton"));
  QTRY_VERIFY(launch.find<QQuickItem>("shared.gifs"));
  QTRY_COMPARE_WITH_TIMEOUT(countOf(launch, "shared.gifs", "shared.count"), QString("2"), kWaitMs);
  for (const char* row : {"shared.media", "shared.recordings", "shared.files"}) {
    QCOMPARE(countOf(launch, row, "shared.count"), QString("0"));
  }
  closePeer(peer);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int c, char** v) {
    SharedMediaWiringTest test;
    return QTest::qExec(&test, c, v);
  });
}

#include "shared_media_wiring_test.moc"
