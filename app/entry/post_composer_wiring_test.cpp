// Writing a channel post in the post composer, driven with the mouse and the
// keyboard through the root window against the in-process loopback service:
// Alice (the app) owns the channel, writes a bold text, attaches two pictures
// (cropping the first to a square) and writes a poll in the sheet, previews
// and publishes it; Bob's bare client receives the text, its formatting, the
// two pictures and the poll, and his vote shows on Alice's poll card. In a
// group the sheet opens from the record button's editor mode, and a poll
// published there goes without the draft's files. The media panel answers
// with the scenario's pictures; the app's temporary copies are gone at the
// end. A published post is edited in the edit sheet opened from its menu:
// one picture added, one kept picture cropped, and Bob's client gets the
// edit with the kept picture's record as it was first described. One
// process per scenario, as the other scenario programs run.
//
// With KANDRO_SHOTS naming a folder, the states are saved there as pictures.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/detail/edit_sheet_model.h"
#include "app/chat/detail/post_composer_host.h"
#include "app/chat/polls/poll_maps.h"
#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/entry/test_pictures.h"
#include "app/media/files/answering_file_picker.h"
#include "app/media/prep/draft_files.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/state/app_view_model.h"
#include "app/store/post_records.h"
#include "testing/service/file_routes.h"

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;
using kandro::entry::testing::markedPicture;

namespace {

QStringList temporaryFiles() {
  return QDir(kandro::media::privateTempFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

// What Bob's client gets of a room's posts, and the last edit of one (the
// "edit" object as it came).
struct GotPost {
  std::mutex lock;
  std::optional<std::string> messageId;
  std::optional<kandro::store::PostBody> post;
  std::optional<nlohmann::json> edit;
};

}  // namespace

class PostComposerWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_, {"groups"}); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void aPostWithBoldTextAndAPollReachesTheSubscriber();
  void aPollInAGroupGoesWithoutTheDraftFiles();
  void aPostEditedInTheSheetGainsAPictureAndACrop();

 private:
  // The item `name` below `root` in the visual tree, or null.
  static QQuickItem* findIn(QQuickItem* root, const QString& name);
  // Types `text` into `field` as keys.
  static void typeInto(Launch& launch, QQuickItem* field, const QString& text);
  // Bob's client writes down the posts of his rooms, and their edits, into
  // `got`.
  static void listenForPosts(kandro::app::KandroClient& bob, std::shared_ptr<GotPost> got);
  // Alice signed in and Bob's bare client; Bob makes the channel `name` with
  // Alice in it and hands it over to her, his client writes down its posts
  // into `got` (installed after his group operations, which answer through
  // the same handler), and Alice opens it. `rows` is null when a step failed.
  struct ChannelScene : SignedInPair {
    std::string room;
    std::shared_ptr<GotPost> got = std::make_shared<GotPost>();
    QAbstractItemModel* rows = nullptr;
  };
  ChannelScene aliceRunsAChannel(const std::string& name);
  // The open chat's screen state, its dialogs answered by `picker_`.
  kandro::chat::ChatDetailState* screenOf(Launch& launch);
  // The cell `index` of the post composer's strip once the strip has placed
  // it beside the one before.
  static QQuickItem* stripCell(QQuickItem* page, int index);

  Account alice_;
  Account bob_;
  kandro::media::testing::AnsweringPicker picker_;
  QTemporaryDir pictures_;

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

QQuickItem* PostComposerWiringTest::findIn(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findIn(child, name)) return found;
  }
  return nullptr;
}

void PostComposerWiringTest::typeInto(Launch& launch, QQuickItem* field, const QString& text) {
  QVERIFY(field);
  click(field);
  field->forceActiveFocus();
  QTRY_VERIFY(field->hasActiveFocus());
  for (const QChar c : text) QTest::keyClick(&launch.window(), c.toLatin1());
}

void PostComposerWiringTest::listenForPosts(kandro::app::KandroClient& bob,
                                            std::shared_ptr<GotPost> got) {
  bob.handlers().setOnGroup([got](const kandro::app::GroupNotice& notice) {
    if (!notice.body || !notice.messageId) return;
    if (notice.kind == "edit") {
      const auto body = nlohmann::json::parse(*notice.body, nullptr, false);
      if (!body.is_object() || !body.contains("edit")) return;
      std::lock_guard lock(got->lock);
      got->edit = body["edit"];
      return;
    }
    if (notice.kind != "post") return;
    std::lock_guard lock(got->lock);
    got->messageId = notice.messageId;
    got->post = kandro::store::decodePostEnvelope(*notice.body);
  });
}

PostComposerWiringTest::ChannelScene PostComposerWiringTest::aliceRunsAChannel(
    const std::string& name) {
  ChannelScene scene;
  static_cast<SignedInPair&>(scene) = signInWithPeer(alice_, bob_);
  if (!scene.peer) return scene;
  closeEncryptionNotice(*scene.launch);
  kandro::app::KandroClient& bob = *scene.peer;
  scene.room = createRoom(bob, "channel", name, {alice_.user.toStdString()});
  if (scene.room.empty()) return scene;
  kandro::app::GroupOpPayload owner("role", scene.room);
  owner.members = std::vector<std::string>{alice_.user.toStdString()};
  owner.role = "owner";
  const kandro::app::GroupOpPayload handed = groupOpOf(bob, owner);
  if (!handed.succeeded()) {
    qWarning() << "hand-over failed:" << handed.error.value_or("no reply").c_str();
    return scene;
  }
  listenForPosts(bob, scene.got);
  if (QQuickItem* detail = openOnlyChat(*scene.launch)) {
    scene.rows = detail->property("listModel").value<QAbstractItemModel*>();
  }
  return scene;
}

kandro::chat::ChatDetailState* PostComposerWiringTest::screenOf(Launch& launch) {
  auto* detail = launch.find<QQuickItem>("chatDetail");
  auto* state = detail ? qobject_cast<kandro::chat::ChatDetailState*>(
                             detail->property("screenState").value<QObject*>())
                       : nullptr;
  if (state) state->composer()->setFilePicker(&picker_);
  return state;
}

QQuickItem* PostComposerWiringTest::stripCell(QQuickItem* page, int index) {
  QQuickItem* strip = findIn(page, "chatDetail.postDraft");
  const QString name = "chatDetail.postDraft.cell.";
  QQuickItem* cell = nullptr;
  const bool placed = QTest::qWaitFor(
      [&] {
        cell = findIn(strip, name + QString::number(index));
        if (!cell || index == 0) return cell != nullptr;
        QQuickItem* before = findIn(strip, name + QString::number(index - 1));
        return before && cell->x() > before->x();
      },
      kWaitMs);
  return placed ? cell : nullptr;
}

void PostComposerWiringTest::aPostWithBoldTextAndAPollReachesTheSubscriber() {
  // Bob makes the channel with Alice in it and hands it over to her.
  ChannelScene scene = aliceRunsAChannel("Town news");
  QVERIFY(scene.rows);
  Launch& launch = *scene.launch;
  auto& bob = scene.peer;
  const std::string& room = scene.room;
  const std::shared_ptr<GotPost>& got = scene.got;
  QAbstractItemModel* rows = scene.rows;

  // The composer's write-post button opens the sheet.
  QQuickItem* writePost = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((writePost = launch.find<QQuickItem>("chatDetail.writePost")) &&
                               writePost->isVisible() && writePost->isEnabled(),
                           kWaitMs);
  click(writePost);
  QQuickItem* page = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((page = launch.find<QQuickItem>("postComposer.page")), kWaitMs);
  QCOMPARE(findIn(page, "postComposer.title")->property("text").toString(), QString("New Post"));

  // "Big news" in bold.
  QQuickItem* editor = findIn(page, "richEditor.text");
  typeInto(launch, editor, "Big news");
  QTest::keyClick(&launch.window(), Qt::Key_A, Qt::ControlModifier);
  click(findIn(page, "richEditor.bar.bold"));

  // Two pictures from the media panel join the screen's draft and show in
  // the sheet's strip; the first is cropped to a square.
  kandro::chat::ChatDetailState* state = screenOf(launch);
  QVERIFY(state);
  const QString wide = pictures_.filePath("harbour.jpg");
  QVERIFY(markedPicture({1200, 900}, 200, "1").save(wide, "JPEG", 90));
  const QString tall = pictures_.filePath("lighthouse.png");
  QVERIFY(markedPicture({800, 1000}, 30, "2").save(tall, "PNG"));
  picker_.answer = {wide, tall};
  click(findIn(page, "richEditor.bar.attach"));
  QTRY_COMPARE_WITH_TIMEOUT(state->composer()->draft()->current().size(), 2, kWaitMs);
  QQuickItem* first = stripCell(page, 0);
  QVERIFY(first && stripCell(page, 1));
  shoot(launch, "post-composer-pictures");
  click(findIn(first, "chatDetail.postDraft.crop"));
  auto* cropSheet =
      launch.find<QQuickItem>("chatDetail")->property("postCropSheet").value<QObject*>();
  QVERIFY(cropSheet);
  QTRY_VERIFY_WITH_TIMEOUT(cropSheet->property("opened").toBool(), kWaitMs);
  auto* cropView = cropSheet->property("contentItem").value<QQuickItem*>();
  click(findIn(cropView, "postCrop.shape.1"));
  shoot(launch, "post-crop-square");
  click(findIn(cropView, "postCrop.done"));
  QTRY_VERIFY_WITH_TIMEOUT(!cropSheet->property("visible").toBool(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(state->composer()->draft()->current().files()[0].original.has_value(),
                           kWaitMs);
  QCOMPARE(QImageReader(state->composer()->draft()->current().files()[0].url).size(),
           QSize(900, 900));
  QCOMPARE(state->composer()->draft()->current().files()[1].original, std::nullopt);

  // A poll with three options, written in the poll editor.
  click(findIn(page, "richEditor.bar.poll"));
  QQuickItem* question = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((question = launch.find<QQuickItem>("pollForm.question")), kWaitMs);
  typeInto(launch, question, "Where shall we meet?");
  typeInto(launch, launch.find<QQuickItem>("pollForm.option.0"), "Square");
  typeInto(launch, launch.find<QQuickItem>("pollForm.option.1"), "Harbour");
  QQuickItem* done = launch.find<QQuickItem>("pollForm.done");
  QVERIFY(done);
  QVERIFY(done->isEnabled());
  click(launch.find<QQuickItem>("pollForm.addOption"));
  QTRY_VERIFY(launch.find<QQuickItem>("pollForm.option.2"));
  QVERIFY(!done->isEnabled());
  typeInto(launch, launch.find<QQuickItem>("pollForm.option.2"), "Library");
  QVERIFY(done->isEnabled());
  shoot(launch, "poll-editor");
  click(done);
  QQuickItem* pollBlock = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(
      (pollBlock = findIn(page, "postComposer.pollBlock")) && pollBlock->isVisible(), kWaitMs);
  QTRY_VERIFY(!launch.find<QQuickItem>("pollForm.sheet") ||
              !launch.find<QQuickItem>("pollForm.sheet")->isVisible());
  shoot(launch, "post-composer");

  // The preview shows the post; Publish sends it and closes the sheet.
  click(findIn(page, "postComposer.preview"));
  QQuickItem* publish = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((publish = launch.find<QQuickItem>("postPreview.publish")), kWaitMs);
  QCOMPARE(publish->property("text").toString(), QString("Publish"));
  // The preview has slid in before its button is clicked.
  QQuickItem* stack = findIn(page->parentItem(), "postComposer.stack");
  QVERIFY(stack);
  QTRY_VERIFY(!stack->property("busy").toBool());
  QCOMPARE(launch.find<QQuickItem>("postPreview.text")->property("text").toString(),
           QString("Big news"));
  QTRY_VERIFY(launch.find<QQuickItem>("postPreview.grid")->isVisible());
  shoot(launch, "post-preview");
  click(publish);
  QTRY_VERIFY_WITH_TIMEOUT(!launch.find<QQuickItem>("postComposer.page"), kWaitMs);
  QVERIFY2(state->composer()->draft()->current().empty(), "the post took the draft's files");

  std::string wire;
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        std::lock_guard lock(got->lock);
        if (!got->post) return false;
        wire = got->messageId.value_or("");
        return true;
      }(),
      kWaitMs);
  {
    std::lock_guard lock(got->lock);
    const kandro::store::PostBody& post = *got->post;
    QCOMPARE(post.text.value_or(""), std::string("Big news"));
    QVERIFY(post.entities);
    QCOMPARE(post.entities->size(), std::size_t{1});
    QCOMPARE(post.entities->front().type, std::string("bold"));
    QCOMPARE(post.entities->front().offset, std::int64_t{0});
    QCOMPARE(post.entities->front().length, std::int64_t{8});
    QVERIFY(post.poll);
    QCOMPARE(post.poll->question, std::string("Where shall we meet?"));
    QCOMPARE(post.poll->options, (std::vector<std::string>{"Square", "Harbour", "Library"}));
    QVERIFY(!post.poll->open);
    QVERIFY(!post.poll->multiple);
    // The square crop first, then the tall picture as it was.
    QVERIFY(post.media);
    QCOMPARE(post.media->size(), std::size_t{2});
    const kandro::store::MediaPayload& square = (*post.media)[0];
    const kandro::store::MediaPayload& upright = (*post.media)[1];
    QCOMPARE(square.type, std::string("photo"));
    QCOMPARE(upright.type, std::string("photo"));
    QVERIFY(square.w && square.h && upright.w && upright.h);
    QCOMPARE(*square.w, *square.h);
    QCOMPARE(*upright.w * 5, *upright.h * 4);
    QVERIFY(square.fileId != upright.fileId);
  }
  // Nothing is left of the copies, the crop and its source.
  QTRY_VERIFY_WITH_TIMEOUT(temporaryFiles().isEmpty(), kWaitMs);

  // Bob votes for the harbour; once Alice votes too, her card shows the
  // service's counts with his vote among them.
  QVERIFY(bob->groups().sendVote(room, wire, 1, false));
  QQuickItem* square = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((square = launch.find<QQuickItem>("chatDetail.poll.option.0")), kWaitMs);
  shoot(launch, "poll-card-open");
  click(square);
  QTRY_COMPARE_WITH_TIMEOUT(
      launch.find<QQuickItem>("chatDetail.poll.total")->property("text").toString(),
      QString("Votes: 2"), kWaitMs);
  QQuickItem* harbour = launch.find<QQuickItem>("chatDetail.poll.option.1");
  QTRY_COMPARE(harbour->findChild<QQuickItem*>("chatDetail.poll.percent")->property("text"),
               QVariant(QString("50%")));
  const QVariantMap poll =
      rows->index(rows->rowCount() - 1, 0).data(rows->roleNames().key("poll")).toMap();
  QCOMPARE(poll.value("votes").toList(), (QVariantList{1, 1, 0}));
  QCOMPARE(poll.value("mine").toList(), QVariantList{0});
  shoot(launch, "poll-card-results");
  closePeer(*bob);
}

void PostComposerWiringTest::aPollInAGroupGoesWithoutTheDraftFiles() {
  // Alice chose the record button's editor mode earlier.
  QSettings().setValue("composerButtonIsEditor", true);
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  closeEncryptionNotice(launch);
  auto& bob = pair.peer;
  const std::string room = createRoom(*bob, "group", "Book club", {alice_.user.toStdString()});
  QVERIFY(!room.empty());
  auto got = std::make_shared<GotPost>();
  listenForPosts(*bob, got);

  QTRY_VERIFY_WITH_TIMEOUT(!launch.app().chats().empty(), kWaitMs);
  const QByteArray rowName = ("chat.list.row." + launch.app().chats().front().id).toUtf8();
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>(rowName.constData()), kWaitMs);
  QAbstractItemModel* rows = nullptr;
  openChat(launch, rowName, &rows);
  kandro::chat::ChatDetailState* state = screenOf(launch);
  QVERIFY(state);
  QVERIFY2(!launch.find<QQuickItem>("chatDetail.writePost") ||
               !launch.find<QQuickItem>("chatDetail.writePost")->isVisible(),
           "the write-post button is a channel's");

  // Holding the record button in its editor mode opens the sheet.
  QQuickItem* record = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((record = launch.find<QQuickItem>("chatDetail.record")) &&
                               record->isVisible() && record->isEnabled(),
                           kWaitMs);
  QVERIFY(QQuickTest::qWaitForPolish(&launch.window()));
  const QPoint centre =
      record->mapToScene(QPointF(record->width() / 2, record->height() / 2)).toPoint();
  QTest::mousePress(&launch.window(), Qt::LeftButton, {}, centre);
  QQuickItem* page = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((page = launch.find<QQuickItem>("postComposer.page")), kWaitMs);
  QTest::mouseRelease(&launch.window(), Qt::LeftButton, {}, centre);
  QCOMPARE(findIn(page, "postComposer.title")->property("text").toString(), QString("New Message"));

  // A picture in the draft; the media send sheet waits for the composer.
  const QString shelf = pictures_.filePath("shelf.png");
  QVERIFY(markedPicture({640, 480}, 120, "3").save(shelf, "PNG"));
  picker_.answer = {shelf};
  click(findIn(page, "richEditor.bar.attach"));
  QTRY_COMPARE_WITH_TIMEOUT(state->composer()->draft()->current().size(), 1, kWaitMs);
  QObject* area = launch.find("chatDetail.bottomArea");
  QVERIFY(area);
  // Not made, or made and hidden.
  QObject* sendSheet = area->property("mediaSendSheet").value<QObject*>();
  QVERIFY(!sendSheet || !sendSheet->property("visible").toBool());

  // A message with media is offered no poll; one set on the draft all the
  // same goes out alone.
  QVERIFY(!findIn(page, "richEditor.bar.poll")->isVisible());
  auto* host = qobject_cast<kandro::chat::PostComposerHost*>(
      launch.find<QQuickItem>("chatDetail")->property("postComposerHost").value<QObject*>());
  QVERIFY(host);
  kandro::store::PollState poll;
  poll.poll.question = "Next book?";
  poll.poll.options = {"Dune", "Emma"};
  poll.votes = {0, 0};
  host->setPoll(kandro::chat::pollStateMap(poll));
  QTRY_VERIFY(findIn(page, "postComposer.pollBlock")->isVisible());
  typeInto(launch, findIn(page, "richEditor.text"), "Vote");
  shoot(launch, "group-post-composer");
  click(findIn(page, "postComposer.preview"));
  QQuickItem* publish = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((publish = launch.find<QQuickItem>("postPreview.publish")), kWaitMs);
  QTRY_VERIFY(!findIn(page->parentItem(), "postComposer.stack")->property("busy").toBool());
  QCOMPARE(publish->property("text").toString(), QString("Send"));
  click(publish);
  QTRY_VERIFY_WITH_TIMEOUT(!launch.find<QQuickItem>("postComposer.page"), kWaitMs);
  QVERIFY(state->composer()->draft()->current().empty());

  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        std::lock_guard lock(got->lock);
        return got->post.has_value();
      }(),
      kWaitMs);
  {
    std::lock_guard lock(got->lock);
    const kandro::store::PostBody& post = *got->post;
    QCOMPARE(post.text.value_or(""), std::string("Vote"));
    QVERIFY(post.poll);
    QCOMPARE(post.poll->question, std::string("Next book?"));
    QVERIFY2(!post.media || post.media->empty(), "a poll in a group takes no files");
  }
  // The picture's copy went with the draft; no sheet shows it again.
  QTRY_VERIFY_WITH_TIMEOUT(temporaryFiles().isEmpty(), kWaitMs);
  sendSheet = area->property("mediaSendSheet").value<QObject*>();
  QVERIFY(!sendSheet || !sendSheet->property("visible").toBool());
  QSettings().remove("composerButtonIsEditor");
  closePeer(*bob);
}

void PostComposerWiringTest::aPostEditedInTheSheetGainsAPictureAndACrop() {
  ChannelScene scene = aliceRunsAChannel("Harbour news");
  QVERIFY(scene.rows);
  Launch& launch = *scene.launch;
  auto& bob = scene.peer;
  const std::shared_ptr<GotPost>& got = scene.got;
  QAbstractItemModel* rows = scene.rows;
  auto* vm = qobject_cast<kandro::chat::ChatViewModel*>(
      launch.find<QQuickItem>("chatDetail")->property("chatViewModel").value<QObject*>());
  QVERIFY(vm);

  // Alice has published a post of two pictures; Bob has it.
  const QString wide = pictures_.filePath("quay.jpg");
  QVERIFY(markedPicture({1200, 800}, 200, "A").save(wide, "JPEG", 90));
  const QString tall = pictures_.filePath("mast.png");
  QVERIFY(markedPicture({600, 900}, 30, "B").save(tall, "PNG"));
  vm->posts().publish(QString::fromStdString(scene.room), "Harbour walk", {},
                      kandro::media::draftFiles({wide, tall}, kandro::media::kDraftAttachmentLimit),
                      std::nullopt);
  std::vector<std::string> published;
  std::string wire;
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        std::lock_guard lock(got->lock);
        if (!got->post || !got->post->media) return false;
        wire = got->messageId.value_or("");
        published.clear();
        for (const auto& m : *got->post->media) published.push_back(m.fileId);
        return true;
      }(),
      kWaitMs);
  QCOMPARE(published.size(), std::size_t{2});

  // Its row offers Edit once the service has taken it.
  const int messageRole = rows->roleNames().key("message");
  int index = -1;
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        for (int i = 0; i < rows->rowCount(); ++i) {
          const QVariantMap m = rows->index(i, 0).data(messageRole).toMap();
          if (m.value("wireId").toString().toStdString() == wire && m.value("canEdit").toBool()) {
            index = i;
            return true;
          }
        }
        return false;
      }(),
      kWaitMs);
  const auto shownPictures = [&] {
    return rows->index(index, 0).data(messageRole).toMap().value("attachments").toList().size();
  };
  QTRY_COMPARE_WITH_TIMEOUT(shownPictures(), 2, kWaitMs);
  QQuickItem* row = rowItem(launch, *rows, index);
  QVERIFY(row);
  shoot(launch, "edit-post-before");
  openMenu(row);
  QTRY_VERIFY(launch.find<QQuickItem>("message.menu.edit"));
  click(launch.find<QQuickItem>("message.menu.edit"));
  QObject* sheet = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(
      (sheet = launch.find("editMessage.sheet")) && sheet->property("opened").toBool(), kWaitMs);
  auto* content = sheet->property("contentItem").value<QQuickItem*>();
  QCOMPARE(launch.find<QQuickItem>("editMessage.title")->property("text").toString(),
           QString("Edit Post"));
  auto* edit = sheet->property("model").value<kandro::chat::EditSheetModel*>();
  QVERIFY(edit);
  QCOMPARE(edit->fileCount(), 2);
  QVERIFY(!launch.find<QQuickItem>("editMessage.save")->isEnabled());

  // A third picture from the media panel joins the end of the strip.
  const QString buoy = pictures_.filePath("buoy.png");
  QVERIFY(markedPicture({640, 480}, 120, "C").save(buoy, "PNG"));
  picker_.answer = {buoy};
  edit->setFilePicker(&picker_);
  click(findIn(content, "richEditor.bar.attach"));
  QTRY_COMPARE_WITH_TIMEOUT(edit->fileCount(), 3, kWaitMs);

  // The first kept picture is cropped to a square in the crop sheet.
  QQuickItem* crop = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((crop = findIn(content, "editMessage.crop.0")) && crop->isVisible(),
                           kWaitMs);
  click(crop);
  auto* cropSheet = sheet->property("cropSheet").value<QObject*>();
  QVERIFY(cropSheet);
  QTRY_VERIFY_WITH_TIMEOUT(cropSheet->property("opened").toBool(), kWaitMs);
  auto* cropView = cropSheet->property("contentItem").value<QQuickItem*>();
  click(findIn(cropView, "postCrop.shape.1"));
  shoot(launch, "edit-post-crop");
  click(findIn(cropView, "postCrop.done"));
  QTRY_VERIFY_WITH_TIMEOUT(!cropSheet->property("visible").toBool(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(edit->draftFiles()[0].original.has_value(), kWaitMs);
  QVERIFY(edit->draftFiles()[0].kept == QString::fromStdString(published[0]));
  const QSize cropped = QImageReader(edit->draftFiles()[0].url).size();
  QVERIFY(cropped.isValid() && cropped.width() == cropped.height());
  auto* save = launch.find<QQuickItem>("editMessage.save");
  QTRY_VERIFY(save->isEnabled());
  shoot(launch, "edit-post-sheet");
  click(save);
  QTRY_VERIFY_WITH_TIMEOUT(!launch.find("editMessage.sheet"), kWaitMs);

  // Bob gets the square (a new upload), the kept picture by its first
  // record without what belonged to its publication, and the added one.
  nlohmann::json edited;
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        std::lock_guard lock(got->lock);
        if (!got->edit) return false;
        edited = *got->edit;
        return true;
      }(),
      kWaitMs);
  QCOMPARE(edited.value("message_id", std::string()), wire);
  QCOMPARE(edited.value("text", std::string()), std::string("Harbour walk"));
  QVERIFY(edited.contains("media") && edited["media"].is_array());
  const nlohmann::json& media = edited["media"];
  QCOMPARE(media.size(), std::size_t{3});
  const nlohmann::json& square = media[0];
  const nlohmann::json& kept = media[1];
  const nlohmann::json& added = media[2];
  QCOMPARE(kept.value("file_id", std::string()), published[1]);
  for (const char* gone : {"expires_at", "store", "key", "name"}) {
    QVERIFY2(!kept.contains(gone), gone);
  }
  QCOMPARE(kept.value("type", std::string()), std::string("photo"));
  QCOMPARE(kept.value("w", 0) * 3, kept.value("h", 0) * 2);
  std::vector<std::string> uploaded;
  for (const nlohmann::json* m : {&square, &added}) {
    const std::string id = m->value("file_id", std::string());
    QVERIFY(!id.empty());
    QVERIFY2(id != published[0] && id != published[1], id.c_str());
    QVERIFY(!service_->core().files().storedSHA256(id).empty());
    uploaded.push_back(id);
  }
  QVERIFY(uploaded[0] != uploaded[1]);
  QCOMPARE(square.value("w", 0), square.value("h", 0));
  QCOMPARE(added.value("w", 0) * 3, added.value("h", 0) * 4);
  // Alice's post shows the edit; nothing is left of the copy and the crop.
  const auto storedEdit = [this] {
    for (const QString& line : activity_.lines()) {
      if (line.contains(QStringLiteral("✓ post edited: 3 file(s)"))) return true;
    }
    return false;
  };
  QTRY_VERIFY_WITH_TIMEOUT(storedEdit(), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(shownPictures(), 3, kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(temporaryFiles().isEmpty(), kWaitMs);
  shoot(launch, "edit-post-after");
  closePeer(*bob);
}

int main(int argc, char** argv) {
  // The app's private temporary folder inside the scenario, so that its
  // listing holds this process's copies alone.
  QTemporaryDir runtime;
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    PostComposerWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "post_composer_wiring_test.moc"
