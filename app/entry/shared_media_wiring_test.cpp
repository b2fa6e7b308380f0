// A chat's shared items and the groups in common as the app shows them,
// driven through the root window against the in-process loopback service
// with a second client: Bob sends Alice photos and a document and puts both
// in a group; Alice opens the chat's settings, browses the photos and the
// files, deletes two photos for herself and sees the counts drop, and finds
// the group among the groups in common. With KANDRO_SHOTS_DIR set, each
// stage is saved there as a picture.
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
#include "app/media/prep/media_preparation.h"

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

 private:
  // Bob prepares the picture at `path` as the app does and sends it (the
  // send blocks for the transfer, so it runs off the main thread).
  bool sendPhoto(kandro::app::KandroClient& peer, const QString& path);
  static void shoot(Launch& launch, const char* name);
  // Waits until the settings sheet's pages stand still.
  static bool settled(Launch& launch);
  // The text of the count label `label` inside the item `row`.
  static QString countOf(Launch& launch, const char* row, const char* label);

  Account alice_;
  Account bob_;
  std::vector<std::future<bool>> sends_;
  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

bool SharedMediaWiringTest::sendPhoto(kandro::app::KandroClient& peer, const QString& path) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  kandro::media::PrepareResult prepared = kandro::media::preparePhoto(path, id);
  auto* ready = std::get_if<kandro::media::PreparedMedia>(&prepared);
  if (!ready) return false;
  const QString to = alice_.user;
  sends_.push_back(std::async(std::launch::async, [&peer, to, file = *ready] {
    return peer.sendMedia(to, file.fileURL, file.payload);
  }));
  return true;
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
    QVERIFY(sendPhoto(peer, path));
  }
  const QString notes = files.filePath("notes.txt");
  {
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the plan for the trip\n");
  }
  sends_.push_back(std::async(std::launch::async, [&] {
    return peer.sendFileWithID(notes, alice_.user,
                               QUuid::createUuid().toString(QUuid::WithoutBraces));
  }));
  for (auto& sent : sends_) {
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                             kWaitMs);
    QVERIFY(sent.get());
  }
  sends_.clear();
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
  QTRY_COMPARE(items->property("selectedCount").toInt(), 2);
  shoot(launch, "selection");
  click(launch.find<QQuickItem>("shared.menu"));
  QTRY_VERIFY(launch.find<QQuickItem>("shared.menu.deleteSelected"));
  click(launch.find<QQuickItem>("shared.menu.deleteSelected"));
  QTRY_VERIFY(launch.find<QQuickItem>("shared.deleteForMe"));
  // Connected: both scopes are offered.
  QTRY_VERIFY(launch.find<QQuickItem>("shared.deleteForEveryone")->isVisible());
  click(launch.find<QQuickItem>("shared.deleteForMe"));
  QTRY_COMPARE_WITH_TIMEOUT(items->property("count").toInt(), 1, kWaitMs);
  QVERIFY(!items->property("selecting").toBool());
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

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int c, char** v) {
    SharedMediaWiringTest test;
    return QTest::qExec(&test, c, v);
  });
}

#include "shared_media_wiring_test.moc"
