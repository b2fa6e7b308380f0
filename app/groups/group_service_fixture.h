// Fixture of the group service tests: the service over a store in a
// temporary folder and a manual clock, with an operation sink that records
// every request and lets the test answer it as the SDK would.
// Test-only; not part of the library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/client/app_notifications.h"
#include "app/groups/group_service.h"
#include "app/groups/group_typing_store.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/state/manual_clock.h"
#include "app/store/chat_store.h"

namespace kandro::groups::testing {

class GroupServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    app::openUserSettings()->remove(app::stored::kChannelPostsBackfilled.key);
    auto ctx = store::openInMemoryChatStore();
    ASSERT_TRUE(ctx.ok()) << ctx.error().message();
    context_ = *ctx;
    storage_.configure(context_);
    service_ = std::make_unique<GroupService>(storage_, clock_, bus_);
    state::GroupServiceHooks hooks;
    hooks.selfId = [this] { return self_; };
    hooks.isOnScreen = [this](const store::Chat&) { return onScreen_; };
    hooks.onChatsChanged = [this] { ++chatsChanged_; };
    hooks.onChatChanged = [this](const store::Uuid&) { ++chatChanged_; };
    hooks.onIncomingSound = [this](const store::Chat&) { ++sounds_; };
    hooks.onIncomingMessage = recordArrival();
    hooks.log = [this](const std::string& line) { logs_.push_back(line); };
    service_->setHooks(std::move(hooks));
    service_->channel().setOperationSink(
        [this](const app::GroupOpPayload& p) -> std::optional<std::string> {
          if (refuse_) return std::nullopt;
          sent_.push_back(p);
          return "r" + std::to_string(sent_.size());
        });
  }

  // Records each arrival the service would notify as "room sender kind".
  std::function<void(const store::Chat&, const store::KandroChatMessage&)> recordArrival() {
    return [this](const store::Chat& chat, const store::KandroChatMessage& row) {
      arrivals_.push_back(chat.peerKandroId() + " " + row.senderKandroId() + " " +
                          std::string(store::KandroChatMessage::rawValue(
                              row.kind().value_or(store::KandroChatMessage::MessageKind::text))));
    };
  }

  // Answers request number `n` (from 1) with `reply` (its op and req_id are
  // filled in).
  void answer(std::size_t n, nlohmann::json reply) {
    reply["op"] = sent_.at(n - 1).op;
    reply["req_id"] = "r" + std::to_string(n);
    notice({{"type", "result"}, {"result", reply}});
  }

  // Hands one notice document to the service as the client's handler would.
  void notice(const nlohmann::json& doc) {
    auto decoded = app::decodeGroupNotice(doc.dump());
    ASSERT_TRUE(decoded.ok()) << doc.dump();
    service_->receive(*decoded);
  }

  store::ChatPtr roomChat(const std::string& room, store::ChatKind kind = store::ChatKind::group) {
    store::ChatPtr chat = storage_.chats().ensureRoomChat(room, kind);
    EXPECT_TRUE(chat);
    return chat;
  }

  std::vector<store::MessagePtr> rows(const store::Chat& chat) {
    return storage_.messages().messages(chat.id(), std::nullopt, 1000);
  }

  QTemporaryDir dir_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  state::testing::ManualClock clock_{store::dateFromSeconds(1'700'000'000)};
  app::AppNotifications bus_;
  std::unique_ptr<GroupService> service_;
  std::vector<app::GroupOpPayload> sent_;
  std::vector<std::string> logs_;
  std::vector<std::string> arrivals_;
  std::string self_ = "me";
  bool onScreen_ = false;
  bool refuse_ = false;
  int chatsChanged_ = 0, chatChanged_ = 0, sounds_ = 0;
};

}  // namespace kandro::groups::testing
