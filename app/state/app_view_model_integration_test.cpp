// The app state against two real clients on the in-process loopback service:
// the receiver's AppViewModel is wired through KandroClientLink over a real
// store, and the sender is a bare client driven through the C interface.
#include <array>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "app/client/app_notifications.h"
#include "app/client/client_test_support.h"
#include "app/client/e2ee_test_support.h"
#include "app/platform/keychain_store.h"
#include "app/state/app_view_model.h"
#include "app/state/kandro_client_link.h"
#include "app/store/store_test_support.h"
#include "testing/service/test_service.h"

namespace kandro::state {
namespace {

using app::testing_support::pumpUntil;

constexpr int kWaitMs = 60000;

// The chat view model as the app state sees it: the linked client of the
// signed-in user.
class LinkedChatHost final : public ChatHost {
 public:
  LinkedChatHost(std::string selfId, StateClient* client)
      : selfId_(std::move(selfId)), client_(client) {}
  StateClient* client() override { return client_; }
  std::string selfId() const override { return selfId_; }

 private:
  std::string selfId_;
  StateClient* client_;
};

struct SeenReceipt {
  std::string messageId;
  std::string status;
};

class AppViewModelIntegrationTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"groups"};
    service_ = std::make_unique<kandro::testing::TestService>(o);
    alice_ = make("tok-a", "alice");
    bob_ = make("tok-b", "bob");

    alice_->handlers().setOnMessageEvent([this](const app::MessageEventPayload& e) {
      if (e.kind == "receipt" && e.body.receipt) {
        aliceReceipts_.push_back({e.body.receipt->messageId, e.body.receipt->status});
      }
    });
    ASSERT_TRUE(connectOffMain(*alice_));
    ASSERT_TRUE(connectOffMain(*bob_));

    link_ =
        std::make_unique<KandroClientLink>(bob_, &app::testing_support::processE2EEEvents().marks);
    host_ = std::make_unique<LinkedChatHost>("bob", link_.get());
    const QString settingsFile = QString::fromStdString((dir_.path() / "defaults.ini").string());
    {
      QSettings settings(settingsFile, QSettings::IniFormat);
      settings.setValue("readReceiptsEnabled", true);
    }
    AppStateOptions options;
    options.storage = &s();
    options.notices = &app::AppNotifications::instance();
    options.settingsFile = settingsFile;
    vm_ = std::make_unique<AppViewModel>(*host_, std::move(options));
    vm_->start();
  }

  void TearDown() override {
    vm_.reset();
    for (auto* client : {&alice_, &bob_}) {
      if (!*client) continue;
      bool closed = false;
      (*client)->close([&closed] { closed = true; });
      EXPECT_TRUE(pumpUntil([&closed] { return closed; }, kWaitMs));
    }
  }

  std::shared_ptr<app::KandroClient> make(const char* token, const char* user) {
    app::KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service_->wsAddr());
    cfg.token = token;
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = downloads_.path();
    cfg.userId = user;
    return std::make_shared<app::KandroClient>(
        cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
  }

  // Connecting blocks on the service, so it runs off the main thread while
  // the main thread keeps delivering events.
  static bool connectOffMain(app::KandroClient& client) {
    auto done = std::async(std::launch::async, [&client] { return client.connect(); });
    const bool finished = pumpUntil(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kWaitMs);
    return finished && done.get().ok();
  }

  void sendText(const std::string& to, const std::string& body, const std::string& id) {
    ASSERT_NE(alice_->messages().sendTextMessage(to, body, id), std::nullopt);
  }

  std::vector<store::MessagePtr> rowsWith(const std::string& wireId) {
    std::vector<store::MessagePtr> out;
    store::ChatPtr chat = s().chats().chat("alice");
    if (!chat) return out;
    for (const store::MessagePtr& m : s().messages().messages(chat->id(), std::nullopt, 1000)) {
      if (m->messageId() == wireId) out.push_back(m);
    }
    return out;
  }

  int chatsWithAlice() const {
    int n = 0;
    for (const store::ChatPtr& c : vm_->chats()) n += c->peerKandroId() == "alice" ? 1 : 0;
    return n;
  }

  int receiptsFor(const std::string& id, const std::string& status) const {
    int n = 0;
    for (const SeenReceipt& r : aliceReceipts_) n += r.messageId == id && r.status == status;
    return n;
  }

  std::unique_ptr<kandro::testing::TestService> service_;
  QTemporaryDir downloads_;
  std::shared_ptr<app::KandroClient> alice_;
  std::shared_ptr<app::KandroClient> bob_;
  std::unique_ptr<KandroClientLink> link_;
  std::unique_ptr<LinkedChatHost> host_;
  std::unique_ptr<AppViewModel> vm_;
  std::vector<SeenReceipt> aliceReceipts_;
};

TEST_F(AppViewModelIntegrationTest, IncomingTextMakesOneChatAndRowAndReceiptsReachTheSender) {
  sendText("bob", "hello bob", "m-1");
  ASSERT_TRUE(
      pumpUntil([&] { return chatsWithAlice() == 1 && rowsWith("m-1").size() == 1; }, kWaitMs));
  store::ChatPtr chat = s().chats().chat("alice");
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(rowsWith("m-1").front()->body(), "hello bob");
  EXPECT_EQ(chat->unreadCount(), 1);

  // Off screen the debounced receipt says delivered, not read.
  ASSERT_TRUE(pumpUntil([&] { return receiptsFor("m-1", "delivered") == 1; }, kWaitMs));
  EXPECT_EQ(receiptsFor("m-1", "read"), 0);

  // Opening the chat asks for the read receipt; the peer's presence is
  // queried at the same time.
  vm_->screen().setVisibleChatId(chat->id());
  vm_->activity().startPresencePolling(*chat);
  ASSERT_TRUE(pumpUntil([&] { return receiptsFor("m-1", "read") == 1; }, kWaitMs));
  ASSERT_TRUE(pumpUntil(
      [&] {
        auto it = vm_->peerStatus().presence().find("alice");
        return it != vm_->peerStatus().presence().end() && it->second.online;
      },
      kWaitMs));

  // A second text while the chat is on screen adds a row to the same chat,
  // leaves the unread count alone and is read at once.
  sendText("bob", "still there?", "m-2");
  ASSERT_TRUE(pumpUntil([&] { return receiptsFor("m-2", "read") == 1; }, kWaitMs));
  EXPECT_EQ(chatsWithAlice(), 1);
  EXPECT_EQ(rowsWith("m-1").size(), 1u);
  EXPECT_EQ(rowsWith("m-2").size(), 1u);
  EXPECT_EQ(s().chats().chat("alice")->unreadCount(), 1);
  EXPECT_EQ(receiptsFor("m-1", "read"), 1);
  EXPECT_EQ(receiptsFor("m-2", "delivered"), 0);
}

TEST_F(AppViewModelIntegrationTest, SenderTypingShowsInPeerStatusAndStops) {
  auto activity = [&]() -> std::optional<app::PeerActivity> {
    auto it = vm_->peerStatus().activity().find("alice");
    if (it == vm_->peerStatus().activity().end()) return std::nullopt;
    return it->second;
  };
  std::string peer = "bob";
  struct Step {
    const char* name;
    int code;
    std::optional<app::PeerActivity> shown;
  };
  const std::array steps{
      Step{"typing", 1, app::PeerActivity::typing},
      Step{"recording audio", 2, app::PeerActivity::recordingAudio},
      Step{"stopped", 0, std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(alice_->messages().sendDirectTyping(peer, step.code), 0);
    ASSERT_TRUE(pumpUntil([&] { return activity() == step.shown; }, kWaitMs));
  }
  // A typing peer is online.
  auto it = vm_->peerStatus().presence().find("alice");
  ASSERT_NE(it, vm_->peerStatus().presence().end());
  EXPECT_TRUE(it->second.online);
}

// Bob writing in a group's composer reaches the other member as that group's
// typing signal, and its end when the composer empties.
TEST_F(AppViewModelIntegrationTest, TypingInAGroupReachesTheOtherMember) {
  std::vector<app::GroupNotice> typing;
  alice_->handlers().setOnGroup([&](const app::GroupNotice& n) {
    if (n.type == "typing") typing.push_back(n);
  });
  std::optional<std::string> room;
  bob_->handlers().setOnGroup([&](const app::GroupNotice& n) {
    if (n.type == "result" && n.result && n.result->roomId) room = n.result->roomId;
  });
  app::GroupOpPayload create("create", std::nullopt);
  create.type = "group";
  create.name = "Trip";
  create.members = std::vector<std::string>{"alice"};
  ASSERT_TRUE(bob_->groups().groupOp(create));
  ASSERT_TRUE(pumpUntil([&] { return room.has_value(); }, kWaitMs));

  vm_->activity().scheduleTypingStop("Shall we", *room);
  ASSERT_TRUE(pumpUntil([&] { return !typing.empty(); }, kWaitMs));
  EXPECT_EQ(typing.back().room, room);
  EXPECT_EQ(typing.back().user, std::optional<std::string>("bob"));
  EXPECT_EQ(typing.back().state, std::optional<std::string>("typing"));

  vm_->activity().scheduleTypingStop("", *room);
  ASSERT_TRUE(pumpUntil([&] { return typing.size() == 2; }, kWaitMs));
  EXPECT_NE(typing.back().state, std::optional<std::string>("typing"));
}

TEST(KandroClientLinkTest, GoneClientIgnoresSettersAndReportsFailure) {
  auto client = std::make_shared<app::KandroClient>(
      app::KandroClient::Config{},
      app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
  KandroClientLink link(client, &app::testing_support::processE2EEEvents().marks);
  client.reset();

  auto held = std::make_shared<int>(0);
  link.setOnMessage([held](auto&&...) {});
  link.setOnPresence([held](auto&&...) {});
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(link.sendReceipt("alice", "m-1", "read"), std::nullopt);
  EXPECT_FALSE(link.sendDirectTyping("alice", 1));
  EXPECT_FALSE(link.queryPresence("alice"));
  int answers = 0;
  std::optional<std::string> reply = "unset";
  link.terms("", [&](std::optional<std::string> r) {
    ++answers;
    reply = std::move(r);
  });
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(reply, std::nullopt);
}

}  // namespace
}  // namespace kandro::state
