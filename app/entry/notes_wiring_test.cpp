// Voice notes in the open chat as the app shows them, driven through the root
// window against the in-process loopback service: Bob's bare client sends a
// recorded voice note; Alice's chat shows its voice bubble with the note's
// length and unheard mark, fetches it, and a click plays it through the app's
// one voice player, which takes the mark off. A hold on the composer's record
// button then records a voice note (there is no camera here), or the alert
// "Recording" says why it cannot. Bob's round video note shows as its round
// bubble, plays from it, and a double click enlarges it over the chat (out
// of its bubble) until the backdrop beside it is clicked; the chat list's
// peek and the chat's shared voice and video messages show it round as well,
// without enlarging it. With KANDRO_SHOTS naming a folder, the states are
// saved there as pictures.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <future>
#include <memory>

#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/notes/note_services.h"
#include "app/notes/notes_test_support.h"

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

class NotesWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void aPeersVoiceNotePlaysInTheChatAndAHoldRecordsOne();
  void aPeersVideoNotePlaysRoundAndOpensLarge();

 private:
  Account alice_;
  Account bob_;
  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

void NotesWiringTest::aPeersVoiceNotePlaysInTheChatAndAHoldRecordsOne() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  auto& peer = pair.peer;
  QTemporaryDir files;
  QVERIFY(openChatWrittenBy(launch, *peer, alice_, "listen to this"));

  // Bob records 1.5 s and sends it as a voice note with its levels.
  const QString path = files.filePath("note.ogg");
  QVERIFY(kandro::notes::testing::recordNote(path.toStdString(),
                                             kandro::notes::testing::tone(440, 72000)));
  kandro::app::MediaPayload note;
  note.fileId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  note.type = "voice";
  note.mime = "audio/ogg";
  note.durationMs = 1500;
  note.size = QFileInfo(path).size();
  QByteArray levels(64, 0);
  for (int i = 0; i < 64; ++i) levels[i] = static_cast<char>(40 + (i * 37) % 215);
  note.thumb = levels.toBase64().toStdString();
  const QString to = alice_.user;
  auto sent =
      std::async(std::launch::async, [&] { return peer->transfers().sendMedia(to, path, note); });
  QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                           kWaitMs);
  QVERIFY(sent.get());

  // The row shows the voice bubble, not the generic media bubble.
  const QString id = QString::fromStdString(note.fileId);
  const QByteArray name = ("chatDetail.voice." + id).toUtf8();
  QQuickItem* bubble = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((bubble = launch.find<QQuickItem>(name.constData())), kWaitMs);
  QVERIFY(!launch.find<QQuickItem>(("chatDetail.media." + id).toUtf8().constData()));
  auto* play = bubble->findChild<QQuickItem*>("voice.play");
  QVERIFY(play);
  if (play->property("symbol").toString() == "arrow.down") click(play);
  QTRY_COMPARE_WITH_TIMEOUT(play->property("symbol").toString(), QString("play.fill"), kWaitMs);
  QCOMPARE(bubble->findChild<QQuickItem*>("voice.time")->property("text").toString(),
           QString("0:01"));
  QVERIFY(bubble->findChild<QQuickItem*>("voice.unheard")->isVisible());
  shoot(launch, "voice-in-chat-ready");

  // A click plays it through the app's one player; the mark goes.
  kandro::notes::VoicePlayer* player = launch.models().notes()->player();
  click(play);
  QTRY_COMPARE_WITH_TIMEOUT(player->fileId(), id, kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(!bubble->findChild<QQuickItem*>("voice.unheard")->isVisible(), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(play->property("symbol").toString(), QString("pause.fill"), kWaitMs);
  shoot(launch, "voice-in-chat-playing");
  click(play);
  QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kWaitMs);

  // A hold on the record button: a voice note, never the camera's refusal.
  auto* record = launch.find<QQuickItem>("chatDetail.record");
  QVERIFY(record);
  QVERIFY(QQuickTest::qWaitForPolish(&launch.window()));
  const QPoint centre =
      record->mapToScene(QPointF(record->width() / 2, record->height() / 2)).toPoint();
  QTest::mousePress(&launch.window(), Qt::LeftButton, {}, centre);
  QObject* recorder = record->property("recorder").value<QObject*>();
  QVERIFY(recorder);
  QVERIFY(recorder->property("isVoice").toBool());
  QTRY_VERIFY_WITH_TIMEOUT(recorder->property("phase").toString() == "recording" ||
                               !recorder->property("error").toString().isEmpty(),
                           kWaitMs);
  const QString error = recorder->property("error").toString();
  QVERIFY2(!error.contains("camera"), qPrintable(error));
  if (error.isEmpty()) {
    shoot(launch, "composer-recording");
    QTest::mouseRelease(&launch.window(), Qt::LeftButton, {}, centre);
    QMetaObject::invokeMethod(recorder, "cancel");
  } else {
    // No microphone here: the alert says so, and its OK clears the text.
    QTest::mouseRelease(&launch.window(), Qt::LeftButton, {}, centre);
    QObject* alert = launch.find("chatDetail.recordingAlert");
    QVERIFY(alert);
    QTRY_VERIFY_WITH_TIMEOUT(alert->property("opened").toBool(), kWaitMs);
    shoot(launch, "composer-recording-alert");
    click(launch.find<QQuickItem>("recordingAlert.ok"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder->property("error").toString().isEmpty(), kWaitMs);
  }
  closePeer(*peer);
}

void NotesWiringTest::aPeersVideoNotePlaysRoundAndOpensLarge() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  auto& peer = pair.peer;
  QTemporaryDir files;
  QVERIFY(openChatWrittenBy(launch, *peer, alice_, "look at this"));

  // Bob sends five seconds of round video with its still picture: long
  // enough that it is still playing when enlarged and paused.
  const QString path = files.filePath("round.mp4");
  QVERIFY(kandro::notes::testing::writeVideoNote(path, 5.0));
  QImage still(64, 64, QImage::Format_RGB32);
  still.fill(QColor(0x30, 0x70, 0xc0));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  still.save(&buffer, "JPEG");
  kandro::app::MediaPayload note;
  note.fileId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  note.type = "video_note";
  note.mime = "video/mp4";
  note.durationMs = 5000;
  note.w = 128;
  note.h = 128;
  note.size = QFileInfo(path).size();
  note.thumb = jpeg.toBase64().toStdString();
  const QString to = alice_.user;
  auto sent =
      std::async(std::launch::async, [&] { return peer->transfers().sendMedia(to, path, note); });
  QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready,
                           kWaitMs);
  QVERIFY(sent.get());

  // The round bubble, not the generic media bubble; fetched, it offers play.
  const QString id = QString::fromStdString(note.fileId);
  QQuickItem* bubble = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(
      (bubble = launch.find<QQuickItem>(("chatDetail.videoNote." + id).toUtf8().constData())),
      kWaitMs);
  QVERIFY(!launch.find<QQuickItem>(("chatDetail.media." + id).toUtf8().constData()));
  auto* icon = bubble->findChild<QQuickItem*>("videoNote.icon");
  QVERIFY(icon);
  if (icon->property("symbol").toString() == "arrow.down") click(bubble);
  QTRY_COMPARE_WITH_TIMEOUT(icon->property("symbol").toString(), QString("play.fill"), kWaitMs);
  QCOMPARE(bubble->findChild<QQuickItem*>("videoNote.durationText")->property("text").toString(),
           QString("0:05"));
  shoot(launch, "video-note-in-chat-ready");

  // A click plays it in its bubble.
  QObject* playback = bubble->property("playback").value<QObject*>();
  QVERIFY(playback);
  click(bubble);
  QTRY_VERIFY_WITH_TIMEOUT(playback->property("isPlaying").toBool(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(playback->property("progress").toDouble() > 0.1, kWaitMs);
  shoot(launch, "video-note-in-chat-playing");

  // A double click enlarges it over the chat: a square made for this note
  // grows out of the bubble and plays the note there.
  QVERIFY(QQuickTest::qWaitForPolish(&launch.window()));
  const QPointF centre = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2));
  QTest::mouseDClick(&launch.window(), Qt::LeftButton, {}, centre.toPoint());
  auto* overlay = launch.find<QQuickItem>("videoNote.focusOverlay");
  QVERIFY(overlay);
  QPointer<QQuickItem> view;
  QTRY_VERIFY_WITH_TIMEOUT((view = overlay->property("item").value<QQuickItem*>()), kWaitMs);
  QObject* focus = view->property("noteFocus").value<QObject*>();
  QVERIFY(focus);
  QCOMPARE(focus->property("origin").value<QObject*>(), bubble);
  QPointer<QQuickItem> square = view->findChild<QQuickItem*>("videoNote.focus");
  QVERIFY(square);
  QTRY_COMPARE_WITH_TIMEOUT(view->property("stage").toString(), QString("open"), kWaitMs);
  QCOMPARE(bubble->opacity(), 0.0);
  QCOMPARE(square->width(), 480.0);
  QVERIFY(!playback->property("hasPlayer").toBool());
  auto* surface = square->findChild<QQuickItem*>("videoNote.focusSurface");
  QVERIFY(surface);
  QTRY_VERIFY_WITH_TIMEOUT(surface->isVisible(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(surface->property("sourceRect").toRectF().width() > 0, kWaitMs);
  shoot(launch, "video-note-focus-in-chat");

  // Paused, it cannot end by itself; the backdrop beside the square closes
  // it, and the bubble is back.
  QObject* focusPlayback = view->property("playback").value<QObject*>();
  QVERIFY(focusPlayback);
  QTRY_VERIFY_WITH_TIMEOUT(focusPlayback->property("isPlaying").toBool(), kWaitMs);
  click(square);
  QTRY_VERIFY_WITH_TIMEOUT(!focusPlayback->property("isPlaying").toBool(), kWaitMs);
  QVERIFY(focusPlayback->property("hasPlayer").toBool());
  const QPointF beside = overlay->mapToScene(QPointF(10, 10));
  QTest::mouseClick(&launch.window(), Qt::LeftButton, {}, beside.toPoint());
  QTRY_VERIFY_WITH_TIMEOUT(!view, kWaitMs);
  QVERIFY(!square);
  QCOMPARE(focus->property("focusedId").toString(), QString());
  QCOMPARE(bubble->opacity(), 1.0);

  // The chat list's peek shows the note in its round bubble too, without
  // enlarging it.
  auto* list = launch.find<QQuickItem>("chat.list");
  QVERIFY(list);
  list->setProperty("peekedChatId", list->property("selectedChatId"));
  const QByteArray bubbleName = ("chatDetail.videoNote." + id).toUtf8();
  QTRY_COMPARE_WITH_TIMEOUT(launch.findItems(bubbleName.constData()).size(), 2, kWaitMs);
  QQuickItem* peeked = launch.findItems(bubbleName.constData()).value(0);
  if (peeked == bubble) peeked = launch.findItems(bubbleName.constData()).value(1);
  QVERIFY(peeked && peeked != bubble);
  QVERIFY(launch.findItems(("chatDetail.media." + id).toUtf8().constData()).isEmpty());
  QCOMPARE(peeked->property("noteFocus").value<QObject*>(), nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(peeked->isVisible() && peeked->opacity() == 1.0, kWaitMs);
  shoot(launch, "video-note-in-peek");
  QVERIFY(QQuickTest::qWaitForPolish(&launch.window()));
  QTest::mouseDClick(
      &launch.window(), Qt::LeftButton, {},
      peeked->mapToScene(QPointF(peeked->width() / 2, peeked->height() / 2)).toPoint());
  QCOMPARE(focus->property("focusedId").toString(), QString());
  QCOMPARE(overlay->property("item").value<QObject*>(), nullptr);
  click(launch.find<QQuickItem>("chatPeek.close"));
  QTRY_VERIFY_WITH_TIMEOUT(!launch.find("chatPeek")->property("visible").toBool(), kWaitMs);

  // So do the chat's shared voice and video messages.
  click(launch.find<QQuickItem>("chatDetail.titleButton"));
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>("shared.recordings"), kWaitMs);
  click(launch.find<QQuickItem>("shared.recordings"));
  QQuickItem* shared = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((shared = launch.find<QQuickItem>("shared.list.recordings")), kWaitMs);
  const auto inside = [](QQuickItem* item, QQuickItem* ancestor) {
    for (QQuickItem* up = item; up; up = up->parentItem())
      if (up == ancestor) return true;
    return false;
  };
  const auto listedIn = [&](QQuickItem* list) -> QQuickItem* {
    for (QQuickItem* item : launch.findItems(bubbleName.constData()))
      if (inside(item, list)) return item;
    return nullptr;
  };
  QQuickItem* listed = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((listed = listedIn(shared)), kWaitMs);
  QCOMPARE(listed->property("noteFocus").value<QObject*>(), nullptr);
  QTRY_COMPARE_WITH_TIMEOUT(
      listed->findChild<QQuickItem*>("videoNote.icon")->property("symbol").toString(),
      QString("play.fill"), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(listed->isVisible(), kWaitMs);
  // Its time shows once, in the bubble's status line.
  int times = 0;
  for (const char* name : {"shared.row.time", "message.statusLine"}) {
    for (QQuickItem* item : launch.findItems(name))
      times += inside(item, shared) && item->isVisible() ? 1 : 0;
  }
  QCOMPARE(times, 1);
  shoot(launch, "video-note-in-shared-media");
  closePeer(*peer);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int c, char** v) {
    NotesWiringTest test;
    return QTest::qExec(&test, c, v);
  });
}

#include "notes_wiring_test.moc"
