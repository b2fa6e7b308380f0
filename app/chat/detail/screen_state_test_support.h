// Screens of chats the test makes, over the real app state and chat view
// model in a temporary folder, each on the test's own notification bus, with
// their delayed steps held until the test runs them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/activity_log_test_support.h"
#include "app/chat/chat_session_test_support.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/client/app_notifications.h"
#include "app/state/app_state_test_support.h"

namespace kandro::chat::testing {

class ScreenStateTest : public state::testing::AppStateTest {
 protected:
  void SetUp() override {
    AppStateTest::SetUp();
    ChatViewModelDeps deps;
    deps.storage = &s();
    chatVM_ = testing::makeChatWithSession(std::move(deps));
    sessionOf(*chatVM_).setSelfId("me");
  }

  void TearDown() override {
    chatVM_.reset();
    AppStateTest::TearDown();
  }

  store::ChatPtr addChat(const std::string& peer, std::int64_t unread = 0) {
    auto chat = s().chats().ensureChat(peer);
    chat->setUnreadCount(unread);
    EXPECT_TRUE(ctx().save().ok());
    vm_->reloadChats();
    return chat;
  }

  std::unique_ptr<ChatDetailState> screenFor(const store::Chat& chat) {
    auto screen = std::make_unique<ChatDetailState>();
    screen->setScheduler([this](std::chrono::milliseconds delay, std::function<void()> block) {
      delayed_.push_back({delay, std::move(block)});
    });
    screen->setStorage(&s());
    screen->updates()->setBus(&bus_);
    screen->setChatViewModel(chatVM_.get());
    screen->setAppViewModel(vm_.get());
    screen->setChatId(idText(chat));
    return screen;
  }

  void runDelayed() {
    auto blocks = std::move(delayed_);
    delayed_.clear();
    for (auto& [delay, block] : blocks) block();
  }

  static store::UIChatMessage textRow(const std::string& sender, const std::string& body) {
    store::UIChatMessage row;
    row.id = store::Uuid::random();
    row.kind = store::UIChatMessage::Text{sender, body};
    return row;
  }

  TestActivityLog activityLog_;
  // The notifications the screens hear.
  app::AppNotifications bus_;
  std::unique_ptr<ChatViewModel> chatVM_;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed_;
};

}  // namespace kandro::chat::testing
