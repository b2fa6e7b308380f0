// The app state's chat list, coalesced refresh, wiring, connect and routing.
#include <algorithm>
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

using store::Chat;
using store::ChatKind;

class AppViewModelTest : public AppStateTest {
 protected:
  store::ChatPtr addChat(const std::string& peer, const std::string& kind = "direct",
                         std::optional<std::string> groupState = std::nullopt) {
    auto chat = Chat::make(store::Uuid::random(), peer, std::nullopt, peer + "-title",
                           clock_->now(), clock_->now(), 0, false);
    chat->setKindRaw(kind);
    chat->setGroupState(std::move(groupState));
    ctx().insert(chat);
    EXPECT_TRUE(ctx().save().ok());
    return chat;
  }
};

// Handlers change the chats in memory and note it; the next turn reads the
// list once and saves once, and the store announces each changed chat once.
TEST_F(AppViewModelTest, ChangesInOneTurnGiveOneReloadAndOneAnnouncementPerChat) {
  auto a = addChat("alice");
  auto b = addChat("bob");
  addChat("carol");
  updated_.clear();
  const int before = vm_->chatsVersion();
  a->setUnreadCount(1);
  vm_->noteChatsChanged();
  b->setUnreadCount(1);
  vm_->noteChatsChanged();
  a->setUnreadCount(2);
  vm_->noteChatsChanged();
  EXPECT_TRUE(updated_.empty()) << "the flush waits for the next turn";
  drain();
  EXPECT_EQ(vm_->chatsVersion(), before + 1);
  ASSERT_EQ(updated_.size(), 2u);
  EXPECT_TRUE((updated_[0] == idText(*a) && updated_[1] == idText(*b)) ||
              (updated_[0] == idText(*b) && updated_[1] == idText(*a)));

  updated_.clear();
  vm_->noteChatsChanged();
  drain();
  EXPECT_EQ(vm_->chatsVersion(), before + 2) << "a change without a chat still reloads";
  EXPECT_TRUE(updated_.empty());
}

TEST_F(AppViewModelTest, ASignOutEmptiesTheListOnceTheWipeIsDone) {
  vm_->start();
  addChat("alice");
  vm_->reloadChats();
  ASSERT_EQ(vm_->chats().size(), 1u);
  // As the sign-out does: the notice first, then the wipe of the store.
  bus_.post([](app::AppNotifications& n) { emit n.userDidLogout(app::kUserLogoutReason); });
  s().deleteAllData();
  drain();
  EXPECT_TRUE(vm_->chats().empty());
}

TEST_F(AppViewModelTest, FlushSavesWhatHandlersLeftUnsaved) {
  auto chat = addChat("alice");
  chat->setUnreadCount(4);
  vm_->noteChatsChanged();
  drain();
  reopen();
  ASSERT_TRUE(s().chats().chat("alice"));
  EXPECT_EQ(s().chats().chat("alice")->unreadCount(), 4);
}

TEST_F(AppViewModelTest, ChatListAndShareTargetsFollowKindAndState) {
  addChat("alice");
  addChat("g-open", "group");
  addChat("g-left", "group", "left");
  addChat("g-sealed", "group", "sealed");
  addChat("g-chan", "channel");
  addChat("odd", "weird-kind");
  vm_->reloadChats();

  std::set<std::string> listed;
  for (const auto& c : vm_->chats()) listed.insert(c->peerKandroId());
  EXPECT_EQ(listed, (std::set<std::string>{"alice", "g-open", "g-left", "g-chan", "odd"}));

  ASSERT_EQ(targetWrites_.size(), 1u);
  std::set<std::string> targets;
  for (const auto& t : targetWrites_.back()) targets.insert(t.peerId);
  EXPECT_EQ(targets, (std::set<std::string>{"alice", "g-open", "odd"}));

  const int version = vm_->chatsVersion();
  vm_->reloadChats();
  EXPECT_EQ(vm_->chatsVersion(), version + 1);
  EXPECT_EQ(targetWrites_.size(), 1u) << "an unchanged target list is not written again";
}

TEST_F(AppViewModelTest, ServiceNoticesDriveTheCatchUpFlags) {
  struct Case {
    const char* name;
    std::string body;
    bool clears;
    // The tag of the notice's debug line.
    std::string tag;
  };
  const std::array<Case, 7> cases{{
      {"final ack", R"({"type":"history_ack"})", true, "svc:history_ack"},
      {"more false", R"({"type":"history_ack","more":false})", true, "svc:history_ack"},
      {"more true", R"({"type":"history_ack","more":true})", false, "svc:history_ack"},
      {"more not a bool", R"({"type":"history_ack","more":"yes"})", true, "svc:history_ack"},
      {"other type", R"({"type":"welcome"})", false, "svc:welcome"},
      {"type not a string", R"({"type":7})", false, "svc"},
      {"not json", "history_ack", false, "svc"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vm_->onClientConnected();  // empty store: catching up and first sync
    ASSERT_TRUE(vm_->catchUp().catchingUp());
    ASSERT_TRUE(vm_->catchUp().firstSync());
    vm_->handleServiceNotice(c.body);
    EXPECT_EQ(vm_->catchUp().catchingUp(), !c.clears);
    EXPECT_EQ(vm_->catchUp().firstSync(), !c.clears);
    EXPECT_EQ(
        host_.debugLines.back(),
        "[" + c.tag + "] " + std::to_string(QString::fromStdString(c.body).size()) + " chars");
  }
  EXPECT_EQ(host_.debugLines.back(), "[svc] 11 chars");
}

// The news of a connect and the session's first messages come from
// different client tasks: a final acknowledgement that overtakes the connect
// still ends the catch-up, and the next session catches up again.
TEST_F(AppViewModelTest, AcknowledgementBeforeTheConnectStillEndsTheCatchUp) {
  vm_->handleServiceNotice(R"({"type":"history_ack"})");
  vm_->onClientConnected();
  EXPECT_FALSE(vm_->catchUp().catchingUp());
  EXPECT_FALSE(vm_->catchUp().firstSync());

  vm_->onClientDisconnected();
  vm_->onClientConnected();
  EXPECT_TRUE(vm_->catchUp().catchingUp());
  EXPECT_TRUE(vm_->catchUp().firstSync());
  vm_->handleServiceNotice(R"({"type":"history_ack"})");
  EXPECT_FALSE(vm_->catchUp().firstSync());

  // A new session without a disconnect heard in between (a new client).
  vm_->handleServiceNotice(R"({"type":"history_ack"})");
  vm_->onClientConnected();
  EXPECT_FALSE(vm_->catchUp().catchingUp());

  vm_->onClientDisconnected();
  vm_->handleServiceNotice(R"({"type":"history_ack","more":true})");
  vm_->onClientConnected();
  EXPECT_TRUE(vm_->catchUp().catchingUp()) << "only the final acknowledgement counts";
}

TEST_F(AppViewModelTest, ConnectWiresEverythingOnce) {
  addChat("alice");
  vm_->onClientConnected();
  EXPECT_TRUE(vm_->catchUp().catchingUp());
  EXPECT_FALSE(vm_->catchUp().firstSync()) << "the store holds a chat";
  EXPECT_EQ(calls_.attached, client_.get());
  EXPECT_EQ(calls_.pushOriginQueries, 1);
  EXPECT_EQ(client_->submitHeldCalls, 1);
  EXPECT_TRUE(client_->onMessage && client_->onMessageEvent && client_->onFileAvail &&
              client_->onMessageDeleted && client_->onChatCleared && client_->onUserSearch &&
              client_->onCallInviteAck && client_->onCallStatus && client_->onMessageSent &&
              client_->onPresence && client_->onDirectTyping);
  EXPECT_TRUE(marks_.onWaiting);
  EXPECT_EQ(groups_->calls,
            (std::vector<std::string>{"setHooks", "loadAvatars:me", "attachClient"}));
  drain();
  EXPECT_EQ(groups_->calls.back(), "refreshList") << "the list refresh runs after the turn";

  vm_->onClientDisconnected();
  EXPECT_EQ(calls_.disconnects, 1);
  EXPECT_EQ(groups_->calls.back(), "transportDisconnected");
  EXPECT_TRUE(vm_->catchUp().catchingUp()) << "a disconnect leaves the catch-up state alone";
}

// A new client's first frames can reach the app before its connect does (the
// server tells a client that signs in of the calls it missed): the call model
// and the client's callbacks take the client when it is made.
TEST_F(AppViewModelTest, ANewClientIsWiredBeforeItConnects) {
  vm_->start();
  bus_.post([](app::AppNotifications& n) { emit n.kandroClientCreated(); });
  EXPECT_EQ(calls_.attached, client_.get());
  EXPECT_EQ(calls_.pushOriginQueries, 0) << "not connected yet";
  EXPECT_TRUE(client_->onMessage && client_->onMessageEvent);
}

TEST_F(AppViewModelTest, ConnectWithoutClientSetsFlagsAndWiresNothing) {
  host_.client_ = nullptr;
  std::vector<std::string> lines;
  vm_->setLogHandler([&](const std::string& l) { lines.push_back(l); });
  vm_->onClientConnected();
  EXPECT_TRUE(vm_->catchUp().catchingUp());
  EXPECT_TRUE(vm_->catchUp().firstSync());
  EXPECT_EQ(lines.back(), "[AppViewModel] onClientConnected: kandroVM.client is nil!");
  EXPECT_FALSE(client_->onMessage);
  vm_->calls().subscribeToCallCallbacks();
  EXPECT_EQ(lines.back(),
            "[AppViewModel] subscribeToCallCallbacks: client is nil, callbacks NOT wired");
}

TEST_F(AppViewModelTest, InstallingCallbacksDeletesAChatWithOneself) {
  addChat("me");
  addChat("alice");
  vm_->subscribeToClientCallbacks();
  EXPECT_FALSE(chatOf("me"));
  EXPECT_TRUE(chatOf("alice"));
}

TEST_F(AppViewModelTest, RoutingKeepsServiceNoticesOut) {
  vm_->subscribeToClientCallbacks();
  client_->onMessage("", "me", "n1", R"({"type":"history_ack"})", 0, {});
  client_->onMessage("alice", "me", "m1", "hello", 0, {});
  drain();
  EXPECT_EQ(rowsOf("alice").size(), 1u);
  EXPECT_FALSE(chatOf("")) << "a notice never becomes a chat";
  EXPECT_EQ(
      std::count(host_.debugLines.begin(), host_.debugLines.end(), "[svc:history_ack] 22 chars"),
      1);
}

// The client calls back on the main thread, one callback a turn, in the order
// the service sent them; each is handled as it comes, so a message is stored
// before a deletion of it that came after it.
TEST_F(AppViewModelTest, CallbacksAreHandledInTheOrderTheyCame) {
  vm_->subscribeToClientCallbacks();
  client_->onMessage("alice", "me", "m1", "deleted at once", 0, {});
  app::MessageDeletedPayload deletion;
  deletion.peerId = "alice";
  deletion.messageId = "m1";
  client_->onMessageDeleted(deletion);
  client_->onMessage("alice", "me", "m2", "kept", 0, {});
  client_->onFileAvail("f1", "a.pdf", 10, "alice", "");
  drain();
  std::vector<std::string> ids;
  for (const store::MessagePtr& row : rowsOf("alice")) {
    ids.push_back(row->messageId() ? *row->messageId() : row->fileId().value_or(""));
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"f1", "m2"}));
}

// A burst of messages handled in one turn is saved once, after it: one
// reload of the list and one announcement of the chat.
TEST_F(AppViewModelTest, ABurstOfMessagesIsSavedOnceAfterItsTurn) {
  vm_->subscribeToClientCallbacks();
  addChat("alice");
  updated_.clear();
  const int before = vm_->chatsVersion();
  for (int i = 0; i < 5; ++i) {
    client_->onMessage("alice", "me", "m" + std::to_string(i), "hello", 0, {});
  }
  EXPECT_TRUE(updated_.empty()) << "the save waits for the end of the turn";
  drain();
  EXPECT_EQ(vm_->chatsVersion(), before + 1);
  EXPECT_EQ(updated_, std::vector<QString>{idText(*chatOf("alice"))});
  EXPECT_EQ(rowsOf("alice").size(), 5u);
}

TEST_F(AppViewModelTest, ClosuresDoNothingOnceTheAppStateIsGone) {
  vm_->onClientConnected();
  auto onMessage = client_->onMessage;
  auto onEvent = client_->onMessageEvent;
  auto hooks = groups_->hooks;
  vm_.reset();
  onMessage("alice", "me", "m1", "hello", 0, {});
  onEvent(event("alice", "e1", "reaction"));
  drain();
  EXPECT_FALSE(chatOf("alice"));
  EXPECT_EQ(hooks.selfId(), "");
  auto chat = Chat::make(store::Uuid::random(), "x", std::nullopt, "x", std::nullopt, clock_->now(),
                         0, false);
  EXPECT_FALSE(hooks.isOnScreen(*chat));
  EXPECT_EQ(hooks.ownFileCardById("c"), nullptr);
}

TEST_F(AppViewModelTest, GroupHooksReachTheAppState) {
  vm_->subscribeToClientCallbacks();
  auto chat = addChat("g-room", "group");
  auto& hooks = groups_->hooks;
  EXPECT_EQ(hooks.selfId(), "me");
  vm_->screen().setVisibleChatId(chat->id());
  EXPECT_TRUE(hooks.isOnScreen(*chat));
  vm_->setApplicationActive(false);
  EXPECT_FALSE(hooks.isOnScreen(*chat)) << "a chat left open in the background is not on screen";
  hooks.onIncomingSound(*chat);
  ASSERT_EQ(host_.sounds.size(), 1u);
  EXPECT_FALSE(host_.sounds[0].second);
  // A change the group service left unsaved is saved, and so announced, by
  // the next turn's flush.
  updated_.clear();
  chat->setUnreadCount(1);
  hooks.onChatChanged(chat->id());
  EXPECT_TRUE(updated_.empty());
  drain();
  EXPECT_EQ(updated_, std::vector<QString>{idText(*chat)});
}

TEST_F(AppViewModelTest, SearchResultsReplaceThePreviousAnswer) {
  vm_->subscribeToClientCallbacks();
  app::GroupInfoWire a;
  a.roomId = "g-a";
  app::GroupInfoWire b;
  b.roomId = "g-b";
  client_->onUserSearch({"u1", "u2"}, {a});
  EXPECT_EQ(vm_->search().users(), (std::vector<std::string>{"u1", "u2"}));
  client_->onUserSearch({}, {a, b});
  EXPECT_TRUE(vm_->search().users().empty());
  ASSERT_EQ(vm_->search().channels().size(), 2u);
  EXPECT_EQ(vm_->search().channels()[1].roomId, "g-b");
  client_->onUserSearch({}, {});
  EXPECT_TRUE(vm_->search().channels().empty());
}

}  // namespace
}  // namespace kandro::state::testing
