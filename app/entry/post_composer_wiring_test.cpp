// Writing a channel post in the post composer, driven with the mouse and the
// keyboard through the root window against the in-process loopback service:
// Alice (the app) owns the channel, writes a bold text and a poll in the
// sheet, previews and publishes it; Bob's bare client receives the text, its
// formatting and the poll, and his vote shows on Alice's poll card. One
// process per scenario, as the other scenario programs run.
#include <QAbstractItemModel>
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/state/app_view_model.h"
#include "app/store/post_records.h"

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

class PostComposerWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_, {"groups"}); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void aPostWithBoldTextAndAPollReachesTheSubscriber();

 private:
  // The item `name` below `root` in the visual tree, or null.
  static QQuickItem* findIn(QQuickItem* root, const QString& name);
  // Types `text` into `field` as keys.
  static void typeInto(Launch& launch, QQuickItem* field, const QString& text);

  Account alice_;
  Account bob_;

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

void PostComposerWiringTest::aPostWithBoldTextAndAPollReachesTheSubscriber() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  closeEncryptionNotice(launch);
  auto& bob = pair.peer;

  // Bob makes the channel with Alice in it and hands it over to her.
  const std::string room = createRoom(*bob, "channel", "Town news", {alice_.user.toStdString()});
  QVERIFY(!room.empty());
  kandro::app::GroupOpPayload owner("role", room);
  owner.members = std::vector<std::string>{alice_.user.toStdString()};
  owner.role = "owner";
  const kandro::app::GroupOpPayload handed = groupOpOf(*bob, owner);
  QVERIFY2(handed.succeeded(), handed.error.value_or("no reply").c_str());

  // What Bob's client gets of the channel's posts (installed after his
  // group operations, which answer through the same handler).
  struct Got {
    std::mutex lock;
    std::optional<std::string> messageId;
    std::optional<kandro::store::PostBody> post;
  };
  auto got = std::make_shared<Got>();
  bob->setOnGroup([got](const kandro::app::GroupNotice& notice) {
    if (notice.kind != "post" || !notice.body || !notice.messageId) return;
    std::lock_guard lock(got->lock);
    got->messageId = notice.messageId;
    got->post = kandro::store::decodePostEnvelope(*notice.body);
  });

  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);
  const QByteArray rowName = ("chat.list.row." + launch.app().chats().front().id).toUtf8();
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>(rowName.constData()), kWaitMs);
  QAbstractItemModel* rows = nullptr;
  openChat(launch, rowName, &rows);
  QVERIFY(rows);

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
  shoot(launch, "post-preview");
  click(publish);
  QTRY_VERIFY_WITH_TIMEOUT(!launch.find<QQuickItem>("postComposer.page"), kWaitMs);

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
  }

  // Bob votes for the harbour; once Alice votes too, her card shows the
  // service's counts with his vote among them.
  QVERIFY(bob->sendVote(room, wire, 1, false));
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

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    PostComposerWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "post_composer_wiring_test.moc"
