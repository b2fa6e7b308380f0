// The open chat's frame as the app shows it, driven through the root window
// against the in-process loopback service with a second client: the banner
// for a sender who is not a contact, the settings sheet and its delete
// confirmation closing the screen, and a message deleted for everyone
// reaching the peer. One process per scenario, as the other scenario
// programs run.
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

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

namespace {

// What a peer's handler hears, from whichever thread it runs on.
template <typename T>
class Heard {
 public:
  void add(const T& item) {
    std::lock_guard<std::mutex> hold(lock_);
    items_.push_back(item);
  }
  std::optional<T> first() const {
    std::lock_guard<std::mutex> hold(lock_);
    if (items_.empty()) return std::nullopt;
    return items_.front();
  }

 private:
  mutable std::mutex lock_;
  std::vector<T> items_;
};

}  // namespace

class ChatFrameWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_, {"groups"}); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void unknownSenderBannerAndDeleteChatForBoth();
  void deleteForEveryoneRemovesTheMessageAtThePeer();
  void theNewChatMenuOffersGroupsTheServiceAnnounces();

 private:
  // Alice signed in, Bob's bare client, and the chat Bob started by writing
  // to Alice, opened on her screen (`detail` null when any step failed).
  struct Scene {
    std::unique_ptr<Launch> launch;
    std::unique_ptr<QTemporaryDir> downloads;
    std::shared_ptr<kandro::app::KandroClient> peer;
    QQuickItem* detail = nullptr;
  };
  Scene openChatFromPeer();

  Account alice_;
  Account bob_;

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

ChatFrameWiringTest::Scene ChatFrameWiringTest::openChatFromPeer() {
  Scene scene;
  alice_ = registerUser("alice");
  bob_ = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice_.user);
  scene.launch = std::make_unique<Launch>();
  if (!scene.launch->ok()) return scene;
  Launch& launch = *scene.launch;
  signIn(launch, alice_);
  scene.downloads = std::make_unique<QTemporaryDir>();
  scene.peer = connectPeer(bob_, scene.downloads->path());
  if (!scene.peer) return scene;

  scene.detail = openChatWrittenBy(launch, *scene.peer, alice_, "hello alice");
  return scene;
}

void ChatFrameWiringTest::unknownSenderBannerAndDeleteChatForBoth() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;
  const auto& peer = scene.peer;
  Heard<kandro::app::ChatClearedPayload> cleared;
  peer->setOnChatCleared([&](const kandro::app::ChatClearedPayload& p) { cleared.add(p); });

  // Bob is no contact of Alice's: the banner shows while connected, and
  // "Later" puts it away.
  auto* banner = launch.find<QQuickItem>("chatDetail.unknownSender");
  QVERIFY(banner);
  QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), kWaitMs);
  auto* later = launch.find<QQuickItem>("chatDetail.unknownSender.later");
  QVERIFY(later);
  click(later);
  QTRY_VERIFY(!banner->isVisible());

  // The title opens the chat's settings; "Delete Chat" closes them and asks.
  auto* title = launch.find<QQuickItem>("chatDetail.titleButton");
  QVERIFY(title);
  click(title);
  QTRY_VERIFY(launch.find<QQuickItem>("chatSettings.deleteChat"));
  saveScreenshotIfAsked(launch);
  click(launch.find<QQuickItem>("chatSettings.deleteChat"));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail.deleteChat.forBoth"));
  QTRY_VERIFY(!launch.find<QQuickItem>("chatSettings.deleteChat"));
  click(launch.find<QQuickItem>("chatDetail.deleteChat.forBoth"));

  // The chat is gone, its screen closed, and Bob is told.
  QTRY_VERIFY_WITH_TIMEOUT(!launch.find<QQuickItem>("chatDetail"), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 0, kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(cleared.first().has_value(), kWaitMs);
  QCOMPARE(QString::fromStdString(cleared.first()->scope), QString("delete_for_both"));
  closePeer(*peer);
}

void ChatFrameWiringTest::deleteForEveryoneRemovesTheMessageAtThePeer() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;
  QQuickItem* detail = scene.detail;
  const auto& peer = scene.peer;
  Heard<kandro::app::MessageDeletedPayload> deleted;
  peer->setOnMessageDeleted([&](const kandro::app::MessageDeletedPayload& p) { deleted.add(p); });

  auto* rows = detail->property("listModel").value<QAbstractItemModel*>();
  QVERIFY(rows);
  QTRY_COMPARE(rows->rowCount(), 1);
  const QString rowId = rows->index(0, 0).data(rows->roleNames().key("rowId")).toString();
  QVERIFY(!rowId.isEmpty());

  // The row's delete action asks for the scope; a direct chat always offers
  // "Delete for Everyone".
  auto* screenState = detail->property("screenState").value<QObject*>();
  QVERIFY(screenState);
  QVERIFY(QMetaObject::invokeMethod(screenState, "requestDeleteMessages",
                                    Q_ARG(QStringList, QStringList{rowId})));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail.deleteMessages.forEveryone"));
  auto* everyone = launch.find<QQuickItem>("chatDetail.deleteMessages.forEveryone");
  QTRY_VERIFY(everyone->isVisible());
  saveScreenshotIfAsked(launch);
  click(everyone);

  QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 0, kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(deleted.first().has_value(), kWaitMs);
  QCOMPARE(QString::fromStdString(deleted.first()->messageId), QString("m-1"));
  // No selection is left behind.
  QTRY_VERIFY(screenState->property("selectedMessageIds").toStringList().isEmpty());
  closePeer(*peer);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    ChatFrameWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

void ChatFrameWiringTest::theNewChatMenuOffersGroupsTheServiceAnnounces() {
  alice_ = registerUser("alice");
  saveLoopbackConnection();
  rememberTermsAccepted(alice_.user);
  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice_);
  closeEncryptionNotice(launch);
  // The service announces groups: once connected, "+" offers a new group and
  // joining by link besides a new chat.
  QTRY_VERIFY_WITH_TIMEOUT(launch.chat().connected(), kWaitMs);
  click(launch.find<QQuickItem>("chat.list.newChat"));
  QQuickItem* newGroup = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((newGroup = launch.find<QQuickItem>("chat.list.newGroup")), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(newGroup->isVisible(), kWaitMs);
  QVERIFY(launch.find<QQuickItem>("chat.list.joinGroup")->isVisible());
}

#include "chat_frame_wiring_test.moc"
