// Editing a sent message in the open chat, driven through the root window
// against the in-process loopback service, with a bare client on the other
// side: an edit made in the sheet, opened from the message menu or with the
// Up arrow in the empty composer, reaches the peer as an edit of that
// message; so does a photo's caption edited in the same sheet. One process
// per scenario, as the other scenario programs run.
#include <QAbstractItemModel>
#include <QApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/chat/chat_view_model.h"
#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"

using kandro::entry::testing::Heard;
using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

namespace {

struct HeardEdit {
  std::string messageId;
  std::string text;
};

}  // namespace

class EditWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void anEditFromTheMenuReachesThePeer();
  void upInTheEmptyComposerEditsTheLastMessage();
  void aPhotosCaptionIsEditedInTheSheet();

 private:
  // Alice signed in, Bob's bare client, the chat Bob started, and Alice's
  // reply "see you at six" on her screen (`row` null when a step failed;
  // `wireId` is the reply's id on the service).
  struct Scene : SignedInPair {
    QQuickItem* detail = nullptr;
    QQuickItem* row = nullptr;
    std::string wireId;
  };
  Scene replyToPeer();
  // The open edit sheet's editor, once it has the keyboard.
  static QQuickItem* sheetEditor(Launch& launch);
  // Moves to the end of the editor's text, types `more` and saves.
  static void appendAndSave(Launch& launch, const QString& more);

  Account alice_;
  Account bob_;
  Heard<HeardEdit> edits_;
  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

EditWiringTest::Scene EditWiringTest::replyToPeer() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  Scene scene;
  static_cast<SignedInPair&>(scene) = std::move(pair);
  if (!scene.peer) return scene;
  Launch& launch = *scene.launch;
  scene.peer->handlers().setOnMessageEvent([this](const kandro::app::MessageEventPayload& p) {
    if (p.kind == "edit" && p.body.edit) edits_.add({p.body.edit->messageId, p.body.edit->text});
  });

  scene.detail = openChatWrittenBy(launch, *scene.peer, alice_, "dinner at five?");
  if (!scene.detail) return scene;
  auto* rows = scene.detail->property("listModel").value<QAbstractItemModel*>();
  auto* chatVM = scene.detail->property("chatViewModel").value<QObject*>();
  if (!rows || !chatVM) return scene;
  if (!QTest::qWaitFor([&] { return rows->rowCount() == 1; }, kWaitMs)) return scene;
  QMetaObject::invokeMethod(chatVM->property("composer").value<QObject*>(), "setInputText",
                            Q_ARG(QString, QString("see you at six")));
  QMetaObject::invokeMethod(chatVM->property("composer").value<QObject*>(), "sendComposedMessage");
  // The reply is on screen once the service has taken it (it has a wire id).
  const int messageRole = rows->roleNames().key("message");
  QVariantMap reply;
  if (!QTest::qWaitFor(
          [&] {
            if (rows->rowCount() != 2) return false;
            reply = rows->index(1, 0).data(messageRole).toMap();
            return !reply.value("wireId").toString().isEmpty() && reply.value("canEdit").toBool();
          },
          kWaitMs)) {
    return scene;
  }
  scene.wireId = reply.value("wireId").toString().toStdString();
  const QString rowId = rows->index(1, 0).data(rows->roleNames().key("rowId")).toString();
  const QByteArray name = ("chatDetail.message." + rowId.toUpper()).toUtf8();
  // The caller checks `scene.row`.
  (void)QTest::qWaitFor(
      [&] { return (scene.row = launch.find<QQuickItem>(name.constData())) != nullptr; }, kWaitMs);
  return scene;
}

QQuickItem* EditWiringTest::sheetEditor(Launch& launch) {
  QObject* sheet = nullptr;
  if (!QTest::qWaitFor(
          [&] {
            sheet = launch.find("editMessage.sheet");
            return sheet && sheet->property("opened").toBool();
          },
          kWaitMs)) {
    return nullptr;
  }
  QQuickItem* editor = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        editor = launch.find<QQuickItem>("richEditor.text");
        return editor && editor->hasActiveFocus();
      },
      kWaitMs);
  return editor && editor->hasActiveFocus() ? editor : nullptr;
}

void EditWiringTest::appendAndSave(Launch& launch, const QString& more) {
  QTest::keyClick(&launch.window(), Qt::Key_End, Qt::ControlModifier);
  for (const QChar ch : more) QTest::keyClick(&launch.window(), ch.toLatin1());
  auto* save = launch.find<QQuickItem>("editMessage.save");
  QVERIFY(save);
  QTRY_VERIFY(save->isEnabled());
  saveScreenshotIfAsked(launch);
  click(save);
  QTRY_VERIFY_WITH_TIMEOUT(!launch.find("editMessage.sheet"), kWaitMs);
}

void EditWiringTest::anEditFromTheMenuReachesThePeer() {
  Scene scene = replyToPeer();
  QVERIFY(scene.row);
  Launch& launch = *scene.launch;

  openMenu(scene.row);
  QTRY_VERIFY(launch.find<QQuickItem>("message.menu.edit"));
  click(launch.find<QQuickItem>("message.menu.edit"));
  QVERIFY(sheetEditor(launch));
  appendAndSave(launch, " tonight");

  QTRY_COMPARE_WITH_TIMEOUT(edits_.size(), std::size_t{1}, kWaitMs);
  QCOMPARE(edits_.all()[0].messageId, scene.wireId);
  QCOMPARE(edits_.all()[0].text, std::string("see you at six tonight"));
  // Alice's row shows the new text with its mark.
  auto* rows = scene.detail->property("listModel").value<QAbstractItemModel*>();
  const int messageRole = rows->roleNames().key("message");
  QTRY_VERIFY_WITH_TIMEOUT(rows->index(1, 0).data(messageRole).toMap().value("isEdited").toBool(),
                           kWaitMs);
  QCOMPARE(rows->index(1, 0).data(messageRole).toMap().value("body").toString(),
           QString("see you at six tonight"));
  closePeer(*scene.peer);
}

void EditWiringTest::upInTheEmptyComposerEditsTheLastMessage() {
  Scene scene = replyToPeer();
  QVERIFY(scene.row);
  Launch& launch = *scene.launch;

  auto* field = launch.find<QQuickItem>("chatDetail.messageField");
  QVERIFY(field);
  field->forceActiveFocus();
  QTRY_VERIFY(field->hasActiveFocus());
  QTest::keyClick(&launch.window(), Qt::Key_Up);
  QVERIFY(sheetEditor(launch));
  appendAndSave(launch, "!");

  QTRY_COMPARE_WITH_TIMEOUT(edits_.size(), std::size_t{1}, kWaitMs);
  QCOMPARE(edits_.all()[0].messageId, scene.wireId);
  QCOMPARE(edits_.all()[0].text, std::string("see you at six!"));
  closePeer(*scene.peer);
}

void EditWiringTest::aPhotosCaptionIsEditedInTheSheet() {
  Scene scene = replyToPeer();
  QVERIFY(scene.row);
  Launch& launch = *scene.launch;
  auto* vm = qobject_cast<kandro::chat::ChatViewModel*>(
      scene.detail->property("chatViewModel").value<QObject*>());
  QVERIFY(vm);
  QTemporaryDir dir;
  const QString picture = dir.filePath("harbour.png");
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor("#3f88c5"));
  QVERIFY(image.save(picture));
  vm->files().sendMedia(picture, false, bob_.user, kandro::chat::RichTextValue{"the harbour", {}});

  // The photo is on the service before it is edited.
  const auto mediaSent = [this] {
    for (const QString& line : activity_.lines()) {
      if (line.contains(QStringLiteral("✓ media sent: photo"))) return true;
    }
    return false;
  };
  QTRY_VERIFY_WITH_TIMEOUT(mediaSent(), kWaitMs);
  auto* rows = scene.detail->property("listModel").value<QAbstractItemModel*>();
  const int messageRole = rows->roleNames().key("message");
  const int rowIdRole = rows->roleNames().key("rowId");
  QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 3, kWaitMs);
  const QVariantMap photo = rows->index(2, 0).data(messageRole).toMap();
  QCOMPARE(photo.value("kind").toString(), QString("media"));
  QVERIFY(photo.value("canEdit").toBool());
  const std::string wireId = photo.value("wireId").toString().toStdString();
  const QString rowId = rows->index(2, 0).data(rowIdRole).toString();
  QQuickItem* row = nullptr;
  const QByteArray name = ("chatDetail.message." + rowId.toUpper()).toUtf8();
  QTRY_VERIFY_WITH_TIMEOUT((row = launch.find<QQuickItem>(name.constData())), kWaitMs);
  openMenu(row);
  QTRY_VERIFY(launch.find<QQuickItem>("message.menu.edit"));
  click(launch.find<QQuickItem>("message.menu.edit"));
  QVERIFY(sheetEditor(launch));
  auto* title = launch.find<QQuickItem>("editMessage.title");
  QVERIFY(title);
  QCOMPARE(title->property("text").toString(), QString("Edit Caption"));
  // A caption has no attachments to change.
  auto* strip = launch.find<QQuickItem>("editMessage.strip");
  QVERIFY(!strip || !strip->isVisible());
  shoot(launch, "edit-sheet-caption");
  appendAndSave(launch, " at dawn");

  QTRY_COMPARE_WITH_TIMEOUT(edits_.size(), std::size_t{1}, kWaitMs);
  QCOMPARE(edits_.all()[0].messageId, wireId);
  QCOMPARE(edits_.all()[0].text, std::string("the harbour at dawn"));
  QTRY_COMPARE_WITH_TIMEOUT(rows->index(2, 0).data(messageRole).toMap().value("caption").toString(),
                            QString("the harbour at dawn"), kWaitMs);
  closePeer(*scene.peer);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    EditWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "edit_wiring_test.moc"
