// Attaching from the composer as the app does it, driven through the root
// window against the in-process loopback service, with Bob's bare client on
// the other side: the attach button's chooser, two photos and a video
// picked into the media send sheet, a caption, Send; and a video too long to
// go as a video, sent as a file from its alert. The file dialogs answer with
// the scenario's files. After each, the private temporary folder is empty.
//
// With KANDRO_SHOTS naming a folder, the states are saved there as pictures.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/entry/test_pictures.h"
#include "app/media/files/answering_file_picker.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/media/prep/video_test_support.h"

using kandro::entry::testing::Heard;
using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;
using kandro::entry::testing::markedPicture;

namespace {

QByteArray sha256Of(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return hash.result().toHex();
}

QStringList temporaryFiles() {
  return QDir(kandro::media::privateTempFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

struct Received {
  QString fileId;
  QString path;
};

}  // namespace

class AttachWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void picturesAndAVideoGoOutFromTheSendSheet();
  void aLongVideoGoesOutAsAFileFromItsAlert();
  void droppedFilesGoOutAsMediaOrAsFiles();

 private:
  struct Scene : SignedInPair {
    std::unique_ptr<QTemporaryDir> files = std::make_unique<QTemporaryDir>();
    QQuickItem* detail = nullptr;
    kandro::chat::ChatDetailState* state = nullptr;
    QObject* area = nullptr;
    // What Bob hears: media messages, announced file names, downloaded files.
    std::shared_ptr<Heard<kandro::store::MediaPayload>> media =
        std::make_shared<Heard<kandro::store::MediaPayload>>();
    std::shared_ptr<Heard<QString>> fileNames = std::make_shared<Heard<QString>>();
    std::shared_ptr<Heard<Received>> received = std::make_shared<Heard<Received>>();
  };
  // Alice signed in with Bob's chat open, the screen's dialogs answered by
  // `picker_`; Bob writes down the media and files he hears of.
  Scene openChatFromPeer();

  Account alice_;
  Account bob_;
  kandro::media::testing::AnsweringPicker picker_;
  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

AttachWiringTest::Scene AttachWiringTest::openChatFromPeer() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  Scene scene{std::move(pair)};
  if (!scene.peer) return scene;
  scene.peer->handlers().setOnMessageEvent(
      [media = scene.media](const kandro::app::MessageEventPayload& p) {
        if (p.kind == "media" && p.body.media) media->add(*p.body.media);
      });
  scene.peer->handlers().setOnFileAvail(
      [names = scene.fileNames](const QString&, const QString& name, int64_t, const QString&,
                                const QString&) { names->add(name); });
  scene.peer->handlers().setOnFileReceived(
      [received = scene.received](const QString& fileId, const QString&, const QString& localPath) {
        received->add(Received{fileId, localPath});
      });
  scene.detail = openChatWrittenBy(*scene.launch, *scene.peer, alice_, "send me the pictures");
  if (!scene.detail) return scene;
  scene.state = qobject_cast<kandro::chat::ChatDetailState*>(
      scene.detail->property("screenState").value<QObject*>());
  if (scene.state) scene.state->composer()->setFilePicker(&picker_);
  scene.area = scene.launch->find<QQuickItem>("chatDetail.bottomArea");
  return scene;
}

void AttachWiringTest::picturesAndAVideoGoOutFromTheSendSheet() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail && scene.state && scene.area);
  Launch& launch = *scene.launch;
  const QString dir = scene.files->path();
  const QString first = dir + "/harbour.jpg";
  QVERIFY(markedPicture({1200, 900}, 200, "1").save(first, "JPEG", 90));
  const QString second = dir + "/lighthouse.png";
  QVERIFY(markedPicture({800, 1000}, 30, "2").save(second, "PNG"));
  kandro::media::testing::TestVideo clip;
  clip.size = {320, 240};
  clip.seconds = 3;
  const QString film = dir + "/waves.mp4";
  QVERIFY(kandro::media::testing::writeTestVideo(film, clip));
  picker_.answer = {first, second, film};

  // The attach button opens the chooser; "Photo or Video" the media panel.
  click(launch.find<QQuickItem>("chatDetail.attach"));
  QObject* chooser = scene.area->property("attachmentChooser").value<QObject*>();
  QVERIFY(chooser);
  QTRY_VERIFY_WITH_TIMEOUT(chooser->property("opened").toBool(), kWaitMs);
  shoot(launch, "attach-chooser");
  click(launch.find<QQuickItem>("chatDetail.attach.media"));
  QVERIFY(!scene.state->composer()->draft()->showAttachmentPicker());
  QCOMPARE(scene.state->composer()->draft()->current().size(), 3);

  // The sheet shows the three with their thumbnails; the caption is typed.
  QObject* sheet = scene.area->property("mediaSendSheet").value<QObject*>();
  QVERIFY(sheet);
  QTRY_VERIFY_WITH_TIMEOUT(sheet->property("opened").toBool(), kWaitMs);
  for (int i = 0; i < 3; ++i) {
    const QByteArray name = "mediaSend.tile." + QByteArray::number(i);
    QTRY_VERIFY_WITH_TIMEOUT(
        launch.find<QQuickItem>(name.constData()) &&
            launch.find<QQuickItem>(name.constData())->property("thumbnailReady").toBool(),
        kWaitMs);
  }
  auto* chatVM = launch.models().chatViewModel();
  QVERIFY(chatVM);
  for (const char c : std::string("from the trip")) QTest::keyClick(&launch.window(), c);
  QTRY_COMPARE(chatVM->composer()->inputText(), QString("from the trip"));
  shoot(launch, "media-send-sheet");
  // The third tile is further along the row.
  if (auto* row = launch.find<QQuickItem>("mediaSend.tiles")) {
    row->setProperty("contentX", row->property("contentWidth").toDouble() - row->width());
    shoot(launch, "media-send-sheet-scrolled");
  }
  click(launch.find<QQuickItem>("mediaSend.send"));
  QTRY_VERIFY_WITH_TIMEOUT(!sheet->property("visible").toBool(), kWaitMs);
  QVERIFY(scene.state->composer()->draft()->current().empty());
  QCOMPARE(chatVM->composer()->inputText(), QString());

  // Alice's chat lists them in pick order, the caption on the last one.
  auto& storage = kandro::entry::testing::scenarioStore();
  const auto chat = storage.chats().chat(bob_.user.toStdString());
  QVERIFY(chat);
  std::vector<kandro::store::MessagePtr> sentRows;
  for (const auto& row : storage.messages().messages(chat->id(), std::nullopt, 20)) {
    if (row->mediaType()) sentRows.insert(sentRows.begin(), row);
  }
  QCOMPARE(sentRows.size(), 3u);
  QCOMPARE(sentRows[0]->mediaType().value_or(""), std::string("photo"));
  QCOMPARE(sentRows[1]->mediaType().value_or(""), std::string("photo"));
  QCOMPARE(sentRows[2]->mediaType().value_or(""), std::string("video"));
  QCOMPARE(sentRows[2]->body().value_or(""), std::string("from the trip"));

  // Bob hears of the same three media messages, in that order, the caption
  // on the video only, and each file arrives as Alice's app keeps it.
  QTRY_VERIFY_WITH_TIMEOUT(scene.media->size() == 3, kWaitMs);
  const std::vector<kandro::store::MediaPayload> heard = scene.media->all();
  // In the order they were picked.
  for (std::size_t i = 0; i < heard.size(); ++i) {
    QCOMPARE(std::optional(heard[i].fileId), sentRows[i]->fileId());
  }
  for (const kandro::store::MediaPayload& m : heard) {
    const auto row = std::find_if(sentRows.begin(), sentRows.end(), [&](const auto& r) {
      return r->fileId() == std::optional(m.fileId);
    });
    QVERIFY2(row != sentRows.end(), m.fileId.c_str());
    QCOMPARE(m.type, (*row)->mediaType().value_or(""));
    QCOMPARE(m.caption.value_or(""),
             row == sentRows.end() - 1 ? std::string("from the trip") : std::string());
  }
  for (const kandro::store::MediaPayload& m : heard) {
    QVERIFY(scene.peer->transfers().downloadMedia(m.fileId, m.type) == 0);
  }
  QTRY_VERIFY_WITH_TIMEOUT(scene.received->size() == 3, kWaitMs);
  for (const Received& got : scene.received->all()) {
    QString sent;
    for (const auto& row : storage.messages().messages(chat->id(), std::nullopt, 20)) {
      if (row->fileId() == std::optional(got.fileId.toStdString())) {
        sent =
            QString::fromStdString(kandro::media::resolveMediaPath(row->filePath()).value_or(""));
      }
    }
    QVERIFY2(!sent.isEmpty(), qPrintable(got.fileId));
    QCOMPARE(sha256Of(got.path), sha256Of(sent));
  }
  // Nothing is left of the copies the draft was made of.
  QTRY_VERIFY_WITH_TIMEOUT(temporaryFiles().isEmpty(), kWaitMs);
  closePeer(*scene.peer);
}

void AttachWiringTest::aLongVideoGoesOutAsAFileFromItsAlert() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail && scene.state && scene.area);
  Launch& launch = *scene.launch;
  kandro::media::testing::TestVideo longClip;
  longClip.size = {64, 48};
  longClip.seconds = 200;
  longClip.frameRate = 1;
  const QString film = scene.files->path() + "/lecture.mp4";
  QVERIFY(kandro::media::testing::writeTestVideo(film, longClip));
  picker_.answer = {film};

  // Sent from the sheet, the video is refused as a video and the alert says
  // why; "Send as File" sends it as a file under a neutral name.
  scene.state->composer()->draft()->chooseMedia(true);
  QObject* sheet = scene.area->property("mediaSendSheet").value<QObject*>();
  QTRY_VERIFY_WITH_TIMEOUT(sheet->property("opened").toBool(), kWaitMs);
  click(launch.find<QQuickItem>("mediaSend.send"));
  QObject* alert = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(
      (alert = scene.area->property("oversizedVideoAlert").value<QObject*>()) != nullptr &&
          alert->property("opened").toBool(),
      kWaitMs);
  QCOMPARE(alert->property("title").toString(), QString("This video is large"));
  QVERIFY(scene.state->composer()->draft()->oversizedVideoMessage().endsWith(
      "\nIt can be sent as a file."));
  shoot(launch, "oversized-video-alert");
  click(launch.find<QQuickItem>("chatDetail.oversizedVideo.sendAsFile"));
  QTRY_VERIFY_WITH_TIMEOUT(!alert->property("visible").toBool(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(scene.fileNames->size() == 1, kWaitMs);
  const QString name = *scene.fileNames->first();
  QVERIFY2(QRegularExpression("^video-\\d{4}-\\d{2}-\\d{2}T\\d{6}\\.mp4$").match(name).hasMatch(),
           qPrintable(name));
  QCOMPARE(scene.media->size(), 0u);
  QTRY_VERIFY_WITH_TIMEOUT(temporaryFiles().isEmpty(), kWaitMs);
  closePeer(*scene.peer);
}

void AttachWiringTest::droppedFilesGoOutAsMediaOrAsFiles() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail && scene.state && scene.area);
  const QString photo = scene.files->path() + "/photo.JPG";
  QVERIFY(markedPicture({640, 480}, 120, "J").save(photo, "JPEG", 90));
  const QString notes = scene.files->path() + "/notes.txt";
  {
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("bring the charts\n");
  }
  QTRY_VERIFY_WITH_TIMEOUT(scene.state->composer()->draft()->acceptsDrops(), kWaitMs);
  scene.state->composer()->draft()->dropFiles(
      {QUrl::fromLocalFile(photo), QUrl::fromLocalFile(notes)});

  // The picture goes out as media from a copy, the text file as itself.
  QTRY_VERIFY_WITH_TIMEOUT(scene.media->size() == 1 && scene.fileNames->size() == 2, kWaitMs);
  QCOMPARE(scene.media->first()->type, std::string("photo"));
  const std::vector<QString> names = scene.fileNames->all();
  QVERIFY(std::count(names.begin(), names.end(), QString("notes.txt")) == 1);
  // The picture went from the app's own copy, never under the user's name.
  QVERIFY(std::count(names.begin(), names.end(), QString("photo.JPG")) == 0);
  QTRY_VERIFY_WITH_TIMEOUT(temporaryFiles().isEmpty(), kWaitMs);
  QVERIFY(QFileInfo::exists(photo) && QFileInfo::exists(notes));
  closePeer(*scene.peer);
}

int main(int argc, char** argv) {
  // The app's private temporary folder inside the scenario, so that its
  // listing holds this process's copies alone.
  QTemporaryDir runtime;
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  return kandro::entry::testing::runScenarios(argc, argv, [](int c, char** v) {
    AttachWiringTest test;
    return QTest::qExec(&test, c, v);
  });
}

#include "attach_wiring_test.moc"
