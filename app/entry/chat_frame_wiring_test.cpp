// The open chat's frame as the app shows it, driven through the root window
// against the in-process loopback service with a second client: the banner
// for a sender who is not a contact, the settings sheet and its delete
// confirmation closing the screen, a message deleted for everyone reaching
// the peer, a group's header with its member count and the peer typing, and
// a public channel the user was taken out of joined again (its subscriber
// count following), and the settings sheet blocking and reporting the peer.
// One process per scenario, as the other scenario programs run.
#include <QAbstractItemModel>
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/client/e2ee_status.h"
#include "app/client/e2ee_test_support.h"
#include "app/client/group_payloads.h"
#include "app/client/identity_service.h"
#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/people/contacts/block_list.h"
#include "app/state/app_view_model.h"

using kandro::entry::testing::Heard;
using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

class ChatFrameWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_, {"groups"}); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void unknownSenderBannerAndDeleteChatForBoth();
  void thePeersDeleteForBothClosesTheOpenChat();
  void deleteForEveryoneRemovesTheMessageAtThePeer();
  void theNewChatMenuOffersGroupsTheServiceAnnounces();
  void aGroupHeaderCountsTheMembersAndShowsWhoTypes();
  void aLeftPublicChannelIsJoinedAgain();
  void comingBackToTheWindowLogsTheRowsShown();
  void theSettingsSheetBlocksAndReportsThePeer();

 private:
  // Alice signed in, Bob's bare client, and the chat Bob started by writing
  // to Alice, opened on her screen (`detail` null when any step failed).
  struct Scene : SignedInPair {
    QQuickItem* detail = nullptr;
  };
  Scene openChatFromPeer();

  Account alice_;
  Account bob_;

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

namespace {

// Whether an item under `root` that is on screen shows exactly `text`.
bool shownText(QQuickItem* root, const QString& text) {
  if (!root || !root->isVisible()) return false;
  if (root->property("text").toString() == text) return true;
  const auto children = root->childItems();
  return std::any_of(children.begin(), children.end(),
                     [&](QQuickItem* child) { return shownText(child, text); });
}

}  // namespace

ChatFrameWiringTest::Scene ChatFrameWiringTest::openChatFromPeer() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  Scene scene{std::move(pair)};
  if (scene.peer)
    scene.detail = openChatWrittenBy(*scene.launch, *scene.peer, alice_, "hello alice");
  return scene;
}

void ChatFrameWiringTest::unknownSenderBannerAndDeleteChatForBoth() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;
  const auto& peer = scene.peer;
  Heard<kandro::app::ChatClearedPayload> cleared;
  peer->handlers().setOnChatCleared(
      [&](const kandro::app::ChatClearedPayload& p) { cleared.add(p); });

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
  // Bob's copy names the other party of the chat, Alice.
  QCOMPARE(QString::fromStdString(cleared.first()->peerId), alice_.user);
  closePeer(*peer);
}

void ChatFrameWiringTest::thePeersDeleteForBothClosesTheOpenChat() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;
  QTRY_COMPARE(launch.app().chats().size(), 1);
  QCOMPARE(scene.peer->messages().clearChat(alice_.user.toStdString(), "delete_for_both"), 0);
  QTRY_VERIFY_WITH_TIMEOUT(!launch.find<QQuickItem>("chatDetail"), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 0, kWaitMs);
  closePeer(*scene.peer);
}

void ChatFrameWiringTest::deleteForEveryoneRemovesTheMessageAtThePeer() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;
  QQuickItem* detail = scene.detail;
  const auto& peer = scene.peer;
  Heard<kandro::app::MessageDeletedPayload> deleted;
  peer->handlers().setOnMessageDeleted(
      [&](const kandro::app::MessageDeletedPayload& p) { deleted.add(p); });

  auto* rows = detail->property("listModel").value<QAbstractItemModel*>();
  QVERIFY(rows);
  QTRY_COMPARE(rows->rowCount(), 1);
  const QString rowId = rows->index(0, 0).data(rows->roleNames().key("rowId")).toString();
  QVERIFY(!rowId.isEmpty());

  // The row's delete action asks for the scope; a direct chat always offers
  // "Delete for Everyone".
  auto* screenState = detail->property("screenState").value<QObject*>();
  QVERIFY(screenState);
  auto* selection = screenState->property("selection").value<QObject*>();
  QVERIFY(selection);
  QVERIFY(QMetaObject::invokeMethod(selection, "requestDeleteMessages",
                                    Q_ARG(QStringList, QStringList{rowId})));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail.deleteMessages.forEveryone"));
  auto* everyone = launch.find<QQuickItem>("chatDetail.deleteMessages.forEveryone");
  QTRY_VERIFY(everyone->isVisible());
  saveScreenshotIfAsked(launch);
  click(everyone);

  QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 0, kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(deleted.first().has_value(), kWaitMs);
  QCOMPARE(QString::fromStdString(deleted.first()->messageId), QString("m-1"));
  QCOMPARE(QString::fromStdString(deleted.first()->peerId), alice_.user);
  // No selection is left behind.
  QTRY_VERIFY(selection->property("selectedMessageIds").toStringList().isEmpty());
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

// Bob makes a group of twelve with Alice in it: her header reads the count
// and, while Bob types, his name in its place.
void ChatFrameWiringTest::aGroupHeaderCountsTheMembersAndShowsWhoTypes() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  std::vector<std::string> members{alice_.user.toStdString()};
  for (int i = 1; i <= 10; ++i) members.push_back("member" + std::to_string(i));
  const std::string room = createRoom(*pair.peer, "group", "Team", members);
  QVERIFY(!room.empty());

  QVERIFY(openOnlyChat(launch));
  const auto statusLine = [&] {
    auto* line = launch.find<QQuickItem>("chatDetail.roomStatus");
    return line && line->isVisible() ? line->property("text").toString() : QString();
  };
  QTRY_COMPARE_WITH_TIMEOUT(statusLine(), QString("12 members"), kWaitMs);

  QCOMPARE(pair.peer->groups().sendGroupTyping(room, true), 0);
  QTRY_COMPARE_WITH_TIMEOUT(statusLine(), QString::fromUtf8("bob is typing\u2026"), kWaitMs);
  saveScreenshotIfAsked(launch);
  QCOMPARE(pair.peer->groups().sendGroupTyping(room, false), 0);
  QTRY_COMPARE_WITH_TIMEOUT(statusLine(), QString("12 members"), kWaitMs);
  closePeer(*pair.peer);
}

// Bob takes Alice out of his public channel while she has it open: the
// screen says so and offers to join; joining makes her a member again.
void ChatFrameWiringTest::aLeftPublicChannelIsJoinedAgain() {
  SignedInPair pair = signInWithPeer(alice_, bob_);
  QVERIFY(pair.peer);
  Launch& launch = *pair.launch;
  const std::string alice = alice_.user.toStdString();
  const std::string room = createRoom(*pair.peer, "channel", "News");
  QVERIFY(!room.empty());
  kandro::app::GroupOpPayload open("meta", room);
  open.access = "public";
  QVERIFY(groupOpOf(*pair.peer, open).succeeded());
  kandro::app::GroupOpPayload add("add", room);
  add.members = std::vector<std::string>{alice};
  QVERIFY(groupOpOf(*pair.peer, add).succeeded());

  QQuickItem* detail = openOnlyChat(launch);
  QVERIFY(detail);
  auto* screenState = detail->property("screenState").value<QObject*>();
  QVERIFY(screenState);
  auto* header = screenState->property("header").value<QObject*>();
  auto* notices = screenState->property("notices").value<QObject*>();
  QVERIFY(header && notices);
  QTRY_COMPARE_WITH_TIMEOUT(screenState->property("groupState").toString(), QString(), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(header->property("roomLine").toString(), QString("2 subscribers"),
                            kWaitMs);

  // Taken out, Alice no longer counts among the subscribers.
  kandro::app::GroupOpPayload remove("remove", room);
  remove.members = std::vector<std::string>{alice};
  QVERIFY(groupOpOf(*pair.peer, remove).succeeded());
  QTRY_COMPARE_WITH_TIMEOUT(screenState->property("groupState").toString(), QString("left"),
                            kWaitMs);
  QTRY_COMPARE(header->property("roomLine").toString(), QString("1 subscriber"));
  QTRY_COMPARE(notices->property("closedRoomText").toString(),
               QString("You are no longer in this channel"));
  QQuickItem* join = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((join = launch.find<QQuickItem>("chatDetail.rejoin")), kWaitMs);
  saveScreenshotIfAsked(launch);
  click(join);

  // Back in: the notice goes and no failure is left on screen.
  QTRY_COMPARE_WITH_TIMEOUT(screenState->property("groupState").toString(), QString(), kWaitMs);
  QTRY_VERIFY(!launch.find<QQuickItem>("chatDetail.rejoin"));
  // The join's answer may come after the membership event.
  QTRY_COMPARE_WITH_TIMEOUT(notices->property("rejoining").toBool(), false, kWaitMs);
  QCOMPARE(notices->property("rejoinError").toString(), QString());
  QTRY_COMPARE_WITH_TIMEOUT(header->property("roomLine").toString(), QString("2 subscribers"),
                            kWaitMs);
  kandro::app::GroupOpPayload members("members", room);
  const kandro::app::GroupOpPayload listed = groupOpOf(*pair.peer, members);
  QVERIFY(listed.succeeded());
  QVERIFY(listed.memberList);
  QVERIFY(std::any_of(listed.memberList->begin(), listed.memberList->end(),
                      [&](const kandro::app::GroupMemberWire& m) { return m.userId == alice; }));
  closePeer(*pair.peer);
}

// A minimised window that comes back writes one line with the rows on
// screen against the rows stored.
void ChatFrameWiringTest::comingBackToTheWindowLogsTheRowsShown() {
  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;
  auto* rows = scene.detail->property("listModel").value<QAbstractItemModel*>();
  QVERIFY(rows);
  QTRY_COMPARE(rows->rowCount(), 1);
  const auto backLines = [this] {
    QStringList found;
    for (const QString& line : activity_.lines()) {
      if (line.contains("[Chat] back on screen:")) found << line;
    }
    return found;
  };
  const qsizetype before = backLines().size();
  launch.window().showMinimized();
  QTRY_COMPARE(launch.window().visibility(), QWindow::Minimized);
  QTRY_VERIFY(scene.detail->property("inBackground").toBool());
  QCOMPARE(backLines().size(), before);
  launch.window().showNormal();
  QTRY_VERIFY(launch.window().visibility() != QWindow::Minimized);
  QTRY_VERIFY(!scene.detail->property("inBackground").toBool());
  QTRY_COMPARE(backLines().size(), before + 1);
  QVERIFY2(backLines().last().endsWith("[Chat] back on screen: 1 rows shown, 1 stored"),
           qPrintable(backLines().last()));
  closePeer(*scene.peer);
}

// Bob writes to Alice on a service with block lists and a moderation
// account. From the chat's settings Alice blocks Bob (after the
// confirmation), unblocks him (without one), then reports him: the
// moderation account receives a report on the user, and "Block" in the
// closing dialog blocks him again. While he is blocked the chat shows the
// unblock bar in place of the composer, and its button unblocks him.
// Offline the block row stays but takes no request.
void ChatFrameWiringTest::theSettingsSheetBlocksAndReportsThePeer() {
  // Reports go out sealed.
  startModeratedService();

  Scene scene = openChatFromPeer();
  QVERIFY(scene.detail);
  Launch& launch = *scene.launch;
  const auto moderator =
      connectPeer({"kandro-moderation", {}, "tok-moderation", {}, {}, {}}, scene.downloads->path());
  QVERIFY(moderator);
  QStringList moderationGot;
  moderator->handlers().setOnMessage([&](const std::string& sender, const std::string&,
                                         const std::string&, const std::string& body, int64_t,
                                         const std::vector<kandro::store::TextEntity>&) {
    if (QString::fromStdString(sender) == alice_.user)
      moderationGot << QString::fromStdString(body);
  });
  kandro::contacts::BlockList& blocks = launch.services().blockList();
  QTRY_VERIFY_WITH_TIMEOUT(blocks.available(), kWaitMs);
  const QString bob = bob_.user;

  // Encryption turns on for the account once its keys are ready, and says
  // so in a notice over the screen.
  QTRY_VERIFY_WITH_TIMEOUT(
      kandro::app::testing_support::processE2EEEvents().status.showUpdateOtherDevices(), kWaitMs);
  closeEncryptionNotice(launch);
  click(launch.find<QQuickItem>("chatDetail.titleButton"));
  QTRY_VERIFY(launch.find<QQuickItem>("chatSettings.deleteChat"));
  QQuickItem* block = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((block = launch.find<QQuickItem>("block.block")), kWaitMs);
  QTRY_VERIFY(block->isVisible() && block->isEnabled());

  // Blocking asks first, naming the user id.
  const auto confirmShown = [&] {
    auto* button = launch.find<QQuickItem>("block.confirm.block");
    return button && button->isVisible() ? button : nullptr;
  };
  click(block);
  QQuickItem* confirm = nullptr;
  QTRY_VERIFY((confirm = confirmShown()));
  QVERIFY(shownText(launch.window().contentItem(), "Block " + bob + "?"));
  QVERIFY(!blocks.isBlocked(bob));
  shoot(launch, "frame-settings-block-confirm");
  click(confirm);
  QVERIFY(blocks.isBlocked(bob));
  // The service took it: nothing waits and the row offers the way back.
  QTRY_VERIFY_WITH_TIMEOUT(blocks.asked().empty(), kWaitMs);
  QVERIFY(blocks.isBlocked(bob));
  QQuickItem* unblock = nullptr;
  QTRY_VERIFY((unblock = launch.find<QQuickItem>("block.unblock")));
  QTRY_VERIFY(!confirmShown());
  // Under the sheet, the unblock bar stands in for the composer.
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail.unblock"));
  QVERIFY(!launch.find<QQuickItem>("chatDetail.record"));
  shoot(launch, "frame-settings-blocked");
  click(unblock);
  QVERIFY(!blocks.isBlocked(bob));
  QVERIFY(!confirmShown());
  QTRY_VERIFY_WITH_TIMEOUT(blocks.asked().empty(), kWaitMs);
  QVERIFY(!blocks.isBlocked(bob));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail.record"));
  QVERIFY(!launch.find<QQuickItem>("chatDetail.unblock"));

  // The report row opens the sheet on the user.
  QQuickItem* reportRow = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((reportRow = launch.find<QQuickItem>("report.row")), kWaitMs);
  QTRY_VERIFY(reportRow->isVisible());
  click(reportRow);
  QTRY_VERIFY(launch.find<QQuickItem>("report.reason.spam"));
  click(launch.find<QQuickItem>("report.reason.spam"));
  shoot(launch, "frame-settings-report-sheet");
  click(launch.find<QQuickItem>("report.send"));
  QTRY_VERIFY_WITH_TIMEOUT(reportIn(moderationGot).has_value(), kWaitMs);
  const nlohmann::json report = *reportIn(moderationGot);
  QCOMPARE(QString::fromStdString(report.value("target", std::string())), QString("user"));
  QCOMPARE(QString::fromStdString(report.value("user", std::string())), bob);
  QCOMPARE(QString::fromStdString(report.value("reason", std::string())), QString("spam"));
  QVERIFY2(!report.contains("message_id"), report.dump().c_str());

  // "Report sent" offers to block the user, who is not blocked now.
  QQuickItem* blockAfter = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((blockAfter = launch.find<QQuickItem>("report.block")), kWaitMs);
  QTRY_VERIFY(blockAfter->isVisible());
  QCOMPARE(blockAfter->property("text").toString(), "Block " + bob);
  shoot(launch, "frame-settings-report-sent");
  click(blockAfter);
  QTRY_VERIFY(blocks.isBlocked(bob));
  QTRY_VERIFY(launch.find<QQuickItem>("block.unblock"));
  shoot(launch, "frame-settings-after-report");

  // With the sheet closed, the unblock bar in place of the composer lets
  // Bob go at once and the composer comes back.
  QObject* sheet = scene.detail->property("chatSettingsSheet").value<QObject*>();
  QVERIFY(sheet);
  QMetaObject::invokeMethod(sheet, "close");
  QTRY_VERIFY(!sheet->property("visible").toBool());
  QQuickItem* unblockBar = nullptr;
  QTRY_VERIFY((unblockBar = launch.find<QQuickItem>("chatDetail.unblock")) &&
              unblockBar->isVisible());
  QVERIFY(!launch.find<QQuickItem>("chatDetail.record"));
  shoot(launch, "frame-unblock-bar");
  // Under a loaded processor a synthetic press just after the sheet went
  // can still be lost to the window: one more try, never a second unblock
  // (the first that lands lets Bob go at once).
  for (int tries = 0; tries < 3 && blocks.isBlocked(bob); ++tries) {
    clickAfterPopup(unblockBar);
    if (blocks.isBlocked(bob)) QTest::qWait(200);
  }
  QVERIFY(!blocks.isBlocked(bob));
  QTRY_VERIFY_WITH_TIMEOUT(blocks.asked().empty(), kWaitMs);
  QVERIFY(!blocks.isBlocked(bob));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail.record"));
  QVERIFY(!launch.find<QQuickItem>("chatDetail.unblock"));

  // Offline the block row stays, taking no request, and the report row goes
  // with the moderation account.
  click(launch.find<QQuickItem>("chatDetail.titleButton"));
  QQuickItem* blockAgain = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((blockAgain = launch.find<QQuickItem>("block.block")) &&
                               blockAgain->isVisible() && blockAgain->isEnabled(),
                           kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(
      (reportRow = launch.find<QQuickItem>("report.row")) && reportRow->isVisible(), kWaitMs);
  launch.chat().disconnectFromServer(false);
  QTRY_VERIFY_WITH_TIMEOUT(!launch.chat().connected(), kWaitMs);
  QTRY_VERIFY(!blockAgain->isEnabled());
  QVERIFY(blockAgain->isVisible());
  QTRY_VERIFY(!reportRow->isVisible());
  shoot(launch, "frame-settings-offline");

  closePeer(*moderator);
  closePeer(*scene.peer);
}

#include "chat_frame_wiring_test.moc"
